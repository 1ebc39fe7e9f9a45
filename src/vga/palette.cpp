#include "vga/palette.h"

namespace vga {

void FadePalette(const Palette& from, const Palette& to, Palette& out, uint8_t n, uint8_t steps,
                 uint8_t step) {
  // A fade of no steps is already at its end; dividing by zero would stop the program.
  if (steps == 0) step = steps = 1;
  const int last = 3 * (n - 1);  // -3 for n = 0: nothing to compute
  for (int i = 0; i <= last; ++i) {
    const auto difference = static_cast<int16_t>(to[i] - from[i]);
    const auto product = static_cast<int16_t>(difference * step);
    const int16_t share = static_cast<int16_t>(product / steps);
    out[i] = static_cast<uint8_t>(from[i] + share);
  }
}

}  // namespace vga
