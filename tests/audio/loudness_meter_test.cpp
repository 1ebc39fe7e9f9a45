// The loudness meter's integrated loudness against libebur128's over a table of signals that
// exercise the K-weighting (low, middle and high tones, one side, noise) and both gates (quiet
// stretches, silence, a sound shorter than a gating block), fed in uneven pieces; and the meter
// on a thread of its own as render runs it.
#include "host/sound/loudness_meter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "host/sound/background_meter.h"

namespace {

constexpr uint32_t kRateHz = 48000;

double ReferenceLufs(const std::vector<float>& frames) {
  ebur128_state* state = ebur128_init(2, kRateHz, EBUR128_MODE_I);
  ebur128_add_frames_float(state, frames.data(), frames.size() / 2);
  double lufs = -std::numeric_limits<double>::infinity();
  if (ebur128_loudness_global(state, &lufs) != EBUR128_SUCCESS) {
    lufs = -std::numeric_limits<double>::infinity();
  }
  ebur128_destroy(&state);
  return lufs;
}

double MeterLufs(const std::vector<float>& frames) {
  host::LoudnessMeter meter(kRateHz);
  // Pieces of changing sizes, so that the quarters of the gating blocks end inside them.
  const size_t pieces[] = {1, 95, 96, 4799, 4801, 333};
  size_t at = 0;
  for (size_t n = 0; at < frames.size() / 2; ++n) {
    const size_t take = std::min(pieces[n % std::size(pieces)], frames.size() / 2 - at);
    meter.Add(frames.data() + 2 * at, take);
    at += take;
  }
  return meter.IntegratedLufs();
}

double Tone(double hz, double amplitude, size_t i) {
  return amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRateHz);
}

// White noise in -1..1 from a fixed seed.
double Noise(size_t i) {
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 12345u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return static_cast<double>(x) / 2147483648.0 - 1.0;
}

struct Signal {
  const char* name;
  double seconds;
  // Left and right at sample i.
  std::function<std::pair<double, double>(size_t)> frame;
};

TEST(LoudnessMeter, AgreesWithLibebur128To0Point05Lu) {
  const auto second = [](double s) { return static_cast<size_t>(s * kRateHz); };
  const Signal signals[] = {
      {"1 kHz at -20 dBFS", 5,
       [](size_t i) {
         double v = Tone(1000, 0.1, i);
         return std::pair{v, v};
       }},
      {"50 Hz, loud", 5,
       [](size_t i) {
         double v = Tone(50, 0.7, i);
         return std::pair{v, v};
       }},
      {"20 Hz under the high pass", 5,
       [](size_t i) {
         double v = Tone(20, 0.5, i);
         return std::pair{v, v};
       }},
      {"12 kHz on the shelf", 4,
       [](size_t i) {
         double v = Tone(12000, 0.3, i);
         return std::pair{v, v};
       }},
      {"left only", 3,
       [](size_t i) {
         return std::pair{Tone(440, 0.5, i), 0.0};
       }},
      {"different sides", 3,
       [](size_t i) {
         return std::pair{Tone(300, 0.4, i), 0.2 * Noise(i)};
       }},
      {"mono, then the sides part", 6,
       [&](size_t i) {
         const double v = Tone(700, 0.3, i);
         return std::pair{v, i < second(3) ? v : 0.5 * v};
       }},
      {"noise at -30 dBFS", 6,
       [](size_t i) {
         return std::pair{0.0316 * Noise(i), 0.0316 * Noise(i + 7)};
       }},
      {"loud then very quiet (relative gate)", 10,
       [&](size_t i) {
         double v = i < second(4) ? Tone(500, 0.5, i) : Tone(500, 0.002, i);
         return std::pair{v, v};
       }},
      {"silence then a tone (absolute gate)", 8,
       [&](size_t i) {
         double v = i < second(5) ? 0.0 : Tone(2000, 0.25, i);
         return std::pair{v, v};
       }},
      {"a tone of 1.27 s (partial last block)", 1.27,
       [](size_t i) {
         double v = Tone(800, 0.3, i);
         return std::pair{v, v};
       }},
  };
  for (const Signal& signal : signals) {
    std::vector<float> frames(2 * second(signal.seconds));
    for (size_t i = 0; i < frames.size() / 2; ++i) {
      const auto [left, right] = signal.frame(i);
      frames[2 * i] = static_cast<float>(left);
      frames[2 * i + 1] = static_cast<float>(right);
    }
    const double expected = ReferenceLufs(frames);
    ASSERT_TRUE(std::isfinite(expected)) << signal.name;
    EXPECT_NEAR(MeterLufs(frames), expected, 0.05) << signal.name;
  }
}

TEST(LoudnessMeter, SilenceAndSoundShorterThanABlockHaveNoLoudness) {
  const std::vector<float> silence(2 * kRateHz * 3, 0.0f);
  EXPECT_EQ(MeterLufs(silence), -std::numeric_limits<double>::infinity());
  std::vector<float> short_tone(2 * (kRateHz * 39 / 100));
  for (size_t i = 0; i < short_tone.size(); ++i)
    short_tone[i] = static_cast<float>(Tone(1000, 0.5, i / 2));
  EXPECT_EQ(MeterLufs(short_tone), -std::numeric_limits<double>::infinity());
  // Below the absolute gate (-70 LUFS) counts as silence too.
  std::vector<float> faint(2 * kRateHz * 2);
  for (size_t i = 0; i < faint.size(); ++i)
    faint[i] = static_cast<float>(Tone(1000, 1e-4, i / 2));
  EXPECT_EQ(MeterLufs(faint), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ReferenceLufs(faint), -std::numeric_limits<double>::infinity());
}

// Render measures on a thread of its own: the same frames in the same pieces give the same
// figures to the bit, with stretches handed over mid-piece and a last one shorter than the rest.
TEST(LoudnessMeter, OnItsOwnThreadItMeasuresAsFedDirectly) {
  std::vector<float> frames(2 * (kRateHz * 7 + 1234));
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] = static_cast<float>(Tone(440 + 300 * (i % 2), 0.4, i / 2) + 0.2 * Noise(i));
  host::LoudnessMeter direct(kRateHz);
  host::BackgroundMeter background(kRateHz);
  const size_t pieces[] = {1, 95, 96, 4799, 4801, 333};
  size_t at = 0;
  for (size_t n = 0; at < frames.size() / 2; ++n) {
    const size_t take = std::min(pieces[n % std::size(pieces)], frames.size() / 2 - at);
    direct.Add(frames.data() + 2 * at, take);
    background.Add(frames.data() + 2 * at, take);
    at += take;
  }
  const host::LoudnessMeter& measured = background.Finish();
  EXPECT_GT(direct.IntegratedLufs(), -30.0);
  EXPECT_EQ(measured.IntegratedLufs(), direct.IntegratedLufs());
  EXPECT_EQ(measured.TruePeakDbtp(), direct.TruePeakDbtp());

  // Nothing added: silence, and the thread still ends.
  host::BackgroundMeter idle(kRateHz);
  EXPECT_EQ(idle.Finish().IntegratedLufs(), -std::numeric_limits<double>::infinity());
}

}  // namespace
