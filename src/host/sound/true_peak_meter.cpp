#include "host/sound/true_peak_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host {

namespace {

constexpr size_t kFactor = 4;
constexpr size_t kTaps = 49;
// Input samples each output reaches back over, the newest included.
constexpr size_t kRows = (kTaps + kFactor - 1) / kFactor;
// Stretches this long are checked against the bound below before they are interpolated.
constexpr size_t kStretchFrames = 32;

struct Interpolator {
  // coeff[back][phase]: tap back * kFactor + phase, the weight of the input `back` samples
  // before the newest in that phase's output; zero for the taps that come out as zero.
  std::array<std::array<double, kFactor>, kRows> coeff{};
  // No output can exceed this times the largest magnitude the filter reaches.
  double gain_bound = 0;
};

// A Hann-windowed sinc of 49 taps, split into four phases; taps that come out as zero weigh
// nothing. The arithmetic (double coefficients, each phase summed in tap order, each output
// rounded to a float) is that of the loudness library's own true-peak mode, so the two agree to
// the bit: the zero taps add exact zeros.
Interpolator MakeInterpolator() {
  constexpr double kAlmostZero = 0.000001;
  Interpolator interpolator;
  std::array<double, kFactor> phase_sums{};
  for (size_t tap = 0; tap < kTaps; ++tap) {
    const double m = static_cast<double>(tap) - static_cast<double>(kTaps - 1) / 2.0;
    double c = 1.0;
    if (std::fabs(m) > kAlmostZero) {
      const double x = m * std::numbers::pi / static_cast<double>(kFactor);
      c = std::sin(x) / x;
    }
    c *= 0.5 * (1 - std::cos(2 * std::numbers::pi * static_cast<double>(tap) /
                             static_cast<double>(kTaps - 1)));
    if (std::fabs(c) <= kAlmostZero) continue;
    interpolator.coeff[tap / kFactor][tap % kFactor] = c;
    phase_sums[tap % kFactor] += std::fabs(c);
  }
  for (const double sum : phase_sums)
    interpolator.gain_bound = std::max(interpolator.gain_bound, sum);
  // Room for the rounding of the sums and of the float each output is rounded to.
  interpolator.gain_bound *= 1.0001;
  return interpolator;
}

const Interpolator& TheInterpolator() {
  static const Interpolator interpolator = MakeInterpolator();
  return interpolator;
}

float LargestMagnitude(const float* samples, size_t count) {
  // Four running maxima, so that the comparisons do not wait on each other.
  std::array<float, 4> largest{};
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    for (size_t lane = 0; lane < 4; ++lane) {
      largest[lane] = std::max(largest[lane], std::fabs(samples[i + lane]));
    }
  }
  for (; i < count; ++i)
    largest[0] = std::max(largest[0], std::fabs(samples[i]));
  return std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
}

bool SidesEqual(const float* frames, size_t frame_count) {
  bool equal = true;
  for (size_t i = 0; i < frame_count; ++i)
    equal &= frames[2 * i] == frames[2 * i + 1];
  return equal;
}

}  // namespace

void TruePeakMeter::Add(const float* frames, size_t frame_count) {
  // A mono sound: with equal sides and equal pasts, the right side's outputs are the left's.
  const bool mono = history_[0] == history_[1] && recent_largest_[0] == recent_largest_[1] &&
                    SidesEqual(frames, frame_count);
  AddSide(0, frames, frame_count);
  if (mono) {
    history_[1] = history_[0];
    recent_largest_[1] = recent_largest_[0];
    return;
  }
  AddSide(1, frames, frame_count);
}

void TruePeakMeter::AddSide(size_t side, const float* frames, size_t frame_count) {
  std::array<float, kReach>& history = history_[side];
  window_.resize(kReach + frame_count);
  std::copy(history.begin(), history.end(), window_.begin());
  for (size_t i = 0; i < frame_count; ++i)
    window_[kReach + i] = frames[2 * i + side];
  MeasureStretch(side, window_.data(), frame_count);
  std::copy(window_.end() - kReach, window_.end(), history.begin());
}

// `window` holds the side's last kReach samples, then `count` new ones.
void TruePeakMeter::MeasureStretch(size_t side, const float* window, size_t count) {
  const Interpolator& interpolator = TheInterpolator();
  float& recent = recent_largest_[side];
  for (size_t begin = 0; begin < count; begin += kStretchFrames) {
    const size_t end = std::min(count, begin + kStretchFrames);
    const float largest = LargestMagnitude(window + kReach + begin, end - begin);
    highest_ = std::max(highest_, double{largest});
    // The whole true peak is the highest of all outputs, so a stretch whose outputs cannot
    // exceed the highest so far needs no interpolation.
    const float reached = std::max(largest, recent);
    recent = end - begin >= kReach ? largest : reached;
    if (reached * interpolator.gain_bound <= highest_) continue;
    for (size_t i = begin; i < end; ++i) {
      const float* newest = window + kReach + i;
      // The four phases side by side, each summed in its own tap order.
      std::array<double, kFactor> sums{};
      for (size_t back = 0; back < kRows; ++back) {
        const double input = newest[-static_cast<ptrdiff_t>(back)];
        for (size_t phase = 0; phase < kFactor; ++phase)
          sums[phase] += input * interpolator.coeff[back][phase];
      }
      for (const double sum : sums)
        highest_ = std::max(highest_, std::fabs(static_cast<double>(static_cast<float>(sum))));
    }
  }
}

}  // namespace host
