#include "machine/band_limited_step.h"

#include <cmath>
#include <vector>

namespace machine {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The Kaiser window's shape: about 117 dB of stopband for 48 taps over 8 kHz of transition.
constexpr double kKaiserBeta = 12.0;
// Integration steps per table phase (Simpson's rule over pairs of them).
constexpr size_t kStepsPerPhase = 8;

// sin(pi x) from its Taylor series after reducing x to [-1/2, 1/2].
double SinPi(double x) {
  x -= 2.0 * std::floor((x + 1.0) / 2.0);  // now in [-1, 1)
  if (x > 0.5) x = 1.0 - x;
  if (x < -0.5) x = -1.0 - x;
  const double y = kPi * x;
  const double y2 = y * y;
  double term = y;
  double sum = y;
  for (int k = 1; k <= 12; ++k) {
    term *= -y2 / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k <= 60; ++k) {
    const double half = x / (2.0 * k);
    term *= half * half;
    sum += term;
  }
  return sum;
}

// The windowed sinc at t host samples from its centre (cut off at half the host rate).
double Kernel(double t) {
  const double half_length = static_cast<double>(kStepTaps) / 2.0;
  const double r = t / half_length;
  if (r <= -1.0 || r >= 1.0) return 0.0;
  const double sinc = t == 0.0 ? 1.0 : SinPi(t) / (kPi * t);
  return sinc * BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r));
}

BandLimitedStep Build() {
  // The kernel's running integral from -kStepTaps / 2, at every 1/kStepPhases of a sample.
  const size_t points = kStepTaps * kStepPhases;
  const double h = 1.0 / static_cast<double>(kStepPhases * kStepsPerPhase);
  const double start = -static_cast<double>(kStepTaps) / 2.0;
  std::vector<double> kernel(points * kStepsPerPhase + 1);
  for (size_t k = 0; k < kernel.size(); ++k)
    kernel[k] = Kernel(start + static_cast<double>(k) * h);
  std::vector<double> integral(points + 1, 0.0);
  double sum = 0.0;
  for (size_t n = 0; n < points; ++n) {
    for (size_t k = n * kStepsPerPhase; k < (n + 1) * kStepsPerPhase; k += 2)
      sum += h / 3.0 * (kernel[k] + 4.0 * kernel[k + 1] + kernel[k + 2]);
    integral[n + 1] = sum;
  }
  BandLimitedStep table;
  for (size_t p = 0; p <= kStepPhases; ++p) {
    for (size_t i = 0; i < kStepTaps; ++i) {
      // (i - kStepTaps / 2 + p / kStepPhases) samples from the step, in phases from the start.
      const size_t at = i * kStepPhases + p;
      const double smooth = at >= points ? 1.0 : integral[at] / sum;
      const double plain = i >= kStepTaps / 2 ? 1.0 : 0.0;
      table.residual[p * kStepTaps + i] = smooth - plain;
    }
  }
  return table;
}

}  // namespace

const BandLimitedStep& TheBandLimitedStep() {
  static const BandLimitedStep table = Build();
  return table;
}

}  // namespace machine
