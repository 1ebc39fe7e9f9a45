#pragma once
// The text screen of mode 3 as the runtime's console library drives it: characters and
// attributes written straight into video memory at B800h, a cursor, scrolling, and control
// characters handled as the teletype does.
#include <cstdint>
#include <functional>
#include <string_view>

#include "wiring/hook.h"

namespace machine {

class TextConsole {
 public:
  explicit TextConsole(uint8_t* text_memory) : memory_(text_memory) {}

  // Raised with everything written, before it is drawn: the cursor is where the text starts.
  wiring::Hook<std::string_view> text_written;
  // The BIOS cursor follows the console: called with the cell (row * 80 + column) it moved to.
  std::function<void(uint16_t cell)> cursor_moved;

  void Clear();
  void Write(std::string_view text);
  void GotoXY(int column, int row);  // 1-based, as the console library counts
  int column() const { return column_ + 1; }
  int row() const { return row_ + 1; }
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }
  uint8_t attribute() const { return attribute_; }
  uint8_t CharacterAt(int column, int row) const;  // 1-based
  uint8_t AttributeAt(int column, int row) const;

 private:
  void Put(char c);
  void NewLine();
  void ScrollUp();
  void ReportCursor() const;

  uint8_t* memory_;
  int column_ = 0;
  int row_ = 0;
  uint8_t attribute_ = 0x07;
};

}  // namespace machine
