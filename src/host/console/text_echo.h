#pragma once
// The program's text output on the host's terminal: what the emulated program writes to its text
// screen also goes to a stream, in UTF-8. Text the program places with the cursor on another row
// starts a new line, so that a message after the dialog stands on a line of its own.
#include <cstdio>
#include <string>
#include <string_view>

#include "wiring/hook.h"

namespace machine {
class TextConsole;
}

namespace host {

// The screen's character for each byte of code page 437, in UTF-8 (0 as a blank; 1..31 and 127
// as the glyphs the text screen draws for them).
std::string_view Cp437Glyph(unsigned char byte);

class TextEcho {
 public:
  // The bell reaches `stream` only when it is a terminal.
  explicit TextEcho(FILE* stream);
  TextEcho(FILE* stream, bool keep_bell) : stream_(stream), keep_bell_(keep_bell) {}
  ~TextEcho();
  TextEcho(const TextEcho&) = delete;
  TextEcho& operator=(const TextEcho&) = delete;

  // Echoes everything `console` is given to write from now on.
  void Follow(machine::TextConsole& console);
  // Text written with the cursor at `row`, as the program gave it: carriage returns dropped,
  // line feeds kept.
  void Write(std::string_view text, int row);
  // Ends a line still open, so the shell's prompt starts on its own line.
  void Finish();

 private:
  FILE* stream_;
  bool keep_bell_;
  machine::TextConsole* console_ = nullptr;
  bool line_open_ = false;
  int line_row_ = 0;
  wiring::Subscription text_written_;
};

}  // namespace host
