#include "host/sound/loudness_meter.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace host {

namespace {

// BS.1770's K-weighting, from its analogue prototypes: a high shelf of +4 dB above about 1.7 kHz
// (the head's effect), then a high pass at about 38 Hz; the bilinear transform at any rate.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;
// Loudness of a block's mean square: -0.691 + 10 log10(energy).
constexpr double kLoudnessOffset = -0.691;
constexpr double kAbsoluteGateLufs = -70;
constexpr double kRelativeGateLu = -10;
// Filter states below this are flushed to zero: silence then stays out of denormal numbers,
// whose arithmetic is slow; their energy is some 260 dB below the absolute gate.
constexpr double kSmallestState = 1e-20;

double Loudness(double energy) {
  return kLoudnessOffset + 10 * std::log10(energy);
}
double EnergyOf(double lufs) {
  return std::pow(10.0, (lufs - kLoudnessOffset) / 10);
}

void Flush(double& state) {
  state = std::fabs(state) < kSmallestState ? 0 : state;
}

}  // namespace

LoudnessMeter::LoudnessMeter(uint32_t rate_hz) : quarter_frames_((rate_hz + 5) / 10) {
  const double rate = rate_hz;
  {
    const double k = std::tan(std::numbers::pi * kShelfHz / rate);
    const double vh = std::pow(10.0, kShelfGainDb / 20);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1 + k / kShelfQ + k * k;
    shelf_ = {(vh + vb * k / kShelfQ + k * k) / a0, 2 * (k * k - vh) / a0,
              (vh - vb * k / kShelfQ + k * k) / a0, 2 * (k * k - 1) / a0,
              (1 - k / kShelfQ + k * k) / a0};
  }
  {
    const double k = std::tan(std::numbers::pi * kHighPassHz / rate);
    const double a0 = 1 + k / kHighPassQ + k * k;
    // The numerator is 1 - 2 z^-1 + z^-2, written out where the filter runs.
    high_pass_ = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / kHighPassQ + k * k) / a0};
  }
}

void LoudnessMeter::Add(const float* frames, size_t frame_count) {
  true_peak_.Add(frames, frame_count);
  while (frame_count > 0) {
    const size_t take = std::min(frame_count, quarter_frames_ - frames_in_quarter_);
    AddToQuarter(frames, take);
    frames += 2 * take;
    frame_count -= take;
    frames_in_quarter_ += take;
    if (frames_in_quarter_ == quarter_frames_) FinishQuarter();
  }
  for (SideFilter& side : sides_) {
    for (double* state : {&side.shelf_in1, &side.shelf_in2, &side.shelf_out1, &side.shelf_out2,
                          &side.pass_out1, &side.pass_out2}) {
      Flush(*state);
    }
  }
}

// One sample through one side's K-weighting; returns its square. The high pass's numerator is
// 1 - 2 z^-1 + z^-2 at every rate, so its inputs need no multiplications, and its last two
// inputs are the shelf's last two outputs. In each recursion the term that waits on the
// previous output comes last.
inline double LoudnessMeter::WeightedSquare(double x, const Biquad& s, const Biquad& h,
                                            SideFilter& f) {
  const double shelved =
      (s.b0 * x + s.b1 * f.shelf_in1 + s.b2 * f.shelf_in2 - s.a2 * f.shelf_out2) -
      s.a1 * f.shelf_out1;
  const double weighted =
      (shelved - 2 * f.shelf_out1 + f.shelf_out2 - h.a2 * f.pass_out2) - h.a1 * f.pass_out1;
  f.shelf_in2 = f.shelf_in1;
  f.shelf_in1 = x;
  f.shelf_out2 = f.shelf_out1;
  f.shelf_out1 = shelved;
  f.pass_out2 = f.pass_out1;
  f.pass_out1 = weighted;
  return weighted * weighted;
}

void LoudnessMeter::AddToQuarter(const float* frames, size_t count) {
  const size_t alike = sides_[0] == sides_[1] ? AddEqualSides(frames, count) : 0;
  const Biquad s = shelf_;
  const Biquad h = high_pass_;
  // Local copies, so that the filters' states stay in registers.
  SideFilter left = sides_[0];
  SideFilter right = sides_[1];
  double left_energy = 0;
  double right_energy = 0;
  for (size_t i = alike; i < count; ++i) {
    left_energy += WeightedSquare(frames[2 * i], s, h, left);
    right_energy += WeightedSquare(frames[2 * i + 1], s, h, right);
  }
  sides_ = {left, right};
  quarter_energy_ += left_energy + right_energy;
}

size_t LoudnessMeter::AddEqualSides(const float* frames, size_t count) {
  const Biquad s = shelf_;
  const Biquad h = high_pass_;
  SideFilter both = sides_[0];
  double energy = 0;
  size_t i = 0;
  for (; i < count && frames[2 * i] == frames[2 * i + 1]; ++i)
    energy += WeightedSquare(frames[2 * i], s, h, both);
  sides_ = {both, both};
  quarter_energy_ += energy + energy;
  return i;
}

void LoudnessMeter::FinishQuarter() {
  ++quarters_;
  if (quarters_ >= 4) {
    const double sum = last_quarters_[0] + last_quarters_[1] + last_quarters_[2] + quarter_energy_;
    block_energies_.push_back(sum / static_cast<double>(4 * quarter_frames_));
  }
  last_quarters_ = {last_quarters_[1], last_quarters_[2], quarter_energy_};
  quarter_energy_ = 0;
  frames_in_quarter_ = 0;
}

double LoudnessMeter::IntegratedLufs() const {
  // The absolute gate, then the relative gate 10 LU below what passed the first.
  const double absolute_gate = EnergyOf(kAbsoluteGateLufs);
  double sum = 0;
  size_t count = 0;
  for (const double energy : block_energies_) {
    if (energy <= absolute_gate) continue;
    sum += energy;
    ++count;
  }
  if (count == 0) return -std::numeric_limits<double>::infinity();
  const double relative_gate =
      EnergyOf(Loudness(sum / static_cast<double>(count)) + kRelativeGateLu);
  sum = 0;
  count = 0;
  for (const double energy : block_energies_) {
    if (energy <= absolute_gate || energy <= relative_gate) continue;
    sum += energy;
    ++count;
  }
  if (count == 0) return -std::numeric_limits<double>::infinity();
  return Loudness(sum / static_cast<double>(count));
}

double LoudnessMeter::TruePeakDbtp() const {
  const double highest = true_peak_.Highest();
  return highest > 0 ? 20 * std::log10(highest) : -std::numeric_limits<double>::infinity();
}

}  // namespace host
