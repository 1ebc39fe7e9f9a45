#pragma once
// The terminal in the player's mode while it lives: keys one by one without echo, the cursor
// hidden. The terminal's own settings come back when it goes, and on a signal that ends the
// process at once (through the interrupt catch's last step).
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

namespace host {

enum class Key {
  kNone,
  kLeft,
  kRight,
  kUp,
  kDown,
  kChar,  // a plain character: see KeyPress::character
};

struct KeyPress {
  Key key = Key::kNone;
  char character = 0;
};

// The keys in `bytes` (as a terminal sends them), arrow keys from their escape sequences. An
// escape sequence cut short at the end stays in `bytes` for the next read.
std::vector<KeyPress> DecodeKeys(std::string& bytes);

class RawTerminal {
 public:
  // Nothing when standard input or output is not a terminal.
  static std::optional<RawTerminal> Enter();
  RawTerminal(RawTerminal&& other) noexcept;
  RawTerminal& operator=(RawTerminal&&) = delete;
  ~RawTerminal();

  // The keys typed since the last call; never waits.
  std::vector<KeyPress> ReadKeys();
  // Columns of the terminal now (80 when it does not say).
  static int Width();

 private:
  RawTerminal() = default;
  bool active_ = false;
  std::string pending_;
};

}  // namespace host
