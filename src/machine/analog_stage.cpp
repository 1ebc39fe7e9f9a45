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
const AnalogPreset kPcSpeaker{"PC speaker",
                              {{{FilterKind::kHighPass, 2, 300.0},
                                {FilterKind::kLowPass, 3, 4000.0}}},
                              2};

// An R-2R ladder on the printer port's data lines, as in published Covox-style build
// schematics: the ladder's source resistance R = 10 kOhm with the 2.2 nF across its output
// (1st order low-pass at 1 / (2 pi 10k 2.2n) = 7.2 kHz), and the 1 uF coupling capacitor into an
// amplifier input of about 10 kOhm (1st order high-pass at 16 Hz). Typical values, not a
// measured unit.
const AnalogPreset kParallelDac{"parallel-port DAC",
                                {{{FilterKind::kHighPass, 1, 16.0},
                                  {FilterKind::kLowPass, 1, 7200.0}}},
                                2};

// The AdLib card: the YM3014B's held output (its data sheet's application circuit buffers it
// with an op-amp) into the card's amplifier. Low-pass, 2nd order at 8 kHz: the two RC poles of
// the buffer and amplifier stages, an estimate from typical values, not a measurement.
// High-pass, 1st order at 20 Hz: the output coupling capacitor.
const AnalogPreset kFmCard{"FM card",
                           {{{FilterKind::kHighPass, 1, 20.0}, {FilterKind::kLowPass, 2, 8000.0}}},
                           2};

// Sound Blaster 1.x and 2.0: the two-pole op-amp low-pass after the DAC (corner about 3.8 kHz
// in published descriptions of the card's output stage), and the output coupling capacitor.
const AnalogPreset kSoundBlaster1{"Sound Blaster 1.x/2.0",
                                  {{{FilterKind::kHighPass, 1, 20.0},
                                    {FilterKind::kLowPass, 2, 3800.0}}},
                                  2};

// Sound Blaster Pro: the output low-pass of 3.2 kHz that Creative's documentation names, 12 dB
// per octave as published measurements of the card show, switched by the mixer.
const AnalogPreset kSoundBlasterProFiltered{"Sound Blaster Pro, filter on",
                                            {{{FilterKind::kHighPass, 1, 20.0},
                                              {FilterKind::kLowPass, 2, 3200.0}}},
                                            2};
const AnalogPreset kSoundBlasterProBypassed{
    "Sound Blaster Pro, filter bypassed", {{{FilterKind::kHighPass, 1, 20.0}}}, 1};

// Sound Blaster 16: the codec's oversampling interpolation removes the images above half the
// sample rate, so what reaches the output is flat to 20 kHz; the output coupling capacitor
// remains.
const AnalogPreset kSoundBlaster16{"Sound Blaster 16", {{{FilterKind::kHighPass, 1, 20.0}}}, 1};

const std::array<const AnalogPreset*, 7> kAll = {
    &kPcSpeaker,         &kParallelDac, &kFmCard, &kSoundBlaster1, &kSoundBlasterProFiltered,
    &kSoundBlasterProBypassed, &kSoundBlaster16};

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

void AnalogFilter::AddSection(const FilterSection& section, uint32_t rate_hz) {
  // A corner at or past half the host rate cannot be represented: nothing there to remove.
  if (section.corner_hz <= 0 || section.corner_hz >= rate_hz / 2.0) return;
  const int order = section.order < 1 ? 1 : (section.order > kMaxOrder ? kMaxOrder : section.order);
  const bool low_pass = section.kind == FilterKind::kLowPass;
  // The corner prewarped, so that the digital filter has its -3 dB point exactly there.
  const double k = std::tan(kPi * section.corner_hz / rate_hz);
  // Butterworth: pairs of poles at Q = 1 / (2 sin((2j+1) pi / 2N)), and one real pole when N is
  // odd.
  for (int j = 0; j < order / 2; ++j) {
    const double q = 1.0 / (2.0 * std::sin((2 * j + 1) * kPi / (2.0 * order)));
    const double norm = 1.0 / (1.0 + k / q + k * k);
    Biquad stage;
    stage.b0 = low_pass ? k * k * norm : norm;
    stage.b1 = low_pass ? 2 * stage.b0 : -2 * stage.b0;
    stage.b2 = stage.b0;
    stage.a1 = 2 * (k * k - 1) * norm;
    stage.a2 = (1 - k / q + k * k) * norm;
    stages_.push_back(stage);
  }
  if (order % 2 == 1) {
    const double norm = 1.0 / (1.0 + k);
    Biquad stage;
    stage.b0 = low_pass ? k * norm : norm;
    stage.b1 = low_pass ? stage.b0 : -stage.b0;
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
