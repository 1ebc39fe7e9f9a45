// The player on a private session bus: playerctl and busctl see the title and the playback
// status, and pause, resume, skip and quit it.
#include <gtest/gtest.h>

#include <string>

#include "support/run_command.h"
#include "support/test_modules.h"
#include "support/test_support.h"

namespace {

using testing_support::RunCommand;
using testing_support::RunShell;
using testing_support::TempDir;
using testing_support::ToneModule;

// Runs the player in the background inside a private session bus and drives it only through
// playerctl and busctl, so the output shows what a desktop would see.
TEST(PlayMpris, TheDesktopSeesAndControlsThePlayer) {
  // The chained `command -v` fails if any one of the three tools is missing.
  if (RunShell("command -v dbus-run-session && command -v playerctl && command -v busctl")
          .exit_status != 0)
    GTEST_SKIP() << "dbus-run-session, playerctl or busctl not installed";
  TempDir dir;
  // Two tunes with different titles, so the title read after next and previous shows which one is
  // playing.
  const auto first = dir.Write("first.mod", ToneModule("First tune", 8));
  const auto second = dir.Write("second.mod", ToneModule("Second tune", 8));
  // The status poll retries up to 100 times, 0.1 s apart, until the player answers on the bus; the
  // sleeps give each command time to change the state before it is read back.
  const std::string script =
      "export SDL_AUDIODRIVER=dummy\n" + testing_support::HarpsbellsBinary() + " play '" +
      first.string() + "' '" + second.string() +
      "' > /dev/null 2>&1 &\n"
      "pid=$!\n"
      "ctl() { playerctl -p harpsbells \"$@\"; }\n"
      "for i in $(seq 100); do ctl status >/dev/null 2>&1 && break; sleep 0.1; done\n"
      "echo \"title=$(ctl metadata xesam:title) status=$(ctl status)\"\n"
      "ctl pause; sleep 0.5; echo \"status=$(ctl status)\"\n"
      "ctl play; sleep 0.5; echo \"status=$(ctl status)\"\n"
      "ctl next; sleep 1; echo \"title=$(ctl metadata xesam:title)\"\n"
      "ctl previous; sleep 1; echo \"title=$(ctl metadata xesam:title)\"\n"
      "busctl --user get-property org.mpris.MediaPlayer2.harpsbells /org/mpris/MediaPlayer2 "
      "org.mpris.MediaPlayer2 Identity\n"
      "busctl --user call org.mpris.MediaPlayer2.harpsbells /org/mpris/MediaPlayer2 "
      "org.mpris.MediaPlayer2 Quit\n"
      "wait $pid; echo \"exit=$?\"\n";
  const auto script_file = dir.path() / "desktop.sh";
  // The script runs from a file so that dbus-run-session keeps the bus alive only while `sh` runs
  // it.
  dir.Write("desktop.sh", std::vector<uint8_t>(script.begin(), script.end()));
  // The private bus daemon's own warnings go to standard error, which is left out.
  const auto result = RunCommand("dbus-run-session -- sh '" + script_file.string() + "'");
  // busctl prints the Identity property with its type letter, `s`.
  const std::string expected =
      "title=First tune status=Playing\n"
      "status=Paused\n"
      "status=Playing\n"
      "title=Second tune\n"
      "title=First tune\n"
      "s \"Harps & Bells\"\n"
      "exit=0\n";
  // The comparison is exact, so any extra line on standard output fails the test.
  EXPECT_EQ(result.output, expected);
}

}  // namespace
