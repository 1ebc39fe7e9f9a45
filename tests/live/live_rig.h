#pragma once
// The live window on a virtual X display (Xvfb), driven with xdotool: a process helper, one X
// server for the tests of the program, and the program started in a window on it.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/png_reader.h"
#include "support/test_support.h"

namespace live_rig {

using namespace std::chrono_literals;

bool Installed(const char* program);
// Standard output of a shell command.
std::string Output(const std::string& command);

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit);

// A process started through the shell; asked to end (then killed) if still running at the end.
class Child {
 public:
  explicit Child(const std::string& command);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // The exit status, or -1 if the process has not ended within the time.
  int WaitExit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// An Xvfb on a display number no other X server holds.
class VirtualDisplay {
 public:
  // Nothing when Xvfb did not start.
  static std::unique_ptr<VirtualDisplay> Start();
  const std::string& name() const { return name_; }

 private:
  VirtualDisplay() = default;
  testing_support::TempDir dir_;
  std::unique_ptr<Child> xvfb_;
  std::string name_;
};

// harpsbells in a window on `display`, run in `dir` with `arguments`; its standard error goes to
// dir/stderr.txt.
class LiveDisk {
 public:
  LiveDisk(const VirtualDisplay& display, const std::filesystem::path& dir,
           const std::string& arguments);
  // Whether the window appeared (a program that ends before its window shows is started
  // again, at most twice).
  bool found() const { return !window_.empty(); }
  const std::string& window() const { return window_; }
  // Types keys (xdotool names such as "Down Return") into the window.
  void Keys(const std::string& keys) const;
  // The window's title.
  std::string Title() const;
  // The window's place and size on the screen as "X,Y WIDTHxHEIGHT".
  std::string Geometry() const;
  // Moves the window and gives it a size, as a user would.
  void MoveAndResize(int x, int y, int width, int height) const;
  // What the window shows, captured from the X server.
  std::optional<testing_support::RgbPicture> Capture() const;
  // Asks the window to close as a window manager's close button does.
  bool Close() const;
  // Sends a signal to the program that owns the window.
  bool Signal(int signal_number) const;
  int WaitExit(std::chrono::milliseconds limit) { return child_->WaitExit(limit); }
  std::string StandardError() const;

 private:
  std::string display_;
  std::filesystem::path dir_;
  std::unique_ptr<Child> child_;
  std::string window_;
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

}  // namespace live_rig
