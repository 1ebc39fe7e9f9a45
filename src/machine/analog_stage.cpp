#include "machine/analog_stage.h"

#include <algorithm>
#include <cmath>

namespace machine {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Steeper sections than this are no analogue stage of the period.
constexpr int kMaxOrder = 8;
// Far below a 16-bit step (3e-5 of full scale).
constexpr double kTiny = 1e-20;
}  // namespace

namespace analog_presets {

// A 57 mm (2 1/4 inch) 8-ohm cone on the front panel, without an enclosure, heard from a seat.
// - High-pass, 2nd order at 300 Hz: below its free-air resonance a cone falls at 12 dB per
//   octave; data sheets of 57 mm 8-ohm speakers give the resonance at 250 to 450 Hz.
// - Low-pass, 3rd order at 4 kHz: an estimate from the cone's size, not a measurement. Above its
//   piston range (ka = 1 near 1.9 kHz for a 57 mm cone) the cone beams along its axis, which
//   points into the case, not at the listener; heard off that axis the treble falls steeply.
const AnalogPreset kPcSpeaker{
    "PC speaker", {{{FilterKind::kHighPass, 2, 300.0}, {FilterKind::kLowPass, 3, 4000.0}}}, 2};

// An R-2R ladder on the printer port's data lines, as in published Covox-style build
// schematics: the ladder's source resistance R = 10 kOhm with the 2.2 nF across its output
// (1st order low-pass at 1 / (2 pi 10k 2.2n) = 7.2 kHz). Typical values, not a measured unit.
// Here and for the cards, the output coupling capacitor into a line input (1 uF into 47 kOhm,
// 3.4 Hz) sits below the capture's own DC removal and is left to it.
const AnalogPreset kParallelDac{"parallel-port DAC", {{{FilterKind::kLowPass, 1, 7200.0}}}, 1};

// The AdLib card: the YM3014B's held output (its data sheet's application circuit buffers it
// with an op-amp) into the card's amplifier. Low-pass, 2nd order at 8 kHz: the two RC poles of
// the buffer and amplifier stages, an estimate from typical values, not a measurement.
const AnalogPreset kFmCard{"FM card", {{{FilterKind::kLowPass, 2, 8000.0}}}, 1};

// Sound Blaster 1.x and 2.0: the two-pole op-amp low-pass after the DAC (corner about 3.8 kHz
// in published descriptions of the card's output stage).
const AnalogPreset kSoundBlaster1{
    "Sound Blaster 1.x/2.0", {{{FilterKind::kLowPass, 2, 3800.0}}}, 1};

// Sound Blaster Pro: the output low-pass of 3.2 kHz that Creative's documentation names, 12 dB
// per octave as published measurements of the card show, switched by the mixer.
const AnalogPreset kSoundBlasterProFiltered{
    "Sound Blaster Pro, filter on", {{{FilterKind::kLowPass, 2, 3200.0}}}, 1};
const AnalogPreset kSoundBlasterProBypassed{"Sound Blaster Pro, filter bypassed", {}, 0};

// Sound Blaster 16: the codec's oversampling interpolation removes the images above half the
// sample rate, so what reaches the output is flat to 20 kHz.
const AnalogPreset kSoundBlaster16{"Sound Blaster 16", {}, 0};

const std::array<const AnalogPreset*, 7> kAll = {&kPcSpeaker,
                                                 &kParallelDac,
                                                 &kFmCard,
                                                 &kSoundBlaster1,
                                                 &kSoundBlasterProFiltered,
                                                 &kSoundBlasterProBypassed,
                                                 &kSoundBlaster16};

}  // namespace analog_presets

double DesignGain(const AnalogPreset& preset, double frequency_hz) {
  double gain = 1.0;
  for (size_t i = 0; i < preset.section_count; ++i) {
    const FilterSection& section = preset.sections[i];
    const double ratio = section.kind == FilterKind::kLowPass ? frequency_hz / section.corner_hz
                                                              : section.corner_hz / frequency_hz;
    gain /= std::sqrt(1.0 + std::pow(ratio, 2.0 * section.order));
  }
  return gain;
}

AnalogFilter::AnalogFilter(const AnalogPreset& preset, uint32_t rate_hz) {
  for (size_t i = 0; i < preset.section_count && i < kMaxFilterSections; ++i)
    AddSection(preset.sections[i], rate_hz);
  PairFirstOrderStages();
}

void AnalogFilter::PairFirstOrderStages() {
  // Two first-order stages make one biquad (their polynomials multiplied): one stage less to run.
  auto first_order = [](const Biquad& s) { return s.b2 == 0 && s.a2 == 0; };
  for (size_t i = 0; i < stages_.size(); ++i) {
    if (!first_order(stages_[i])) continue;
    for (size_t j = i + 1; j < stages_.size(); ++j) {
      if (!first_order(stages_[j])) continue;
      Biquad& p = stages_[i];
      const Biquad q = stages_[j];
      const double b0 = p.b0 * q.b0;
      const double b1 = p.b0 * q.b1 + p.b1 * q.b0;
      const double b2 = p.b1 * q.b1;
      const double a1 = p.a1 + q.a1;
      const double a2 = p.a1 * q.a1;
      p.b0 = b0;
      p.b1 = b1;
      p.b2 = b2;
      p.a1 = a1;
      p.a2 = a2;
      stages_.erase(stages_.begin() + static_cast<std::ptrdiff_t>(j));
      break;
    }
  }
}

namespace {

// A low-pass pair of poles matched to the analogue response: the poles mapped exactly
// (z = e^(sT)), the zeros chosen so that the magnitude equals the analogue one at DC, at the
// corner and at half the rate (M. Vicanek, "Matched Second Order Digital Filters", 2016). The
// bilinear transform would squeeze the response towards half the rate instead, several dB off at
// 16 kHz for a corner near 8 kHz.
AnalogFilter::Biquad MatchedLowPassPair(double corner_hz, double q, uint32_t rate_hz) {
  const double w0 = 2 * kPi * corner_hz / rate_hz;
  const double zeta = 1 / (2 * q);  // at most 1 for Butterworth pairs
  AnalogFilter::Biquad stage;
  stage.a1 = -2 * std::exp(-zeta * w0) * std::cos(std::sqrt(1 - zeta * zeta) * w0);
  stage.a2 = std::exp(-2 * zeta * w0);
  const double big_a0 = (1 + stage.a1 + stage.a2) * (1 + stage.a1 + stage.a2);
  const double big_a1 = (1 - stage.a1 + stage.a2) * (1 - stage.a1 + stage.a2);
  const double big_a2 = -4 * stage.a2;
  const double phi1 = std::sin(w0 / 2) * std::sin(w0 / 2);
  const double phi0 = 1 - phi1;
  const double phi2 = 4 * phi0 * phi1;
  const double r1 = (big_a0 * phi0 + big_a1 * phi1 + big_a2 * phi2) * q * q;
  const double big_b0 = big_a0;
  const double big_b1 = std::max(0.0, (r1 - big_b0 * phi0) / phi1);
  stage.b0 = 0.5 * (std::sqrt(big_b0) + std::sqrt(big_b1));
  stage.b1 = std::sqrt(big_b0) - stage.b0;
  stage.b2 = 0;
  return stage;
}

// A first-order low-pass matched to the analogue 1 / (1 + (f/fc)^2) in power at DC, at the corner
// and at 3/8 of the rate (within 0.3 dB up to 20 kHz at 48 kHz): the pole is found by bisection,
// the zero and gain follow.
AnalogFilter::Biquad MatchedLowPassSingle(double corner_hz, uint32_t rate_hz) {
  double third_hz = 0.375 * rate_hz;
  if (third_hz <= corner_hz) third_hz = (corner_hz + rate_hz / 2.0) / 2;
  const double target3 = 1 / (1 + (third_hz / corner_hz) * (third_hz / corner_hz));
  const double c0 = std::cos(2 * kPi * corner_hz / rate_hz);
  const double c3 = std::cos(2 * kPi * third_hz / rate_hz);
  // |H|^2 = (a + b cos w) / (1 + p^2 - 2 p cos w); a and b from DC and the third point.
  auto numerator = [&](double p, double* a, double* b) {
    const double at_dc = (1 - p) * (1 - p);
    const double at_third = target3 * (1 + p * p - 2 * p * c3);
    *b = (at_dc - at_third) / (1 - c3);
    *a = at_dc - *b;
  };
  auto corner_error = [&](double p) {
    double a = 0, b = 0;
    numerator(p, &a, &b);
    return a + b * c0 - 0.5 * (1 + p * p - 2 * p * c0);
  };
  double low = 0, high = 1 - 1e-9;
  for (int i = 0; i < 100; ++i) {
    const double middle = (low + high) / 2;
    if (corner_error(low) * corner_error(middle) <= 0) {
      high = middle;
    } else {
      low = middle;
    }
  }
  const double p = (low + high) / 2;
  double a = 0, b = 0;
  numerator(p, &a, &b);
  // a = g^2 (1 + z^2), b = 2 g^2 z: the zero z inside the unit circle.
  const double ratio = b / (2 * a);
  const double zero = ratio == 0 ? 0 : (1 - std::sqrt(1 - 4 * ratio * ratio)) / (2 * ratio);
  const double gain = std::sqrt(a / (1 + zero * zero));
  AnalogFilter::Biquad stage;
  stage.b0 = gain;
  stage.b1 = gain * zero;
  stage.b2 = 0;
  stage.a1 = -p;
  stage.a2 = 0;
  return stage;
}

}  // namespace

void AnalogFilter::AddSection(const FilterSection& section, uint32_t rate_hz) {
  // A corner at or past half the host rate cannot be represented: nothing there to remove.
  if (section.corner_hz <= 0 || section.corner_hz >= rate_hz / 2.0) return;
  const int order = section.order < 1 ? 1 : (section.order > kMaxOrder ? kMaxOrder : section.order);
  // Butterworth: pairs of poles at Q = 1 / (2 sin((2j+1) pi / 2N)), and one real pole when N is
  // odd.
  auto pair_q = [order](int j) {
    return 1.0 / (2.0 * std::sin((2 * j + 1) * kPi / (2.0 * order)));
  };
  if (section.kind == FilterKind::kLowPass) {
    for (int j = 0; j < order / 2; ++j)
      stages_.push_back(MatchedLowPassPair(section.corner_hz, pair_q(j), rate_hz));
    if (order % 2 == 1) stages_.push_back(MatchedLowPassSingle(section.corner_hz, rate_hz));
    return;
  }
  // High-pass corners lie far below half the rate, where the bilinear transform with the corner
  // prewarped is exact to a few hundredths of a dB.
  const double k = std::tan(kPi * section.corner_hz / rate_hz);
  for (int j = 0; j < order / 2; ++j) {
    const double q = pair_q(j);
    const double norm = 1.0 / (1.0 + k / q + k * k);
    Biquad stage;
    stage.b0 = norm;
    stage.b1 = -2 * norm;
    stage.b2 = norm;
    stage.a1 = 2 * (k * k - 1) * norm;
    stage.a2 = (1 - k / q + k * k) * norm;
    stages_.push_back(stage);
  }
  if (order % 2 == 1) {
    const double norm = 1.0 / (1.0 + k);
    Biquad stage;
    stage.b0 = norm;
    stage.b1 = -norm;
    stage.b2 = 0;
    stage.a1 = (k - 1) * norm;
    stage.a2 = 0;
    stages_.push_back(stage);
  }
}

namespace {

// One sample through a stage. The terms that do not depend on the last output come first, so
// the chain from one output to the next is a single multiply and subtract.
inline double Step(AnalogFilter::Biquad& s, double x) {
  const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a2 * s.y2 - s.a1 * s.y1;
  s.x2 = s.x1;
  s.x1 = x;
  s.y2 = s.y1;
  s.y1 = y;
  return y;
}

// Every stage for one sample before the next sample, with the stages' state in locals: the
// stages' chains then overlap.
template <size_t kStages>
void ProcessCascade(AnalogFilter::Biquad* stages, double* samples, size_t count) {
  std::array<AnalogFilter::Biquad, kStages> local;
  std::copy(stages, stages + kStages, local.begin());
  for (size_t i = 0; i < count; ++i) {
    double x = samples[i];
    for (size_t k = 0; k < kStages; ++k)
      x = Step(local[k], x);
    samples[i] = x;
  }
  std::copy(local.begin(), local.end(), stages);
}

// A tail decayed below any audible level stops at zero: denormal numbers would slow every later
// sample of a silent source.
void FlushTiny(AnalogFilter::Biquad& s) {
  for (double* state : {&s.x1, &s.x2, &s.y1, &s.y2}) {
    if (std::fabs(*state) < kTiny) *state = 0;
  }
}

}  // namespace

void AnalogFilter::Process(double* samples, size_t count) {
  switch (stages_.size()) {
    case 0:
      return;
    case 1:
      ProcessCascade<1>(stages_.data(), samples, count);
      break;
    case 2:
      ProcessCascade<2>(stages_.data(), samples, count);
      break;
    case 3:
      ProcessCascade<3>(stages_.data(), samples, count);
      break;
    default:
      for (Biquad& stage : stages_)
        ProcessCascade<1>(&stage, samples, count);
      break;
  }
  for (Biquad& stage : stages_)
    FlushTiny(stage);
}

void AnalogFilter::Reset() {
  for (Biquad& s : stages_)
    s.x1 = s.x2 = s.y1 = s.y2 = 0;
}

}  // namespace machine
