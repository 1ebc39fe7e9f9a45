// The 16-bit output's dither: triangular within +-1 step with a variance of 1/6 step squared,
// its lanes independent of each other and of the sound, and the same sequence on every run.
#include "host/sound/tpdf_dither.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "host/sound/output_path.h"

namespace {

using host::TpdfDither;
constexpr size_t kLanes = TpdfDither::kLanes;

// `groups` draws of every lane: lanes[lane][draw].
std::vector<std::vector<double>> DrawLanes(size_t groups) {
  TpdfDither dither;
  std::vector<std::vector<double>> lanes(kLanes, std::vector<double>(groups));
  std::array<float, kLanes> group{};
  for (size_t draw = 0; draw < groups; ++draw) {
    dither.DrawGroup(group.data());
    for (size_t lane = 0; lane < kLanes; ++lane)
      lanes[lane][draw] = group[lane];
  }
  return lanes;
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values)
    sum += v;
  return sum / static_cast<double>(values.size());
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double mean_a = Mean(a), mean_b = Mean(b);
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - mean_a) * (b[i] - mean_b);
    aa += (a[i] - mean_a) * (a[i] - mean_a);
    bb += (b[i] - mean_b) * (b[i] - mean_b);
  }
  return ab / std::sqrt(aa * bb);
}

TEST(TpdfDither, IsTriangularWithinOneStepWithVarianceOfOneSixth) {
  const std::vector<std::vector<double>> lanes = DrawLanes(1 << 16);
  // Twenty bins over -1..1; a triangle's share of the bin [lo, hi) is the integral of 1 - |x|.
  constexpr int kBins = 20;
  std::array<double, kBins> counts{};
  double sum = 0, squares = 0, count = 0;
  for (const std::vector<double>& lane : lanes) {
    for (const double v : lane) {
      ASSERT_GT(v, -1.0);
      ASSERT_LT(v, 1.0);
      counts[static_cast<size_t>((v + 1.0) / 2.0 * kBins)] += 1;
      sum += v;
      squares += v * v;
      count += 1;
    }
  }
  const auto cumulative = [](double x) {
    return x < 0 ? (1 + x) * (1 + x) / 2 : 1 - (1 - x) * (1 - x) / 2;
  };
  for (int bin = 0; bin < kBins; ++bin) {
    const double lo = -1.0 + 2.0 * bin / kBins, hi = lo + 2.0 / kBins;
    const double expected = (cumulative(hi) - cumulative(lo)) * count;
    // Five standard deviations of a bin's count.
    EXPECT_NEAR(counts[bin], expected, 5 * std::sqrt(expected)) << "bin from " << lo;
  }
  EXPECT_NEAR(sum / count, 0.0, 0.002);
  EXPECT_NEAR(squares / count, 1.0 / 6.0, 0.002);
}

TEST(TpdfDither, LanesAndSuccessiveDrawsAreUncorrelated) {
  const std::vector<std::vector<double>> lanes = DrawLanes(1 << 15);
  // With 32768 draws a correlation's standard deviation is about 0.0055.
  constexpr double kBound = 0.03;
  for (size_t a = 0; a < kLanes; ++a) {
    for (size_t b = a + 1; b < kLanes; ++b)
      EXPECT_LT(std::fabs(Correlation(lanes[a], lanes[b])), kBound) << a << " " << b;
    // Each lane against itself one draw later.
    const std::vector<double> now(lanes[a].begin(), lanes[a].end() - 1);
    const std::vector<double> next(lanes[a].begin() + 1, lanes[a].end());
    EXPECT_LT(std::fabs(Correlation(now, next)), kBound) << a;
  }
}

TEST(TpdfDither, FixedSeedsGiveTheSameSequence) {
  EXPECT_EQ(DrawLanes(64), DrawLanes(64));
  // The lanes do not start alike.
  const std::vector<std::vector<double>> lanes = DrawLanes(64);
  for (size_t lane = 1; lane < kLanes; ++lane)
    EXPECT_NE(lanes[lane], lanes[0]) << lane;
}

// Through the output path: the rounding error (what the 16-bit samples differ from the exact
// scaled sound) has the same mean, variance (1/12 of the rounding plus 1/6 of the dither) and
// no correlation with the sound, whatever the sound is.
TEST(TpdfDither, TheOutputsErrorIsIndependentOfTheSound) {
  constexpr size_t kSamples = 1 << 17;
  struct Sound {
    const char* name;
    double (*sample)(size_t i);
  };
  const Sound sounds[] = {
      {"a level on a step", [](size_t) { return 0.25; }},
      {"a level between steps", [](size_t) { return 0.1 + 0.3 / 32767; }},
      {"a quiet sine of 3 steps",
       [](size_t i) { return 3.0 / 32767 * std::sin(static_cast<double>(i) * 0.01); }},
      {"a loud sine", [](size_t i) { return 0.8 * std::sin(static_cast<double>(i) * 0.0123); }},
      {"a slow ramp", [](size_t i) { return static_cast<double>(i) / kSamples * 0.01; }},
  };
  for (const Sound& sound : sounds) {
    host::OutputPath path({host::LevelMode::kHardware, 0});
    std::vector<float> frames(kSamples);
    for (size_t i = 0; i < kSamples; ++i)
      frames[i] = static_cast<float>(sound.sample(i));
    const float full_scale[2] = {1.0f, 1.0f};
    const float scale = path.ToFloat(full_scale, 1)[0] * 32767.0f;
    const int16_t* pcm = path.ToPcm16(frames.data(), kSamples / 2);
    std::vector<double> exact(kSamples), error(kSamples);
    for (size_t i = 0; i < kSamples; ++i) {
      exact[i] = static_cast<double>(frames[i] * scale);
      error[i] = pcm[i] - exact[i];
    }
    double squares = 0;
    for (const double e : error)
      squares += e * e;
    EXPECT_NEAR(Mean(error), 0.0, 0.01) << sound.name;
    EXPECT_NEAR(squares / kSamples, 1.0 / 12 + 1.0 / 6, 0.01) << sound.name;
    if (exact.front() != exact.back()) {
      EXPECT_LT(std::fabs(Correlation(error, exact)), 0.02) << sound.name;
    }
  }
}

// The dither's sequence runs per sample, whatever the sound and however the frames are split
// into calls, so a render's bytes do not depend on how the capture hands them over.
TEST(TpdfDither, TheOutputsSequenceDoesNotDependOnHowTheFramesArrive) {
  std::vector<float> frames(2 * 1000);
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] = static_cast<float>(0.3 * std::sin(static_cast<double>(i) * 0.05));
  host::OutputPath whole({host::LevelMode::kHardware, 0});
  const int16_t* at_once = whole.ToPcm16(frames.data(), 1000);
  const std::vector<int16_t> expected(at_once, at_once + frames.size());
  host::OutputPath split({host::LevelMode::kHardware, 0});
  std::vector<int16_t> pieces;
  size_t frame = 0;
  for (const size_t take : {1, 7, 8, 3, 100, 381, 500}) {
    const int16_t* pcm = split.ToPcm16(frames.data() + 2 * frame, take);
    pieces.insert(pieces.end(), pcm, pcm + 2 * take);
    frame += take;
  }
  ASSERT_EQ(frame, 1000u);
  EXPECT_EQ(pieces, expected);
}

}  // namespace
