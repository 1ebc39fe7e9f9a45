/*
 * Echoes what the emulated program writes to its text screen onto a host stream, as UTF-8, through
 * a code page 437 table. Follow subscribes to the console so that each write arrives with the
 * cursor's row. Write remembers whether a line is open and which row it began on, and breaks the
 * line when text arrives on another row. Finish closes an open line; the destructor drops the
 * subscription before finishing, so no write can come after it.
 */
#include "host/console/text_echo.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "machine/text_console.h"

namespace host {

namespace {

// Line feeds move the tracked row down no further than this.
constexpr int kLastRow = 25;

constexpr std::array<std::string_view, 256> kCp437 = {
    " ", "☺", "☻",  "♥",      "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼", "►",  "◄",
    "↕", "‼", "¶",  "§",      "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", " ", "!", "\"", "#",
    "$", "%", "&",  "'",      "(", ")", "*", "+", ",", "-", ".", "/", "0", "1", "2", "3", "4",  "5",
    "6", "7", "8",  "9",      ":", ";", "<", "=", ">", "?", "@", "A", "B", "C", "D", "E", "F",  "G",
    "H", "I", "J",  "K",      "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",  "Y",
    "Z", "[", "\\", "]",      "^", "_", "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j",  "k",
    "l", "m", "n",  "o",      "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}",
    "~", "⌂", "Ç",  "ü",      "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä",  "Å",
    "É", "æ", "Æ",  "ô",      "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á",  "í",
    "ó", "ú", "ñ",  "Ñ",      "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓",  "│",
    "┤", "╡", "╢",  "╖",      "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─",  "┼",
    "╞", "╟", "╚",  "╔",      "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓",  "╫",
    "╪", "┘", "┌",  "█",      "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ",  "Θ",
    "Ω", "δ", "∞",  "φ",      "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·",  "√",
    "ⁿ", "²", "■",  "\u00A0",
};

}  // namespace

// Every byte has an entry, so any value indexes the 256-entry table.
std::string_view Cp437Glyph(unsigned char byte) {
  return kCp437[byte];
}

// The bell is kept only when the stream is a terminal.
TextEcho::TextEcho(FILE* stream) : TextEcho(stream, isatty(fileno(stream)) != 0) {}

TextEcho::~TextEcho() {
  // Unsubscribing first means no console write reaches Write once Finish has run.
  text_written_.Reset();
  Finish();
}

void TextEcho::Follow(machine::TextConsole& console) {
  console_ = &console;
  text_written_ = console.text_written.Subscribe(
      [this](std::string_view text) { Write(text, console_->row()); });
}

void TextEcho::Write(std::string_view text, int row) {
  if (text.empty()) return;
  // A line opened on row 3 that gets more text at row 5 is ended first, so the new text starts its
  // own line.
  if (line_open_ && row != line_row_) {
    std::fputc('\n', stream_);
    line_open_ = false;
  }
  std::string utf8;
  for (char c : text) {
    switch (c) {
      // A carriage return is dropped; the next text's row decides whether a new line begins.
      case '\r':
        break;
      case '\n':
        utf8 += '\n';
        line_open_ = false;
        row = std::min(row + 1, kLastRow);
        break;
      case '\a':
        if (keep_bell_) utf8 += '\a';
        break;
      default:
        utf8 += Cp437Glyph(static_cast<unsigned char>(c));
        // The line's row is the one its first visible character was written on.
        if (!line_open_) line_row_ = row;
        line_open_ = true;
        break;
    }
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stream_);
  // Each write is flushed so the echo keeps pace with the running program.
  std::fflush(stream_);
}

void TextEcho::Finish() {
  if (!line_open_) return;
  std::fputc('\n', stream_);
  std::fflush(stream_);
  line_open_ = false;
}

}  // namespace host
