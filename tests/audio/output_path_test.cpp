// The host's output path: device gain, user gain, and the 16-bit conversion with dither; and
// what it makes of the shipped songs through every device.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "host/sound/output_path.h"
#include "support/run_command.h"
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
  EXPECT_GE(full_swing_db, -7.0);
  // Matched adds the table's gain for the device; the user's gain comes on top.
  for (const char* device : {"AdLib", "Speaker", "DAC-Stereo", "Mix2-DMA-SB-Stereo"}) {
    const host::DeviceLevel* level = host::FindDeviceLevel(device);
    ASSERT_NE(level, nullptr) << device;
    OutputPath matched({LevelMode::kMatched, -6});
    matched.SetDevice(device);
    hardware.SetDevice(device);
    const float half[2] = {0.5f, 0.5f};
    const double difference =
        20 * std::log10(matched.ToFloat(half, 1)[0] / hardware.ToFloat(half, 1)[0]);
    EXPECT_NEAR(difference, level->matched_gain_db - 6, 1e-3) << device;
  }
}

TEST(OutputPath, UserGainStopsWhereTheLoudestSongWouldClip) {
  OutputPath path({LevelMode::kMatched, 12});
  path.SetDevice("DAC-Stereo");
  const host::DeviceLevel* level = host::FindDeviceLevel("DAC-Stereo");
  ASSERT_NE(level, nullptr);
  const double peak = level->hardware_peak_dbtp + level->matched_gain_db;
  EXPECT_NEAR(path.user_gain_db(), std::min(12.0, -1.0 - peak), 1e-9);
  EXPECT_EQ(path.wanted_user_gain_db(), 12);
  // Asked for less than the ceiling, the gain is what was asked; out of range, held at the edge.
  EXPECT_EQ(path.SetUserGainDb(-3), -3);
  EXPECT_EQ(path.SetUserGainDb(-40), host::kLowestUserGainDb);
}

// Every shipped song through every device, as a user renders them to compare: nothing clamped,
// nothing at full scale, and the devices close in loudness under the matched level (through
// the hardware's own levels they lie 11 to 17 LU apart). The speaker's and the FM card's
// loudness follow a song less closely than the DACs', so one fixed gain per device leaves up to
// 5.3 LU (30 s) or 6 LU (these 12 s) between devices on a song: the bound is 6.5 LU, not the
// 3 LU aimed at.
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
