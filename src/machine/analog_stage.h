#pragma once
// What lies between a sound chip and the listener's ear: a DAC's output network, a card's
// amplifier and filter, a small cone in a case. Each is a preset of a few Butterworth sections,
// run at the host rate on the area averages of one source.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace machine {

enum class FilterKind { kLowPass, kHighPass };

struct FilterSection {
  FilterKind kind = FilterKind::kLowPass;
  int order = 1;
  double corner_hz = 1000;
};

inline constexpr size_t kMaxFilterSections = 3;

struct AnalogPreset {
  std::string_view name;
  std::array<FilterSection, kMaxFilterSections> sections{};
  size_t section_count = 0;
};

// The table of presets, one per analogue output stage of the emulated PC's sound sources.
namespace analog_presets {
extern const AnalogPreset kPcSpeaker;
extern const AnalogPreset kParallelDac;
extern const AnalogPreset kFmCard;
extern const AnalogPreset kSoundBlaster1;
// The Pro's output filter while mixer register 0Eh bit 5 is clear; set, the filter is bypassed
// and only the output amplifier remains.
extern const AnalogPreset kSoundBlasterProFiltered;
extern const AnalogPreset kSoundBlasterProBypassed;
extern const AnalogPreset kSoundBlaster16;
// Every preset above, for tests and listings.
extern const std::array<const AnalogPreset*, 7> kAll;
}  // namespace analog_presets

// The design response of a preset: the product of the analogue Butterworth magnitudes.
double DesignGain(const AnalogPreset& preset, double frequency_hz);

// One preset realised at a sample rate, as a cascade of biquads whose magnitude follows the
// analogue design, in double precision: the same input gives the same bytes on every run.
class AnalogFilter {
 public:
  AnalogFilter(const AnalogPreset& preset, uint32_t rate_hz);

  // Filters `count` samples in place.
  void Process(double* samples, size_t count);
  // Back to rest, as at power-on.
  void Reset();

  // y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]
  struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };

 private:
  void AddSection(const FilterSection& section, uint32_t rate_hz);
  void PairFirstOrderStages();

  std::vector<Biquad> stages_;
};

}  // namespace machine
