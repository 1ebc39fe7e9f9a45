// The true-peak meter against libebur128's true-peak mode: the same figure to the bit, fed in
// any pieces, while it interpolates only the stretches that can raise the peak.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "host/sound/true_peak_meter.h"

namespace {

constexpr unsigned kRateHz = 48000;

double LibraryTruePeak(const std::vector<float>& frames, size_t piece) {
  ebur128_state* state = ebur128_init(2, kRateHz, EBUR128_MODE_TRUE_PEAK);
  for (size_t at = 0; at < frames.size() / 2; at += piece) {
    ebur128_add_frames_float(state, frames.data() + 2 * at,
                             std::min(piece, frames.size() / 2 - at));
  }
  double highest = 0;
  for (unsigned side = 0; side < 2; ++side) {
    double peak = 0;
    ebur128_true_peak(state, side, &peak);
    highest = std::max(highest, peak);
  }
  ebur128_destroy(&state);
  return highest;
}

double OwnTruePeak(const std::vector<float>& frames, size_t piece) {
  host::TruePeakMeter meter;
  for (size_t at = 0; at < frames.size() / 2; at += piece) {
    meter.Add(frames.data() + 2 * at, std::min(piece, frames.size() / 2 - at));
  }
  return meter.Highest();
}

// A quarter-rate sine sampled 45 degrees off its crests: every sample is 3 dB below the peak
// between them.
std::vector<float> OffCrestSine(size_t frame_count, float amplitude) {
  std::vector<float> frames(2 * frame_count);
  for (size_t i = 0; i < frame_count; ++i) {
    const double phase = std::numbers::pi / 2 * static_cast<double>(i) + std::numbers::pi / 4;
    frames[2 * i] = static_cast<float>(amplitude * std::sin(phase));
    frames[2 * i + 1] = frames[2 * i] * 0.5f;
  }
  return frames;
}

// Noise that swells over the whole stretch (each stretch beats the last), with one loud click
// late on the right side, after the peak seems settled.
std::vector<float> SwellWithLateClick(size_t frame_count) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> frames(2 * frame_count);
  for (size_t i = 0; i < frame_count; ++i) {
    const float swell = 0.6f * static_cast<float>(i) / static_cast<float>(frame_count);
    frames[2 * i] = swell * noise(random);
    frames[2 * i + 1] = 0.3f * swell * noise(random);
  }
  const size_t click = frame_count - 1000;
  frames[2 * click + 1] = 0.9f;
  frames[2 * click + 3] = -0.9f;
  return frames;
}

// Quiet music-like noise with rare loud bursts: most stretches are skipped.
std::vector<float> BurstyNoise(size_t frame_count) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> frames(2 * frame_count);
  for (size_t i = 0; i < frame_count; ++i) {
    const float level = (i / 4000) % 9 == 4 ? 0.7f : 0.05f;
    frames[2 * i] = level * noise(random);
    frames[2 * i + 1] = level * noise(random);
  }
  return frames;
}

// Both sides equal (a mono device) for the first half, then the right side parts from the left.
std::vector<float> MonoThenStereo(size_t frame_count) {
  std::vector<float> frames = SwellWithLateClick(frame_count);
  for (size_t i = 0; i < frame_count / 2; ++i)
    frames[2 * i + 1] = frames[2 * i];
  return frames;
}

TEST(TruePeakMeter, AgreesWithTheLibraryToTheBitInAnyPieces) {
  struct Case {
    const char* name;
    std::vector<float> frames;
  };
  const std::vector<Case> cases = {
      {"off-crest sine", OffCrestSine(20000, 0.5f)},
      {"swell with a late click", SwellWithLateClick(96000)},
      {"bursty noise", BurstyNoise(96000)},
      {"mono, then stereo", MonoThenStereo(96000)},
      {"silence", std::vector<float>(20000, 0.0f)},
  };
  for (const Case& c : cases) {
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{333}, size_t{4800}, size_t{1} << 20}) {
      EXPECT_EQ(OwnTruePeak(c.frames, piece), LibraryTruePeak(c.frames, piece))
          << c.name << ", pieces of " << piece;
    }
  }
}

TEST(TruePeakMeter, FindsThePeakBetweenTheSamples) {
  const std::vector<float> frames = OffCrestSine(20000, 0.5f);
  const double highest = OwnTruePeak(frames, 4800);
  EXPECT_NEAR(20 * std::log10(highest / 0.5), 0.0, 0.2);
  EXPECT_GT(20 * std::log10(highest / (0.5 * std::sqrt(0.5))), 2.8);
}

}  // namespace
