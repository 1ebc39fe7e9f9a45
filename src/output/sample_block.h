#pragma once
// The frames and blocks that pass from the player engine to the output side.
#include <cstdint>

namespace output {

// One output instant: word k holds channel k+1's sample byte times its volume multiplier.
struct SampleFrame {
  int16_t Words[8] = {};
};
static_assert(sizeof(SampleFrame) == 16);

// One tick of frames. Owned by the player while `Full` is 0, by the output side from the moment
// the producer hands it out until the block queue clears `Full`.
struct SampleBlock {
  uint8_t Full = 0;
  uint16_t FrameCount = 0;
  uint16_t Rate = 0;
  uint8_t WordsPerFrame = 8;
  uint8_t WordWidthCode = 1;
  SampleFrame* Data = nullptr;
};

}  // namespace output
