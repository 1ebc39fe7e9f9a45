#pragma once
// Triangular (TPDF) dither for the 16-bit output: each value is the sum of two independent
// uniform draws (the two halves of one generator word), centred, so it lies within +-1 step with a
// variance of 1/6 step squared. kLanes generators (xorshift128, fixed seeds) draw side by side, so
// that the compiler computes them together in vector registers; the draws and their sums are
// integers, so the values are the same on every platform.
#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

class TpdfDither {
 public:
  static constexpr size_t kLanes = 16;

  TpdfDither();

  // The next value of every lane, in steps: group[lane] from that lane.
  void DrawGroup(float* group);

 private:
  // Each lane's xorshift128 state, one array per word so that a loop over lanes is a vector.
  std::array<uint32_t, kLanes> x_{};
  std::array<uint32_t, kLanes> y_{};
  std::array<uint32_t, kLanes> z_{};
  std::array<uint32_t, kLanes> w_{};
};

}  // namespace host
