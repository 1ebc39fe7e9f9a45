#pragma once
// The video BIOS's part of INT 10h that the program uses: mode set (3 and 13h) with the standard
// register tables and default palettes, the cursor shape and the cursor position. It programs
// the VGA through its ports as the ROM does.
#include <cstdint>

#include "machine/vga.h"

namespace machine {

// Loads the registers of mode 3 or 13h and the mode's default palette. Other modes are not
// provided and leave the VGA as it is; returns whether the mode was set.
bool LoadVideoMode(Vga& vga, uint8_t mode, uint64_t now_clocks);
// Fills the graphics planes with zero as the mode set does unless bit 7 of the mode asks not to.
void ClearGraphicsMemory(Vga& vga);
// Function 01h: start and end line as for an 8-line cell; bit 5 of the start hides the cursor.
void SetCursorType(Vga& vga, uint8_t start_line, uint8_t end_line, uint64_t now_clocks);
// Function 02h: the cell (row * 80 + column) under the cursor.
void SetCursorLocation(Vga& vga, uint16_t cell, uint64_t now_clocks);

}  // namespace machine
