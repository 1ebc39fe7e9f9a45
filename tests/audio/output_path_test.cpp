// The host's output path: device gain, user gain, and the 16-bit conversion with dither; and
// what it makes of the shipped songs through every device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "host/sound/output_path.h"
#include "support/run_command.h"
#include "support/test_modules.h"
#include "support/test_support.h"

namespace {

using host::LevelMode;
using host::OutputPath;

std::vector<int16_t> Convert(OutputPath& path, const std::vector<float>& frames) {
  const int16_t* pcm = path.ToPcm16(frames.data(), frames.size() / 2);
  return std::vector<int16_t>(pcm, pcm + frames.size());
}

TEST(OutputPath, DitherIsTriangularSeededAndLeavesSilenceAlone) {
  // A steady level between two steps: the dither spreads it over neighbouring steps with the
  // right mean, the same way on every run.
  OutputPath path({LevelMode::kHardware, 0});
  const float level = 0.1f;
  std::vector<float> frames(200000, level);
  const std::vector<int16_t> first = Convert(path, frames);
  OutputPath again({LevelMode::kHardware, 0});
  EXPECT_EQ(Convert(again, frames), first);
  const double exact = level * 32767.0 * path.ToFloat(frames.data(), 1)[0] / level;
  double sum = 0;
  int16_t lowest = first[0], highest = first[0];
  for (const int16_t s : first) {
    sum += s;
    lowest = std::min(lowest, s);
    highest = std::max(highest, s);
  }
  EXPECT_NEAR(sum / static_cast<double>(first.size()), exact, 0.01);
  // Triangular noise of +-1 step reaches at most one step either side of the rounding.
  EXPECT_GE(highest - lowest, 2);
  EXPECT_LE(highest - lowest, 3);
  // Digital silence stays digital silence.
  const std::vector<float> silence(1000, 0.0f);
  for (const int16_t s : Convert(path, silence))
    ASSERT_EQ(s, 0);
  EXPECT_EQ(path.clamped_samples(), 0u);
}

TEST(OutputPath, SamplesPastFullScaleAreHeldAndCounted) {
  OutputPath path({LevelMode::kHardware, 0});
  // The capture's full swing is 0.9; three times over it lies far past the 16-bit range.
  const std::vector<float> frames = {2.7f, -2.7f, 0.45f, -0.45f};
  const std::vector<int16_t> pcm = Convert(path, frames);
  EXPECT_EQ(pcm[0], 32767);
  EXPECT_EQ(pcm[1], -32768);
  EXPECT_LT(std::abs(pcm[2]), 32767);
  EXPECT_EQ(path.clamped_samples(), 2u);
}

TEST(OutputPath, FullSwingSitsBelowFullScaleAndGainsAddUp) {
  OutputPath hardware({LevelMode::kHardware, 0});
  hardware.SetDevice("DAC-Mono");
  const float full_swing[2] = {0.9f, 0.9f};  // one stereo frame
  const double full_swing_db = 20 * std::log10(hardware.ToFloat(full_swing, 1)[0] / 1.0);
  EXPECT_LE(full_swing_db, -1.0);
  EXPECT_GE(full_swing_db, -9.0);
  // Matched adds the table's gain for the device at the mixing rate nearest the one in force;
  // the user's gain comes on top.
  struct Case {
    const char* device;
    uint32_t mix_rate_hz;
    size_t column;
  };
  for (const Case& c : {Case{"AdLib", 9860, 1}, Case{"Speaker", 7901, 0}, Case{"Speaker", 19886, 6},
                        Case{"DAC-Stereo", 13874, 3}, Case{"Mix2-DMA-SB-Stereo", 20000, 6}}) {
    const host::DeviceLevel* level = host::FindDeviceLevel(c.device);
    ASSERT_NE(level, nullptr) << c.device;
    OutputPath matched({LevelMode::kMatched, -6});
    matched.SetDevice(c.device);
    matched.SetMixRate(c.mix_rate_hz);
    hardware.SetDevice(c.device);
    const float half[2] = {0.5f, 0.5f};
    const double difference =
        20 * std::log10(matched.ToFloat(half, 1)[0] / hardware.ToFloat(half, 1)[0]);
    EXPECT_NEAR(difference, level->matched_gain_db[c.column] - 6, 1e-3)
        << c.device << " at " << c.mix_rate_hz;
  }
}

TEST(OutputPath, UserGainStopsWhereTheDevicesLargestOutputWouldClip) {
  OutputPath path({LevelMode::kMatched, 12});
  path.SetDevice("DAC-Stereo");
  path.SetMixRate(20000);
  const host::DeviceLevel* level = host::FindDeviceLevel("DAC-Stereo");
  ASSERT_NE(level, nullptr);
  const double peak = level->largest_output_dbtp + level->matched_gain_db[6];
  EXPECT_NEAR(path.user_gain_db(), std::min(12.0, -1.0 - peak), 1e-9);
  EXPECT_EQ(path.wanted_user_gain_db(), 12);
  // Asked for less than the ceiling, the gain is what was asked; out of range, held at the edge.
  EXPECT_EQ(path.SetUserGainDb(-3), -3);
  EXPECT_EQ(path.SetUserGainDb(-40), host::kLowestUserGainDb);
}

// The largest outputs a device can make: full-swing square waves struck together on every channel
// (the filters' overshoot), and a swing held half a second each side (the DC removal doubles it
// when it reverses). At the highest gain, in both level modes and at the lowest and highest
// rates, the gain is held where it must be, with a word, and no sample is clamped.
TEST(OutputPath, FullScaleModulesAtTheHighestGainClampNothingAndSaySo) {
  testing_support::TempDir dir;
  std::vector<int8_t> square(64, 127), held(4200, 127);
  std::fill(square.begin() + 32, square.end(), int8_t{-128});
  std::fill(held.begin(), held.begin() + 2100, int8_t{-128});
  const auto modules = {
      dir.Write("square.mod", testing_support::FullVolumeModule(square, {856, 428, 214, 113})),
      dir.Write("held.mod", testing_support::FullVolumeModule(held, {856}))};
  for (const auto& module : modules) {
    for (const char* level : {"hardware", "matched"}) {
      for (const char* rate : {"8000", "20000"}) {
        const std::string what = module.filename().string() + " " + level + " " + rate;
        const auto result = testing_support::RunHarpsbells(
            "render '" + module.string() + "' --device all --seconds 3 --gain 12 --level " + level +
            " --rate " + rate + " -o '" + (dir.path() / "out").string() + "' 2>&1");
        ASSERT_EQ(result.exit_status, 0) << what << "\n" << result.output;
        std::istringstream lines(result.output);
        std::string line;
        int rows = 0, held_gains = 0;
        while (std::getline(lines, line)) {
          if (line.find("--gain +12.0 dB would clip") != std::string::npos) ++held_gains;
          std::istringstream row(line);
          std::string device, hz, lufs, lufs_unit, dbtp, dbtp_unit;
          double rate_hz = 0;
          unsigned long long clamped = 0;
          if (!(row >> device >> rate_hz >> hz >> lufs >> lufs_unit >> dbtp >> dbtp_unit >>
                clamped))
            continue;
          ++rows;
          EXPECT_EQ(clamped, 0u) << what << " " << device;
        }
        EXPECT_EQ(rows, 14) << what << "\n" << result.output;
        EXPECT_EQ(held_gains, 14) << what << "\n" << result.output;
      }
    }
  }
}

// Every shipped song through every device, as a user renders them to compare: nothing clamped,
// nothing at full scale, and the devices close in loudness under the matched level (through
// the hardware's own levels they lie 11 to 17 LU apart). The speaker's and the FM card's
// loudness follow a song less closely than the converters', so their gains per rate leave them
// up to 4 LU either side of the converters on a song (30 s; a little more over these 12 s).
TEST(OutputPath, ShippedSongsThroughEveryDeviceStayMatchedAndUnclipped) {
  testing_support::TempDir out;
  // The default disk's songs, beside the tests' own data.
  const std::filesystem::path songs = testing_support::TestDataFile("../../data/modules");
  ASSERT_TRUE(std::filesystem::is_directory(songs)) << songs;
  int tables = 0;
  for (const auto& entry : std::filesystem::directory_iterator(songs)) {
    const std::string song = entry.path().filename().string();
    const auto result = testing_support::RunHarpsbells(
        "render '" + entry.path().string() + "' --device all --rate 20000 --seconds 12 -o '" +
        (out.path() / song).string() + "'");
    ASSERT_EQ(result.exit_status, 0) << song << "\n" << result.output;
    std::istringstream table(result.output);
    std::string line;
    std::getline(table, line);  // the heading
    double quietest = 1e9, loudest = -1e9;
    int devices = 0;
    while (std::getline(table, line)) {
      // device, rate "Hz", loudness "LUFS", true peak "dBTP", clamped
      std::istringstream row(line);
      std::string device, hz, lufs_unit, dbtp_unit;
      double rate = 0, lufs = 0, dbtp = 0;
      unsigned long long clamped = 0;
      if (!(row >> device >> rate >> hz >> lufs >> lufs_unit >> dbtp >> dbtp_unit >> clamped)) {
        continue;  // the closing line
      }
      ++devices;
      EXPECT_EQ(clamped, 0u) << song << " " << device;
      EXPECT_LT(dbtp, -0.5) << song << " " << device;
      quietest = std::min(quietest, lufs);
      loudest = std::max(loudest, lufs);
    }
    EXPECT_EQ(devices, 14) << song << "\n" << result.output;
    EXPECT_LE(loudest - quietest, 6.5) << song << "\n" << result.output;
    ++tables;
  }
  EXPECT_GE(tables, 8);
}

}  // namespace
