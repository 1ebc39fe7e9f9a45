/*
 * Runs shell commands and child processes, starts an Xvfb server, and launches harpsbells in a
 * window on it, which it then drives and inspects through xdotool and Xlib. Child forks through
 * /bin/sh and reaps its process. VirtualDisplay owns a Child running Xvfb and a temporary
 * directory that holds the file Xvfb writes its display number to. LiveDisk owns the program's
 * Child and the window id found for it; Keys, Title, Geometry, MoveAndResize, Capture, Close and
 * Signal all pass that id to xdotool or X, so it is empty, and these calls are unusable, unless
 * found() holds.
 */
#include "live/live_rig.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace live_rig {

// Only the exit status of command -v counts: it is 0 when the name resolves. The output is
// discarded.
bool Installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A failed popen gives an empty string, the same as a command that printed nothing.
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

Child::Child(const std::string& command) {
  pid_ = fork();
  if (pid_ == 0) {
    // The exec makes the shell replace itself, so pid_ is the command's own process and the
    // destructor's SIGTERM reaches it. _exit(127) runs only if execl failed.
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

// Asked to end first, so that an X server removes its lock file; killed if it lingers.
Child::~Child() {
  // pid_ is not positive when fork failed; exited_ means the process is already reaped, so no
  // signal goes to a reused pid.
  if (pid_ <= 0 || exited_) return;
  kill(pid_, SIGTERM);
  // WaitExit gives -1 both on timeout and on death by a signal; exited_ tells these apart, so a
  // process that SIGTERM ended is not killed again.
  if (WaitExit(2000ms) == -1 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Polls waitpid with WNOHANG every 20 ms. With a 1 ms limit, as LiveDisk uses, it checks once or
// twice and gives -1 while the process still runs.
int Child::WaitExit(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(20ms);
  }
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::Start() {
  std::unique_ptr<VirtualDisplay> display(new VirtualDisplay());
  // Xvfb picks a free display number and writes it to descriptor 3. Without -noreset the
  // server resets each time its last client leaves (every xdpyinfo and xdotool call) and turns
  // away a client that connects during the reset.
  const std::string number_file = (display->dir_.path() / "display.txt").string();
  display->xvfb_ =
      std::make_unique<Child>("Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>'" +
                              number_file + "' >/dev/null 2>&1");
  // Until Xvfb writes its number, the read fails and the poll returns false; the display counts as
  // started only once xdpyinfo connects and prints something.
  const bool started = WaitFor(
      [&] {
        std::ifstream in(number_file);
        int number = -1;
        if (!(in >> number)) return false;
        display->name_ = ":" + std::to_string(number);
        return !Output("xdpyinfo -display " + display->name_ + " 2>/dev/null").empty();
      },
      30s);
  // The unique_ptr goes out of scope here, so its Child ends Xvfb.
  if (!started) return nullptr;
  return display;
}

LiveDisk::LiveDisk(const VirtualDisplay& display, const std::filesystem::path& dir,
                   const std::string& arguments)
    : display_(display.name()), dir_(dir) {
  // HB_BINARY in the environment overrides the built-in path.
  const std::string binary =
      testing_support::EnvironmentOr("HB_BINARY", HB_DEFAULT_BINARY_FOR_LIVE_TEST);
  // Running in dir places stderr.txt there and resolves relative options against it; the arguments
  // go in unquoted, so the shell splits them.
  const std::string command = "sh -c \"cd '" + dir.string() + "' && DISPLAY=" + display_ +
                              " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" + binary +
                              "' " + arguments + " >/dev/null 2>stderr.txt\"";
  // SDL may replace its first window while it sets up drawing: the window counts once the same
  // one has been seen on the screen twice in a row.
  const auto find_window = [&] {
    const std::string found =
        Output("DISPLAY=" + display_ + " xdotool search --onlyvisible --name 'Harps & Bells' " +
               "2>/dev/null");
    // Only the first id is kept when xdotool lists several windows.
    return found.substr(0, found.find('\n'));
  };
  // Up to three starts; the loop leaves after a window settled or WaitFor ran out without the
  // program ending.
  for (int attempt = 0; attempt < 3; ++attempt) {
    child_ = std::make_unique<Child>(command);
    bool ended = false;
    std::string seen;
    WaitFor(
        [&] {
          window_ = find_window();
          // A restart is only triggered when no window is visible and the process has already
          // ended; reassigning child_ reaps the old one.
          ended = window_.empty() && child_->WaitExit(1ms) != -1;
          const bool settled = !window_.empty() && window_ == seen;
          seen = window_;
          if (!settled && !ended) std::this_thread::sleep_for(200ms);
          return settled || ended;
        },
        30s);
    if (!ended) break;
  }
}

void LiveDisk::Keys(const std::string& keys) const {
  std::system(("DISPLAY=" + display_ + " xdotool key --window " + window_ + " " + keys).c_str());
}

std::string LiveDisk::Title() const {
  std::string title =
      Output("DISPLAY=" + display_ + " xdotool getwindowname " + window_ + " 2>/dev/null");
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

std::string LiveDisk::Geometry() const {
  const std::string shell = Output("DISPLAY=" + display_ + " xdotool getwindowgeometry --shell " +
                                   window_ + " 2>/dev/null");
  auto value = [&](const std::string& key) {
    // Searching with the leading newline keeps "X=" from matching inside another key. For key "X",
    // the value starts three characters after the newline; a missing key gives "?".
    const size_t at = shell.find("\n" + key + "=");
    if (at == std::string::npos) return std::string("?");
    const size_t start = at + key.size() + 2;
    return shell.substr(start, shell.find('\n', start) - start);
  };
  return value("X") + "," + value("Y") + " " + value("WIDTH") + "x" + value("HEIGHT");
}

void LiveDisk::MoveAndResize(int x, int y, int width, int height) const {
  std::system(("DISPLAY=" + display_ + " xdotool windowsize " + window_ + " " +
               std::to_string(width) + " " + std::to_string(height) + " windowmove " + window_ +
               " " + std::to_string(x) + " " + std::to_string(y))
                  .c_str());
}

std::optional<testing_support::RgbPicture> LiveDisk::Capture() const {
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return std::nullopt;
  // window_ holds the decimal id xdotool printed, so found() must hold.
  const Window window = std::stoul(window_);
  XWindowAttributes attributes{};
  std::optional<testing_support::RgbPicture> picture;
  if (XGetWindowAttributes(x, window, &attributes) != 0) {
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image != nullptr) {
      picture.emplace();
      picture->width_px = attributes.width;
      picture->height_px = attributes.height;
      for (int y = 0; y < attributes.height; ++y) {
        for (int x_px = 0; x_px < attributes.width; ++x_px) {
          const unsigned long pixel = XGetPixel(image, x_px, y);
          // The masked pixel gives red from bits 16–23, green from 8–15 and blue from 0–7.
          picture->rgb.push_back(static_cast<uint8_t>((pixel & image->red_mask) >> 16));
          picture->rgb.push_back(static_cast<uint8_t>((pixel & image->green_mask) >> 8));
          picture->rgb.push_back(static_cast<uint8_t>(pixel & image->blue_mask));
        }
      }
      XDestroyImage(image);
    }
  }
  XCloseDisplay(x);
  return picture;
}

bool LiveDisk::Close() const {
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return false;
  const Window window = std::stoul(window_);
  XEvent event{};
  // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW is the standard close request; with an
  // empty event mask, X delivers it to the client that created the window.
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, window, False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
  return true;
}

bool LiveDisk::Signal(int signal_number) const {
  const std::string pid =
      Output("DISPLAY=" + display_ + " xdotool getwindowpid " + window_ + " 2>/dev/null");
  if (pid.empty()) return false;
  // std::stol reads the leading digits and stops at the trailing newline.
  return kill(static_cast<pid_t>(std::stol(pid)), signal_number) == 0;
}

std::string LiveDisk::StandardError() const {
  // The file is read again on each call, so callers can poll output that is still growing.
  const auto bytes = testing_support::ReadWholeFile(dir_ / "stderr.txt");
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace live_rig
