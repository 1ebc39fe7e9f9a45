#include "host/terminal/raw_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "files/interrupt_catch.h"

namespace host {

namespace {

// The settings to restore, where a signal handler can reach them.
struct termios saved_settings {};

constexpr char kShowCursor[] = "\033[?25h";
constexpr char kHideCursor[] = "\033[?25l";

// Async-signal-safe: only tcsetattr and write.
void RestoreTerminal() {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_settings);
  [[maybe_unused]] const ssize_t written =
      write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
}

}  // namespace

std::vector<KeyPress> DecodeKeys(std::string& bytes) {
  std::vector<KeyPress> keys;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] != '\033') {
      keys.push_back({Key::kChar, bytes[at]});
      ++at;
      continue;
    }
    if (at + 1 >= bytes.size()) break;  // the rest of a sequence may come with the next read
    if (bytes[at + 1] != '[' && bytes[at + 1] != 'O') {
      keys.push_back({Key::kChar, '\033'});  // a lone Escape
      ++at;
      continue;
    }
    // ESC [ or ESC O, parameters such as "1;5", then the final byte that names the key.
    size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
      ++end;
    if (end >= bytes.size()) break;
    switch (bytes[end]) {
      case 'A':
        keys.push_back({Key::kUp, 0});
        break;
      case 'B':
        keys.push_back({Key::kDown, 0});
        break;
      case 'C':
        keys.push_back({Key::kRight, 0});
        break;
      case 'D':
        keys.push_back({Key::kLeft, 0});
        break;
      default:
        break;  // a key the player has no use for
    }
    at = end + 1;
  }
  bytes.erase(0, at);
  return keys;
}

std::optional<RawTerminal> RawTerminal::Enter() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return std::nullopt;
  if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return std::nullopt;
  struct termios raw = saved_settings;
  // Keys as they are typed, not echoed; Ctrl-C still signals, so the interrupt catch sees it.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // Ctrl-Z would stop the player with the terminal still in its mode: it does nothing here.
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return std::nullopt;
  files::InterruptCatch::SetLastStep(&RestoreTerminal);
  [[maybe_unused]] const ssize_t written =
      write(STDOUT_FILENO, kHideCursor, sizeof kHideCursor - 1);
  RawTerminal terminal;
  terminal.active_ = true;
  return terminal;
}

RawTerminal::RawTerminal(RawTerminal&& other) noexcept
    : active_(std::exchange(other.active_, false)), pending_(std::move(other.pending_)) {}

RawTerminal::~RawTerminal() {
  if (!active_) return;
  files::InterruptCatch::SetLastStep(nullptr);
  RestoreTerminal();
}

std::vector<KeyPress> RawTerminal::ReadKeys() {
  struct pollfd input {
    STDIN_FILENO, POLLIN, 0
  };
  char buffer[64];
  while (poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) break;
    pending_.append(buffer, static_cast<size_t>(got));
  }
  return DecodeKeys(pending_);
}

int RawTerminal::Width() {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace host
