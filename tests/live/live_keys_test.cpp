// The window's own keys on a virtual X display: F12 writes a PNG into --shots DIR (made when
// missing), Pause and F9 hold the emulated clock, F10 starts and stops a recording, Shift+F10 a
// video recording, and none of them reaches the emulated PC.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "live/live_rig.h"
#include "support/png_reader.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using live_rig::LiveDisk;
using live_rig::VirtualDisplay;
using live_rig::WaitFor;

// The emulated seconds in a title "... paused at S s ...", or -1.
double PausedAt(const std::string& title) {
  const std::string marker = "paused at ";
  const size_t at = title.find(marker);
  if (at == std::string::npos) return -1;
  return std::atof(title.c_str() + at + marker.size());
}

sf_count_t WavFrames(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return -1;
  sf_close(file);
  return info.samplerate == 48000 && info.channels == 2 ? info.frames : -1;
}

TEST(LiveKeys, ScreenshotPauseAndRecording) {
  if (!live_rig::Installed("Xvfb") || !live_rig::Installed("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool missing";
  const auto display = VirtualDisplay::Start();
  ASSERT_TRUE(display) << "Xvfb did not start";
  testing_support::TempDir dir;
  dir.Write("SONGS.H&B", {0});
  const std::filesystem::path shots = dir.path() / "new" / "shots";
  LiveDisk disk(*display, dir.path(), "--dir . --shots new/shots");
  ASSERT_TRUE(disk.found()) << "no window; the program said: " << disk.StandardError();

  // F12: the intro as the scripted run shows it, in the folder made for it.
  const auto golden = testing_support::ReadPng(testing_support::TestDataFile("shots/intro.png"));
  ASSERT_TRUE(golden);
  // F12 until a shot shows the intro (the window may not have its picture yet).
  bool intro_shot = false;
  int shot = 1;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!intro_shot && std::chrono::steady_clock::now() < end) {
    const auto file = shots / ("harpsbells-" + std::to_string(shot) + ".png");
    disk.Keys("F12");
    if (!WaitFor([&] { return testing_support::ReadPng(file).has_value(); }, 2s)) continue;
    intro_shot = *testing_support::ReadPng(file) == *golden;
    ++shot;
  }
  EXPECT_TRUE(intro_shot);
  // The message follows the file's rename, so it may come a moment after the file.
  EXPECT_TRUE(WaitFor(
      [&] {
        return disk.StandardError().find("\nharpsbells: screenshot new/shots/harpsbells-1.png\n") !=
               std::string::npos;
      },
      5s))
      << disk.StandardError();

  // Pause holds the clock: paused for five seconds, then on and paused again at once, the
  // emulated time has gone on by far less than the wall clock.
  disk.Keys("Pause");
  double first = -1;
  ASSERT_TRUE(WaitFor([&] { return (first = PausedAt(disk.Title())) >= 0; }, 10s)) << disk.Title();
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(PausedAt(disk.Title()), first);
  disk.Keys("F9");
  ASSERT_TRUE(WaitFor([&] { return PausedAt(disk.Title()) < 0; }, 10s)) << disk.Title();
  disk.Keys("F9");
  double second = -1;
  ASSERT_TRUE(WaitFor([&] { return (second = PausedAt(disk.Title())) >= 0; }, 10s)) << disk.Title();
  EXPECT_GE(second, first);
  EXPECT_LT(second - first, 2.5) << "the clock ran while paused";
  disk.Keys("F9");

  // F10 records what is heard until F10 again.
  disk.Keys("F10");
  ASSERT_TRUE(
      WaitFor([&] { return disk.StandardError().find("recording to") != std::string::npos; }, 10s))
      << disk.StandardError();
  std::this_thread::sleep_for(1s);
  disk.Keys("F10");
  ASSERT_TRUE(
      WaitFor([&] { return disk.StandardError().find("recorded ") != std::string::npos; }, 10s))
      << disk.StandardError();
  EXPECT_GT(WavFrames(shots / "harpsbells-1.wav"), 0);

  // Shift+F10 records a video, picture and sound, until Shift+F10 again.
  disk.Keys("shift+F10");
  ASSERT_TRUE(
      WaitFor([&] { return disk.StandardError().find("video to") != std::string::npos; }, 10s))
      << disk.StandardError();
  std::this_thread::sleep_for(1s);
  disk.Keys("shift+F10");
  ASSERT_TRUE(
      WaitFor([&] { return disk.StandardError().find("video of ") != std::string::npos; }, 20s))
      << disk.StandardError();
  EXPECT_NE(disk.StandardError().find("new/shots/harpsbells-1.mp4"), std::string::npos);
  if (live_rig::Installed("ffprobe")) {
    const std::string streams = live_rig::Output(
        "ffprobe -v error -count_packets -show_entries stream=codec_name,nb_read_packets -of "
        "csv=p=0 '" +
        (shots / "harpsbells-1.mp4").string() + "'");
    EXPECT_EQ(streams.find("h264,"), 0u) << streams;
    EXPECT_NE(streams.find("\naac,"), std::string::npos) << streams;
    EXPECT_GT(std::atoi(streams.c_str() + 5), 0) << streams;
  }

  // None of the keys moved the dialog: Enter still starts what the main menu has selected, so
  // "Quit To Dos" is two steps down.
  disk.Keys("Down Down Return");
  EXPECT_EQ(disk.WaitExit(30s), 0) << disk.StandardError();
}

}  // namespace
