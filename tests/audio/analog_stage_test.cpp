// The analogue output stages: each preset's response at the host rate against its design, and
// the capture with the stages off giving the raw signal bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "machine/analog_stage.h"
#include "machine/audio_capture.h"
#include "machine/constants.h"
#include "machine/machine.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = machine::kHostSampleRateHz;

double Decibels(double gain) {
  return 20 * std::log10(gain);
}

// Gain of the filter for a steady sine, measured after a second of settling.
double MeasuredGain(const machine::AnalogPreset& preset, double frequency_hz) {
  machine::AnalogFilter filter(preset, kRate);
  std::vector<double> samples(2 * kRate);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = std::sin(2 * kPi * frequency_hz * static_cast<double>(i) / kRate);
  // In blocks, as the capture runs it.
  for (size_t at = 0; at < samples.size(); at += 96)
    filter.Process(samples.data() + at, std::min<size_t>(96, samples.size() - at));
  double sum = 0;
  for (size_t i = kRate; i < samples.size(); ++i)
    sum += samples[i] * samples[i];
  return std::sqrt(2 * sum / kRate);
}

TEST(AnalogStage, EveryPresetMatchesItsDesignResponse) {
  for (const machine::AnalogPreset* preset : machine::analog_presets::kAll) {
    for (const double hz : {30.0, 100.0, 1000.0, 3200.0, 4000.0, 10000.0, 16000.0}) {
      const double design_db = Decibels(machine::DesignGain(*preset, hz));
      const double measured_db = Decibels(MeasuredGain(*preset, hz));
      if (design_db > -30) {
        EXPECT_NEAR(measured_db, design_db, 0.5) << preset->name << " at " << hz << " Hz";
      } else {
        // Deep in the stop band the bilinear transform only removes more.
        EXPECT_LT(measured_db, design_db + 0.5) << preset->name << " at " << hz << " Hz";
      }
    }
  }
}

TEST(AnalogStage, DesignResponseOfTheTable) {
  using namespace machine::analog_presets;
  struct Case {
    const machine::AnalogPreset* preset;
    double hz;
    double low_db;
    double high_db;
  };
  // Where each stage lets the music through and where it stops the carriers.
  const Case cases[] = {
      {&kPcSpeaker, 1000, -1.0, 0.0},
      {&kPcSpeaker, 100, -20.0, -18.0},
      {&kPcSpeaker, 10000, -24.5, -23.5},
      {&kPcSpeaker, 16000, -37.0, -35.5},
      {&kParallelDac, 1000, -0.2, 0.0},
      {&kParallelDac, 7200, -3.1, -2.9},
      {&kFmCard, 16550, -13.0, -12.0},
      {&kSoundBlasterProFiltered, 3200, -3.1, -2.9},
      {&kSoundBlasterProBypassed, 16000, -0.1, 0.0},
      {&kSoundBlaster16, 16000, -0.1, 0.0},
      {&kSoundBlaster1, 3800, -3.1, -2.9},
  };
  for (const Case& c : cases) {
    const double db = Decibels(machine::DesignGain(*c.preset, c.hz));
    EXPECT_GE(db, c.low_db) << c.preset->name << " at " << c.hz;
    EXPECT_LE(db, c.high_db) << c.preset->name << " at " << c.hz;
  }
}

// A source that switches between two levels at odd times, so that the area averages are not
// round numbers, into a capture whose frames are kept.
std::vector<float> Capture(const machine::AnalogPreset* preset, bool stages,
                           const machine::AnalogPreset* switch_to = nullptr,
                           uint64_t switch_at = 0) {
  machine::AudioCapture capture;
  capture.set_analog_stages(stages);
  const auto source = capture.AddSource({"test", 0.5, false, preset}, nullptr);
  std::vector<float> out;
  capture.set_sink([&](const float* frames, size_t count) {
    out.insert(out.end(), frames, frames + 2 * count);
  });
  uint64_t at = 0;
  bool switched = false;
  for (int i = 0; i < 20000; ++i) {
    at += 13 + static_cast<uint64_t>(i % 37);
    if (switch_to != nullptr && !switched && at >= switch_at) {
      capture.SetAnalogStage(source, switch_to, at);
      switched = true;
    }
    capture.Hold(source, at, (i % 3 == 0) ? 1 : 0);
    if (i % 100 == 0) capture.Flush(at);
  }
  capture.Flush(at);
  return out;
}

TEST(AnalogStage, OffIsTheRawCaptureBitForBit) {
  const auto* speaker = &machine::analog_presets::kPcSpeaker;
  const std::vector<float> raw = Capture(nullptr, true);
  EXPECT_EQ(Capture(speaker, false), raw);
  EXPECT_NE(Capture(speaker, true), raw);
  // The same input gives the same bytes.
  EXPECT_EQ(Capture(speaker, true), Capture(speaker, true));
}

TEST(AnalogStage, ASwitchedStageChangesOnlyWhatComesAfterTheSwitch) {
  using namespace machine::analog_presets;
  const uint64_t switch_at = 300000;
  const std::vector<float> filtered = Capture(&kSoundBlasterProFiltered, true);
  const std::vector<float> switched =
      Capture(&kSoundBlasterProFiltered, true, &kSoundBlasterProBypassed, switch_at);
  ASSERT_EQ(filtered.size(), switched.size());
  // Frames finished before the switch's time are the same; later ones differ.
  const size_t frames_before = switch_at * kRate / machine::kPitClockHz;
  const size_t differs_at =
      static_cast<size_t>(std::mismatch(filtered.begin(), filtered.end(), switched.begin()).first -
                          filtered.begin()) /
      2;
  EXPECT_GE(differs_at, frames_before - 1);
  EXPECT_LT(differs_at, frames_before + 2);
}

}  // namespace

namespace {

TEST(AnalogStage, EachCardModelHasItsStageAndTheProsFollowsItsMixer) {
  using machine::SbModel;
  using namespace machine::analog_presets;
  struct Case {
    SbModel model;
    const machine::AnalogPreset* stage;
  };
  for (const Case c :
       {Case{SbModel::kSb1, &kSoundBlaster1}, Case{SbModel::kSb2, &kSoundBlaster1},
        Case{SbModel::kSbPro, &kSoundBlasterProFiltered}, Case{SbModel::kSb16, &kSoundBlaster16}}) {
    machine::MachineSettings settings;
    settings.sb_model = c.model;
    machine::Machine pc(settings);
    const auto source = pc.sound_blaster().audio_source();
    EXPECT_EQ(pc.audio().AnalogStage(source), c.stage);
    if (c.model != SbModel::kSbPro) continue;
    // Mixer register 0Eh, bit 5 set: the output filter is bypassed; a mixer reset brings it back.
    pc.Out8(0x224, 0x0E);
    pc.Out8(0x225, 0x20);
    EXPECT_EQ(pc.audio().AnalogStage(source), &kSoundBlasterProBypassed);
    pc.Out8(0x225, 0x00);
    EXPECT_EQ(pc.audio().AnalogStage(source), &kSoundBlasterProFiltered);
    pc.Out8(0x225, 0x22);
    pc.Out8(0x224, 0x00);
    pc.Out8(0x225, 0x00);
    EXPECT_EQ(pc.audio().AnalogStage(source), &kSoundBlasterProFiltered);
  }
}

}  // namespace
