#pragma once
// The band-limited step that the capture adds at every change of a source's level: the step
// response of a windowed-sinc low-pass (cut off at half the host rate, Kaiser window), less the
// plain step, tabulated at fine fractions of a host sample. Passband to 20 kHz, everything from
// 28 kHz on at least 110 dB down at 48 kHz. The table is built once from basic arithmetic only
// (no library sine or exponential), so it holds the same bytes on every platform.
#include <array>
#include <cstddef>

namespace machine {

// Host samples a step reaches: half of them before its instant, half after.
inline constexpr size_t kStepTaps = 48;
// Fractions of a host sample the table holds; linear interpolation between neighbouring rows
// keeps its error near -125 dB of the step.
inline constexpr size_t kStepPhases = 512;

struct BandLimitedStep {
  // Row p, tap i: the band-limited step less the plain one, at (i - kStepTaps / 2 + p /
  // kStepPhases) host samples from the step's instant, for p = 0..kStepPhases. The plain step is
  // 1 from tap kStepTaps / 2 on in every row, so neighbouring rows interpolate smoothly.
  std::array<double, (kStepPhases + 1) * kStepTaps> residual{};
};

// Built on first use, thread-safe.
const BandLimitedStep& TheBandLimitedStep();

}  // namespace machine
