// F11 twice on a virtual X display: under a window manager the window fills the screen and then
// gets back the place and size it had; without one nothing can make it full screen, and it stays
// where it was. Skipped when Xvfb, xdotool or (for the first case) openbox is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "live/live_rig.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using live_rig::LiveDisk;
using live_rig::VirtualDisplay;
using live_rig::WaitFor;

struct Case {
  bool window_manager;
};

class LiveFullScreen : public testing::TestWithParam<Case> {};

TEST_P(LiveFullScreen, F11TwiceGivesTheWindowItsPlaceAndSizeBack) {
  const bool managed = GetParam().window_manager;
  if (!live_rig::Installed("Xvfb") || !live_rig::Installed("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool missing";
  if (managed && (!live_rig::Installed("openbox") || !live_rig::Installed("xprop")))
    GTEST_SKIP() << "openbox or xprop missing";
  const auto display = VirtualDisplay::Start();
  ASSERT_TRUE(display) << "Xvfb did not start";
  std::unique_ptr<live_rig::Child> window_manager;
  if (managed) {
    window_manager = std::make_unique<live_rig::Child>("env DISPLAY=" + display->name() +
                                                       " openbox >/dev/null 2>&1");
    ASSERT_TRUE(WaitFor(
        [&] {
          return live_rig::Output("xprop -display " + display->name() +
                                  " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                     .find("window id") != std::string::npos;
        },
        30s))
        << "openbox did not start";
  }
  testing_support::TempDir dir;
  dir.Write("SONGS.H&B", {0});
  LiveDisk disk(*display, dir.path(), "--dir . --shots .");
  ASSERT_TRUE(disk.found()) << "no window; the program said: " << disk.StandardError();

  // A place and size of the user's own, not the ones the window opened with.
  disk.MoveAndResize(60, 80, 800, 600);
  std::string before;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string now = disk.Geometry();
        const bool settled = now == before && now.find("800x600") != std::string::npos;
        before = now;
        if (!settled) std::this_thread::sleep_for(200ms);
        return settled;
      },
      30s))
      << "the window did not take 800x600: " << before;

  // F12 after each F11: once its screenshot is there, the program has handled the F11.
  int shots = 0;
  auto toggle = [&] {
    disk.Keys("F11 F12");
    const std::filesystem::path shot =
        dir.path() / ("harpsbells-" + std::to_string(++shots) + ".png");
    return WaitFor([&] { return std::filesystem::exists(shot); }, 30s);
  };
  ASSERT_TRUE(toggle()) << "F12 after F11 wrote no screenshot";
  if (managed) {
    EXPECT_TRUE(WaitFor([&] { return disk.Geometry() == "0,0 1024x768"; }, 30s))
        << "full screen: " << disk.Geometry();
  }
  ASSERT_TRUE(toggle()) << "F12 after F11 wrote no screenshot";
  EXPECT_TRUE(WaitFor([&] { return disk.Geometry() == before; }, 30s))
      << "before " << before << ", after " << disk.Geometry();
  // Still so a moment later: nothing moves it on afterwards.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(disk.Geometry(), before);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAWindowManager, LiveFullScreen,
                         testing::Values(Case{true}, Case{false}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return info.param.window_manager ? "Openbox" : "NoWindowManager";
                         });

}  // namespace
