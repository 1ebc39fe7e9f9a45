#include "machine/video_bios.h"

#include <array>

namespace machine {

namespace {

struct ModeTable {
  uint8_t misc_output;
  std::array<uint8_t, Vga::kSequencerCount> sequencer;
  std::array<uint8_t, Vga::kCrtcCount> crtc;
  std::array<uint8_t, Vga::kGraphicsCount> graphics;
  std::array<uint8_t, Vga::kAttributeCount> attribute;
};

// The IBM VGA BIOS parameter tables (IBM VGA Technical Reference, video parameter table).
constexpr ModeTable kMode3 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00}};

constexpr ModeTable kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x0E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00}};

using Rgb = std::array<uint8_t, 3>;

// The EGA's 64 colours: bits 0-2 give two thirds of blue, green, red, bits 3-5 one third.
Rgb EgaColour(int index) {
  auto component = [index](int strong_bit, int weak_bit) {
    return static_cast<uint8_t>(((index >> strong_bit) & 1) * 0x2A +
                                ((index >> weak_bit) & 1) * 0x15);
  };
  return {component(2, 5), component(1, 4), component(0, 3)};
}

// Mode 13h's default palette: the 16 colours, 16 greys, then 24 hues at three saturations and
// three intensities, then black.
Rgb DefaultColour256(int index) {
  static constexpr std::array<uint8_t, 16> kEgaOfColour = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                           0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                           0x3C, 0x3D, 0x3E, 0x3F};
  static constexpr std::array<uint8_t, 16> kGreys = {0,  5,  8,  11, 14, 17, 20, 24,
                                                     28, 32, 36, 40, 45, 50, 56, 63};
  // Per block: the bright and the dim level of the components.
  static constexpr std::array<std::array<uint8_t, 2>, 9> kLevels = {
      {{63, 0}, {63, 31}, {63, 45}, {28, 0}, {28, 14}, {28, 20}, {16, 0}, {16, 8}, {16, 11}}};
  if (index < 16) return EgaColour(kEgaOfColour[index]);
  if (index < 32) return {kGreys[index - 16], kGreys[index - 16], kGreys[index - 16]};
  if (index >= 248) return {0, 0, 0};
  const int block = (index - 32) / 24;
  const int hue = (index - 32) % 24;
  const int high = kLevels[block][0];
  const int low = kLevels[block][1];
  auto ramp = [&](int step) { return static_cast<uint8_t>(low + (high - low) * step / 4); };
  // Around the wheel from blue: red rises, blue falls, green rises, red falls, blue rises, green
  // falls, four steps each.
  const int phase = hue / 4;
  const int step = hue % 4;
  const auto hi = static_cast<uint8_t>(high);
  const auto lo = static_cast<uint8_t>(low);
  switch (phase) {
    case 0:
      return {ramp(step), lo, hi};
    case 1:
      return {hi, lo, ramp(4 - step)};
    case 2:
      return {hi, ramp(step), lo};
    case 3:
      return {ramp(4 - step), hi, lo};
    case 4:
      return {lo, hi, ramp(step)};
    default:
      return {lo, ramp(4 - step), hi};
  }
}

void WriteIndexed(Vga& vga, uint16_t index_port, uint8_t index, uint8_t value, uint64_t now) {
  vga.WritePort(index_port, index, now);
  vga.WritePort(static_cast<uint16_t>(index_port + 1), value, now);
}

void LoadTable(Vga& vga, const ModeTable& table, uint64_t now) {
  WriteIndexed(vga, 0x3C4, 0x00, 0x01, now);  // synchronous reset while the clock changes
  vga.WritePort(0x3C2, table.misc_output, now);
  for (uint8_t i = 1; i < Vga::kSequencerCount; ++i)
    WriteIndexed(vga, 0x3C4, i, table.sequencer[i], now);
  WriteIndexed(vga, 0x3C4, 0x00, table.sequencer[0], now);
  WriteIndexed(vga, kVgaCrtcIndexPort, 0x11, 0x00, now);  // lift the write protection first
  for (uint8_t i = 0; i < Vga::kCrtcCount; ++i)
    WriteIndexed(vga, kVgaCrtcIndexPort, i, table.crtc[i], now);
  for (uint8_t i = 0; i < Vga::kGraphicsCount; ++i)
    WriteIndexed(vga, 0x3CE, i, table.graphics[i], now);
  vga.ReadPort(kVgaInputStatus1Port, now);  // the attribute flip-flop to its index state
  for (uint8_t i = 0; i < Vga::kAttributeCount; ++i) {
    vga.WritePort(0x3C0, i, now);
    vga.WritePort(0x3C0, table.attribute[i], now);
  }
  vga.WritePort(0x3C0, 0x20, now);  // palette address source: the screen shows again
}

void LoadPalette(Vga& vga, int count, Rgb (*colour)(int), uint64_t now) {
  vga.WritePort(0x3C6, 0xFF, now);
  vga.WritePort(0x3C8, 0x00, now);
  for (int i = 0; i < count; ++i) {
    for (uint8_t component : colour(i))
      vga.WritePort(0x3C9, component, now);
  }
}

}  // namespace

bool LoadVideoMode(Vga& vga, uint8_t mode, uint64_t now_clocks) {
  if (mode == 0x03) {
    LoadTable(vga, kMode3, now_clocks);
    LoadPalette(vga, 64, &EgaColour, now_clocks);
    return true;
  }
  if (mode == 0x13) {
    LoadTable(vga, kMode13, now_clocks);
    LoadPalette(vga, 256, &DefaultColour256, now_clocks);
    return true;
  }
  return false;
}

void ClearGraphicsMemory(Vga& vga) {
  // With all four planes enabled every address of every plane is reached in each mode.
  const uint8_t map_mask = vga.Sequencer(0x02);
  const uint8_t memory_mode = vga.Sequencer(0x04);
  WriteIndexed(vga, 0x3C4, 0x02, 0x0F, 0);
  WriteIndexed(vga, 0x3C4, 0x04, static_cast<uint8_t>((memory_mode & ~0x08) | 0x04), 0);
  for (uint32_t offset = 0; offset < kVgaPlaneBytes; ++offset)
    vga.WriteMemory(static_cast<uint16_t>(offset), 0);
  WriteIndexed(vga, 0x3C4, 0x04, memory_mode, 0);
  WriteIndexed(vga, 0x3C4, 0x02, map_mask, 0);
}

void SetCursorType(Vga& vga, uint8_t start_line, uint8_t end_line, uint64_t now_clocks) {
  // Cursor emulation: lines given for an 8-line cell move to the foot of the 16-line cell.
  auto emulate = [](uint8_t line) {
    return static_cast<uint8_t>(line >= 4 && line <= 7 ? line + 7 : line);
  };
  uint8_t start = start_line;
  uint8_t end = end_line;
  if (!(start_line & 0x20) && start_line <= 7 && end_line <= 7) {
    start = emulate(start_line);
    end = emulate(end_line);
  }
  WriteIndexed(vga, kVgaCrtcIndexPort, 0x0A, start, now_clocks);
  WriteIndexed(vga, kVgaCrtcIndexPort, 0x0B, end, now_clocks);
}

void SetCursorLocation(Vga& vga, uint16_t cell, uint64_t now_clocks) {
  WriteIndexed(vga, kVgaCrtcIndexPort, 0x0E, static_cast<uint8_t>(cell >> 8), now_clocks);
  WriteIndexed(vga, kVgaCrtcIndexPort, 0x0F, static_cast<uint8_t>(cell), now_clocks);
}

}  // namespace machine
