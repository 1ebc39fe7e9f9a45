#include "machine/text_console.h"

#include <cstring>

#include "machine/constants.h"

namespace machine {

namespace {
constexpr int kCellBytes = 2;
constexpr int kRowBytes = kTextColumns * kCellBytes;
}  // namespace

void TextConsole::Clear() {
  for (int cell = 0; cell < kTextColumns * kTextRows; ++cell) {
    memory_[cell * kCellBytes] = ' ';
    memory_[cell * kCellBytes + 1] = attribute_;
  }
  column_ = 0;
  row_ = 0;
  ReportCursor();
}

void TextConsole::ReportCursor() const {
  if (cursor_moved) cursor_moved(static_cast<uint16_t>(row_ * kTextColumns + column_));
}

void TextConsole::GotoXY(int column, int row) {
  if (column < 1 || column > kTextColumns || row < 1 || row > kTextRows) return;
  column_ = column - 1;
  row_ = row - 1;
  ReportCursor();
}

uint8_t TextConsole::CharacterAt(int column, int row) const {
  return memory_[((row - 1) * kTextColumns + (column - 1)) * kCellBytes];
}

uint8_t TextConsole::AttributeAt(int column, int row) const {
  return memory_[((row - 1) * kTextColumns + (column - 1)) * kCellBytes + 1];
}

void TextConsole::Write(std::string_view text) {
  text_written.Raise(text);
  for (char c : text)
    Put(c);
  ReportCursor();
}

void TextConsole::Put(char c) {
  switch (c) {
    case '\a':  // the bell sounds; nothing is drawn
      return;
    case '\r':
      column_ = 0;
      return;
    case '\n':
      NewLine();
      return;
    case '\b':
      if (column_ > 0) --column_;
      return;
    default:
      break;
  }
  uint8_t* cell = memory_ + row_ * kRowBytes + column_ * kCellBytes;
  cell[0] = static_cast<uint8_t>(c);
  cell[1] = attribute_;
  if (++column_ == kTextColumns) {
    column_ = 0;
    NewLine();
  }
}

void TextConsole::NewLine() {
  if (row_ + 1 < kTextRows) {
    ++row_;
  } else {
    ScrollUp();
  }
}

void TextConsole::ScrollUp() {
  std::memmove(memory_, memory_ + kRowBytes, kRowBytes * (kTextRows - 1));
  uint8_t* last = memory_ + kRowBytes * (kTextRows - 1);
  for (int column = 0; column < kTextColumns; ++column) {
    last[column * kCellBytes] = ' ';
    last[column * kCellBytes + 1] = attribute_;
  }
}

}  // namespace machine
