// The live window on a virtual X display (Xvfb): keys typed with xdotool reach the dialog, F12
// writes what the window shows into --shots, and closing the window ends the program with exit code
// 0. Skipped when Xvfb or xdotool is not installed. The waits are long for a machine under load.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "live/live_rig.h"
#include "support/png_reader.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using live_rig::LiveDisk;
using live_rig::VirtualDisplay;
using live_rig::WaitFor;

TEST(LiveWindow, KeysReachTheDialogAndClosingTheWindowExitsZero) {
  if (!live_rig::Installed("Xvfb") || !live_rig::Installed("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool missing";
  const auto display = VirtualDisplay::Start();
  ASSERT_TRUE(display) << "Xvfb did not start";
  testing_support::TempDir dir;
  dir.Write("SONGS.H&B", {0});
  LiveDisk disk(*display, dir.path(), "--dir . --shots .");
  ASSERT_TRUE(disk.found()) << "no window; the program said: " << disk.StandardError();

  // F12 until a screenshot shows what is wanted (the window may not have its picture yet).
  int shots = 0;
  auto shot_until = [&](auto wanted) -> std::optional<testing_support::RgbPicture> {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      const std::filesystem::path file =
          dir.path() / ("harpsbells-" + std::to_string(shots + 1) + ".png");
      disk.Keys("F12");
      if (WaitFor([&] { return testing_support::ReadPng(file).has_value(); }, 1s)) {
        ++shots;
        auto picture = testing_support::ReadPng(file);
        if (wanted(*picture)) return picture;
      }
    }
    return std::nullopt;
  };

  // The intro with its main menu, as the scripted run shows it.
  const auto golden = testing_support::ReadPng(testing_support::TestDataFile("shots/intro.png"));
  ASSERT_TRUE(golden);
  EXPECT_TRUE(shot_until([&](const testing_support::RgbPicture& p) { return p == *golden; }));

  // "Configure": the device menu with its first item selected (white on blue at row 12).
  disk.Keys("Down Return");
  auto pixel = [](const testing_support::RgbPicture& p, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * p.width_px + x) * 3;
    return std::vector<uint8_t>(p.rgb.begin() + at, p.rgb.begin() + at + 3);
  };
  EXPECT_TRUE(shot_until([&](const testing_support::RgbPicture& p) {
    return p.width_px == 720 &&
           pixel(p, 19 * 9 + 1, 11 * 16 + 1) == std::vector<uint8_t>{0, 0, 0xAA} &&
           pixel(p, 19 * 9 + 1, 12 * 16 + 1) == std::vector<uint8_t>{0, 0, 0};
  }));

  ASSERT_TRUE(disk.Close());
  const int exit_status = disk.WaitExit(30s);
  EXPECT_EQ(exit_status, 0) << disk.StandardError();
}

}  // namespace
