// How the program's endings look in a window on a virtual X display: an ending with a message
// prints it on standard error and keeps the window open, showing it, until a key; the exit
// status is 1. "Quit To Dos" closes the window at once with exit status 0. A signal ends it at
// once with 128 + the signal's number, the files being written removed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "live/live_rig.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using live_rig::LiveDisk;
using live_rig::VirtualDisplay;
using live_rig::WaitFor;

class LiveEndings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (live_rig::Installed("Xvfb") && live_rig::Installed("xdotool"))
      display_ = VirtualDisplay::Start().release();
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (!live_rig::Installed("Xvfb") || !live_rig::Installed("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool missing";
    ASSERT_NE(display_, nullptr) << "Xvfb did not start";
  }
  static VirtualDisplay* display_;
};
VirtualDisplay* LiveEndings::display_ = nullptr;

// Some pixel of the picture that is not black: the text on the screen.
bool ShowsSomething(const testing_support::RgbPicture& picture) {
  return std::any_of(picture.rgb.begin(), picture.rgb.end(), [](uint8_t v) { return v > 0x40; });
}

TEST_F(LiveEndings, AMessageStaysOnTheScreenUntilAKeyAndTheExitStatusIsOne) {
  const auto disk_file = testing_support::DefaultDiskFile();
  struct Case {
    const char* name;
    std::string options;
    bool data_file;
    std::string keys;  // typed once the window is there
    std::string message;
  };
  const Case cases[] = {
      {"data file missing", "", false, "", "Datafile (Songs.h&b) is missing...\n"},
      {"no VGA", "--no-vga", true, "", "Sorry. You need a VGA to run \"Harps & Bells\"....\n"},
      {"too little memory", "--free-memory 327000", true, "",
       "Sorry. More free memory is needed to run \"Harps & Bells\"...\nYou need 1000 Bytes of "
       "extra memory.\n"},
      {"a song that does not load", "", true, "Return", "\nError accesing file!...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    if (c.data_file && disk_file) {
      std::filesystem::copy_file(*disk_file, dir.path() / "SONGS.H&B");
      // The file ends inside the first song's module header.
      std::filesystem::resize_file(dir.path() / "SONGS.H&B", 594560 + 100);
    } else if (c.data_file) {
      dir.Write("SONGS.H&B", {0});
    }
    if (!disk_file && !c.keys.empty()) continue;  // needs the default disk's pictures
    LiveDisk disk(*display_, dir.path(), "--dir . " + c.options);
    ASSERT_TRUE(disk.found()) << "no window; the program said: " << disk.StandardError();
    // The window keeps keys typed before the dialog waits for them.
    if (!c.keys.empty()) disk.Keys(c.keys);
    EXPECT_TRUE(WaitFor([&] { return disk.Title().find("ended") != std::string::npos; }, 30s))
        << disk.Title();
    EXPECT_NE(disk.StandardError().find(c.message), std::string::npos) << disk.StandardError();
    // Still open some time later, showing the message.
    EXPECT_EQ(disk.WaitExit(1s), -1);
    const auto picture = disk.Capture();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(ShowsSomething(*picture));
    disk.Keys("space");
    EXPECT_EQ(disk.WaitExit(30s), 1) << disk.StandardError();
  }
}

TEST_F(LiveEndings, QuitToDosClosesTheWindowAtOnceWithExitStatusZero) {
  testing_support::TempDir dir;
  dir.Write("SONGS.H&B", {0});
  LiveDisk disk(*display_, dir.path(), "--dir .");
  ASSERT_TRUE(disk.found()) << "no window; the program said: " << disk.StandardError();
  disk.Keys("Down Down Return");
  EXPECT_EQ(disk.WaitExit(30s), 0) << disk.StandardError();
  EXPECT_NE(disk.StandardError().find("Quit To Dos"), std::string::npos) << disk.StandardError();
}

TEST_F(LiveEndings, ASignalEndsTheRunAndRemovesTheFilesBeingWritten) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    testing_support::TempDir dir;
    dir.Write("SONGS.H&B", {0});
    LiveDisk disk(*display_, dir.path(), "--dir . --shots . --wav run.wav");
    ASSERT_TRUE(disk.found()) << "no window; the program said: " << disk.StandardError();
    // A recording under way beside the whole-run WAV: both are staged under hidden names.
    auto staged = [&] {
      int count = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        count += entry.path().filename().string().front() == '.';
      return count;
    };
    disk.Keys("F10");
    ASSERT_TRUE(WaitFor([&] { return staged() == 2; }, 30s)) << disk.StandardError();
    ASSERT_TRUE(disk.Signal(signal_number));
    EXPECT_EQ(disk.WaitExit(30s), 128 + signal_number) << disk.StandardError();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"SONGS.H&B", "stderr.txt"}));
  }
}

}  // namespace
