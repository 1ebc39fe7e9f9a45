#pragma once
// Palettes as the DAC takes them: 256 entries of red, green and blue, 0..63 each, entry k at
// bytes 3k..3k+2.
#include <array>
#include <cstdint>

namespace vga {

using Palette = std::array<uint8_t, 256 * 3>;

// out[i] = from[i] + ((to[i] - from[i]) * step) / steps for i = 0 .. 3*(n-1): the difference as a
// signed 16-bit value, the product cut to 16 bits, the division truncating toward zero. Bytes
// past 3*(n-1) keep what out held.
void FadePalette(const Palette& from, const Palette& to, Palette& out, uint8_t n, uint8_t steps,
                 uint8_t step);

}  // namespace vga
