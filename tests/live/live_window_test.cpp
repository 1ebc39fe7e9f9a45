// The live window on a virtual X display (Xvfb): keys typed with xdotool reach the dialog, F12
// writes what the window shows, and closing the window ends the program with exit code 0.
// Skipped when Xvfb or xdotool is not installed. The waits are long for a machine under load.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "live/window_close.h"
#include "support/png_reader.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

bool Installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A process started through the shell; killed if still running at the end.
class Child {
 public:
  explicit Child(const std::string& command) {
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Asked to end first, so that an X server removes its lock file; killed if it lingers.
  ~Child() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGTERM);
    if (WaitExit(2000ms) == -1 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 if the process has not ended within the time.
  int WaitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe))
    text += buffer;
  pclose(pipe);
  return text;
}

TEST(LiveWindow, KeysReachTheDialogAndClosingTheWindowExitsZero) {
  if (!Installed("Xvfb") || !Installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  testing_support::TempDir dir;
  dir.Write("SONGS.H&B", {0});
  // Xvfb picks a display number no other X server holds and writes it to descriptor 3.
  const std::string display_file = (dir.path() / "display.txt").string();
  Child xvfb("Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>'" + display_file +
             "' >/dev/null 2>&1");
  std::string display;
  ASSERT_TRUE(WaitFor(
      [&] {
        std::ifstream in(display_file);
        int number = -1;
        if (!(in >> number)) return false;
        display = ":" + std::to_string(number);
        return Output("xdpyinfo -display " + display + " 2>/dev/null").size() > 0;
      },
      30s))
      << "Xvfb did not start";

  const std::string binary =
      testing_support::EnvironmentOr("HB_BINARY", HB_DEFAULT_BINARY_FOR_LIVE_TEST);
  const std::string d = "'" + dir.path().string() + "'";
  const std::string start_disk = "sh -c \"cd " + d + " && DISPLAY=" + display +
                                 " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" + binary +
                                 "' --dir . >/dev/null 2>stderr.txt\"";
  const std::string xdotool = "DISPLAY=" + display + " xdotool ";
  std::string window;
  // A freshly started Xvfb on a loaded machine now and then turns away a client; the program
  // then ends at once saying there is no display, and is started again (at most twice).
  std::unique_ptr<Child> disk;
  bool window_found = false;
  for (int attempt = 0; attempt < 3 && !window_found; ++attempt) {
    disk = std::make_unique<Child>(start_disk);
    bool ended = false;
    window_found = WaitFor(
                       [&] {
                         window = Output(xdotool + "search --name 'Harps & Bells' 2>/dev/null");
                         ended = window.empty() && disk->WaitExit(1ms) != -1;
                         return !window.empty() || ended;
                       },
                       30s) &&
                   !ended;
    if (!ended) break;
  }
  ASSERT_TRUE(window_found) << "no window; the program said: "
                            << Output("cat " + d + "/stderr.txt");
  window = window.substr(0, window.find('\n'));
  const std::string keys = xdotool + "key --window " + window + " ";

  // F12 until a screenshot shows what is wanted (the window may not have its picture yet).
  int shots = 0;
  auto shot_until = [&](auto wanted) -> std::optional<testing_support::RgbPicture> {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      const std::filesystem::path file =
          dir.path() / ("harpsbells-" + std::to_string(shots + 1) + ".png");
      std::system((keys + "F12").c_str());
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
  std::system((keys + "Down Return").c_str());
  auto pixel = [](const testing_support::RgbPicture& p, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * p.width_px + x) * 3;
    return std::vector<uint8_t>(p.rgb.begin() + at, p.rgb.begin() + at + 3);
  };
  EXPECT_TRUE(shot_until([&](const testing_support::RgbPicture& p) {
    return p.width_px == 720 &&
           pixel(p, 19 * 9 + 1, 11 * 16 + 1) == std::vector<uint8_t>{0, 0, 0xAA} &&
           pixel(p, 19 * 9 + 1, 12 * 16 + 1) == std::vector<uint8_t>{0, 0, 0};
  }));

  ASSERT_TRUE(RequestWindowClose(display, std::stoul(window)));
  const int exit_status = disk->WaitExit(30s);
  const auto errors = testing_support::ReadWholeFile(dir.path() / "stderr.txt");
  EXPECT_EQ(exit_status, 0) << std::string(errors.begin(), errors.end());
}

}  // namespace
