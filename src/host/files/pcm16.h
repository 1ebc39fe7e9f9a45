#pragma once
// The capture's levels (full scale +-1) as 16-bit samples, the same way for every output.
#include <cstdint>

namespace host {

inline int16_t Pcm16FromLevel(float level) {
  // Full scale is 32767; past it a sample stays at the limit. Shifted to be positive, the
  // truncation rounds to the nearest step, and the limits are kept in whole numbers (the
  // capture's levels are bounded far below where the conversion would overflow).
  int32_t shifted = static_cast<int32_t>(level * 32767.0f + 32768.5f);
  shifted = shifted < 1 ? 1 : shifted;
  shifted = shifted > 65535 ? 65535 : shifted;
  return static_cast<int16_t>(shifted - 32768);
}

}  // namespace host
