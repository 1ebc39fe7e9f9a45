// The CRT controller's side of the VGA: frame timing on the virtual clock and the displayed
// picture, both computed from the registers as they stand.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include "machine/constants.h"
#include "machine/event_queue.h"
#include "machine/vga.h"
#include "machine/vga_font.h"

namespace machine {

namespace {
// Dot clocks of the clock select (misc output bits 2-3): IBM VGA Technical Reference.
constexpr uint32_t kDotClock25Hz = 25175000;
constexpr uint32_t kDotClock28Hz = 28322000;

constexpr int kSequencerClocking = 0x01;
constexpr int kGraphicsMode = 0x05;
constexpr int kGraphicsMisc = 0x06;
constexpr int kAttributeModeControl = 0x10;
constexpr int kAttributeOverscan = 0x11;
constexpr int kAttributePlaneEnable = 0x12;
constexpr int kAttributeColourSelect = 0x14;
constexpr uint8_t kPaletteAddressSource = 0x20;

// For each byte of a plane, its eight bits as the lowest bits of eight bytes: byte i holds the
// bit of pixel i (the leftmost pixel is bit 7).
constexpr std::array<uint64_t, 256> SpreadBits() {
  std::array<uint64_t, 256> table{};
  for (uint32_t value = 0; value < 256; ++value) {
    for (int pixel = 0; pixel < 8; ++pixel)
      table[value] |= uint64_t{(value >> (7 - pixel)) & 1u} << (8 * pixel);
  }
  return table;
}
constexpr std::array<uint64_t, 256> kSpreadBits = SpreadBits();

// The cursor blinks every 8 frames, blinking characters every 16.
constexpr uint64_t kCursorBlinkFrames = 8;
constexpr uint64_t kCharacterBlinkFrames = 16;

// For each glyph byte, eight bytes that are FFh where a dot is lit, leftmost dot first in memory.
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t kEveryByte = 0x0101010101010101;
constexpr std::array<uint64_t, 256> MakeDotMasks() {
  std::array<uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int dot = 0; dot < 8; ++dot) {
      if ((bits >> (7 - dot)) & 1) masks[bits] |= uint64_t{0xFF} << (8 * dot);
    }
  }
  return masks;
}
constexpr std::array<uint64_t, 256> kDotMasks = MakeDotMasks();

uint8_t Scale6To8(uint8_t component) {
  return static_cast<uint8_t>((component << 2) | (component >> 4));
}
}  // namespace

Vga::Timing Vga::DecodeTiming() const {
  Timing t;
  const uint8_t clock_select = (misc_output_ >> 2) & 0x03;
  t.dot_clock_hz = clock_select == 1 ? kDotClock28Hz : kDotClock25Hz;
  if (sequencer_[kSequencerClocking] & 0x08) t.dot_clock_hz /= 2;
  t.dots_per_char = (sequencer_[kSequencerClocking] & 0x01) ? 8 : 9;
  t.chars_per_line = crtc_[0x00] + 5u;
  t.display_chars = std::min<uint32_t>(crtc_[0x01] + 1u, t.chars_per_line);
  const uint8_t overflow = crtc_[0x07];
  t.lines_per_frame = (crtc_[0x06] | ((overflow & 0x01) << 8) | (((overflow >> 5) & 1) << 9)) + 2u;
  const uint32_t display_end =
      crtc_[0x12] | (((overflow >> 1) & 1) << 8) | (((overflow >> 6) & 1) << 9);
  t.display_lines = std::min<uint32_t>(display_end + 1, t.lines_per_frame);
  const uint32_t retrace_start =
      crtc_[0x10] | (((overflow >> 2) & 1) << 8) | (((overflow >> 7) & 1) << 9);
  // The retrace ends on the next line whose low four bits match the end register.
  uint32_t width = (crtc_[0x11] - retrace_start) & 0x0F;
  if (width == 0) width = 16;
  t.retrace_start_line = std::min(retrace_start, t.lines_per_frame);
  t.retrace_end_line = std::min(retrace_start + width, t.lines_per_frame);
  return t;
}

void Vga::RestartFrame(uint64_t now_clocks) {
  frame_origin_clocks_ = now_clocks;
  if (timing_changed) timing_changed(now_clocks);
}

uint64_t Vga::DotsAt(const Timing& timing, uint64_t now_clocks) const {
  // 128 bits: hours of clocks times a 28 MHz dot clock do not fit in 64.
  const unsigned __int128 elapsed = now_clocks - frame_origin_clocks_;
  return static_cast<uint64_t>(elapsed * timing.dot_clock_hz / kPitClockHz);
}

uint64_t Vga::ClocksAtDot(const Timing& timing, uint64_t dot) const {
  // The first clock at which at least `dot` dots have gone by.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(dot) * kPitClockHz;
  const auto clocks =
      static_cast<uint64_t>((scaled + timing.dot_clock_hz - 1) / timing.dot_clock_hz);
  return frame_origin_clocks_ + clocks;
}

uint8_t Vga::StatusAtFrameDot(const Timing& timing, uint64_t frame_dot) const {
  const uint64_t line = frame_dot / timing.DotsPerLine();
  const uint64_t character = (frame_dot % timing.DotsPerLine()) / timing.dots_per_char;
  uint8_t status = 0;
  if (line >= timing.display_lines || character >= timing.display_chars) {
    status |= kVgaDisplayDisabled;
  }
  if (line >= timing.retrace_start_line && line < timing.retrace_end_line) {
    status |= kVgaVerticalRetrace;
  }
  return status;
}

uint8_t Vga::InputStatus1(uint64_t now_clocks) const {
  const Timing timing = DecodeTiming();
  return StatusAtFrameDot(timing, DotsAt(timing, now_clocks) % timing.DotsPerFrame());
}

uint64_t Vga::NextBoundary(const Timing& timing, uint64_t frame_dot) const {
  const uint64_t dots_per_line = timing.DotsPerLine();
  const uint64_t line = frame_dot / dots_per_line;
  if (line < timing.display_lines) {
    const uint64_t display_end_dot =
        line * dots_per_line + timing.display_chars * timing.dots_per_char;
    if (frame_dot < display_end_dot && timing.display_chars < timing.chars_per_line) {
      return display_end_dot;
    }
    return (line + 1) * dots_per_line;
  }
  // Below the display only the retrace edges and the frame's end change anything.
  uint64_t next_line = timing.lines_per_frame;
  for (uint64_t edge : {uint64_t{timing.retrace_start_line}, uint64_t{timing.retrace_end_line}}) {
    if (edge > line && edge < next_line) next_line = edge;
  }
  return next_line * dots_per_line;
}

uint64_t Vga::NextStatusChangeAfter(uint64_t now_clocks) const {
  const Timing timing = DecodeTiming();
  const uint64_t dots_per_frame = timing.DotsPerFrame();
  const uint64_t dots = DotsAt(timing, now_clocks);
  uint64_t frame_base = dots - dots % dots_per_frame;
  uint64_t frame_dot = dots % dots_per_frame;
  const uint8_t status = StatusAtFrameDot(timing, frame_dot);
  // Two frames of boundaries are enough: a status that has not changed by then never will.
  const uint64_t limit = 4 * uint64_t{timing.lines_per_frame} + 8;
  for (uint64_t step = 0; step < limit; ++step) {
    frame_dot = NextBoundary(timing, frame_dot);
    if (frame_dot >= dots_per_frame) {
      frame_base += dots_per_frame;
      frame_dot = 0;
    }
    if (StatusAtFrameDot(timing, frame_dot) != status) {
      return ClocksAtDot(timing, frame_base + frame_dot);
    }
  }
  return kNever;
}

uint64_t Vga::NextRetraceStartAfter(uint64_t now_clocks) const {
  const Timing timing = DecodeTiming();
  if (timing.retrace_start_line >= timing.lines_per_frame) return kNever;
  const uint64_t dots_per_frame = timing.DotsPerFrame();
  const uint64_t dots = DotsAt(timing, now_clocks);
  uint64_t target = dots - dots % dots_per_frame + timing.retrace_start_line * timing.DotsPerLine();
  if (target <= dots) target += dots_per_frame;
  return ClocksAtDot(timing, target);
}

uint32_t Vga::RefreshMillihertz() const {
  const Timing timing = DecodeTiming();
  return static_cast<uint32_t>(uint64_t{timing.dot_clock_hz} * 1000 / timing.DotsPerFrame());
}

uint16_t Vga::StartAddress() const {
  return static_cast<uint16_t>((crtc_[0x0C] << 8) | crtc_[0x0D]);
}

uint16_t Vga::LineCompare() const {
  return static_cast<uint16_t>(crtc_[0x18] | (((crtc_[0x07] >> 4) & 1) << 8) |
                               (((crtc_[0x09] >> 6) & 1) << 9));
}

uint16_t Vga::ScanAddress(uint16_t counter) const {
  if (crtc_[0x14] & 0x40) {
    // Doubleword mode: shifted left by two, bits 13 and 12 come round to bits 1 and 0.
    return static_cast<uint16_t>((counter << 2) | ((counter >> 12) & 0x03));
  }
  if (!(crtc_[0x17] & 0x40)) {
    // Word mode: shifted left by one, bit 15 or bit 13 comes round to bit 0.
    const int wrap_bit = (crtc_[0x17] & 0x20) ? 15 : 13;
    return static_cast<uint16_t>((counter << 1) | ((counter >> wrap_bit) & 1));
  }
  return counter;
}

uint8_t Vga::AttributeToDac(uint8_t colour) const {
  colour &= attribute_[kAttributePlaneEnable] & 0x0F;
  uint8_t index = attribute_[colour] & 0x3F;
  const uint8_t colour_select = attribute_[kAttributeColourSelect];
  if (attribute_[kAttributeModeControl] & 0x80) {
    index = static_cast<uint8_t>((index & 0x0F) | ((colour_select & 0x03) << 4));
  }
  index = static_cast<uint8_t>(index | ((colour_select & 0x0C) << 4));
  return index & pixel_mask_;
}

void Vga::Capture(DisplayFrame& out, uint64_t now_clocks) const {
  for (size_t i = 0; i < dac_.size(); ++i)
    out.palette_rgb[i] = Scale6To8(dac_[i]);
  const Timing timing = DecodeTiming();
  if (graphics_[kGraphicsMisc] & 0x01) {
    CaptureGraphics(timing, out);
  } else {
    CaptureText(timing, out, now_clocks);
  }
  if (!(attribute_index_ & kPaletteAddressSource)) {
    // While the attribute palette is open to the CPU the screen shows the overscan colour.
    std::fill(out.pixels.begin(), out.pixels.end(), attribute_[kAttributeOverscan] & pixel_mask_);
  }
}

void Vga::CaptureGraphics(const Timing& timing, DisplayFrame& out) const {
  const bool colours_256 = (graphics_[kGraphicsMode] & 0x40) != 0;
  const uint32_t scans_per_row = ((crtc_[0x09] & 0x1F) + 1u) * ((crtc_[0x09] & 0x80) ? 2u : 1u);
  const uint32_t pixels_per_char = colours_256 ? 4 : 8;
  out.width_px = static_cast<int>(timing.display_chars * pixels_per_char);
  out.height_px = static_cast<int>(timing.display_lines / scans_per_row);
  // Every pixel is written below.
  out.pixels.resize(static_cast<size_t>(out.width_px) * out.height_px);
  // The colour path is the same for every pixel of a picture: looked up once per value.
  std::array<uint8_t, 256> dac_index{};
  if (colours_256) {
    for (uint32_t value = 0; value < 256; ++value) {
      dac_index[value] = static_cast<uint8_t>(
          (((attribute_[value >> 4] & 0x0F) << 4) | (attribute_[value & 0x0F] & 0x0F)) &
          pixel_mask_);
    }
  } else {
    for (uint8_t colour = 0; colour < 16; ++colour)
      dac_index[colour] = AttributeToDac(colour);
  }
  const uint16_t row_stride = static_cast<uint16_t>(crtc_[0x13] * 2);
  const uint32_t line_compare = LineCompare();
  uint8_t* pixel = out.pixels.data();
  for (int row = 0; row < out.height_px; ++row) {
    // Below the line compare the picture starts again from address 0 (split screen).
    const uint32_t scanline = row * scans_per_row;
    uint16_t counter = static_cast<uint16_t>(StartAddress() + row * row_stride);
    if (scanline > line_compare) {
      counter = static_cast<uint16_t>((scanline - line_compare - 1) / scans_per_row * row_stride);
    }
    for (uint32_t column = 0; column < timing.display_chars; ++column) {
      const uint16_t address = ScanAddress(static_cast<uint16_t>(counter + column));
      if (colours_256) {
        for (int plane = 0; plane < 4; ++plane)
          *pixel++ = dac_index[planes_[plane][address]];
      } else {
        // Eight 4-bit colours side by side, plane n giving bit n of each.
        const uint64_t colours =
            kSpreadBits[planes_[0][address]] | (kSpreadBits[planes_[1][address]] << 1) |
            (kSpreadBits[planes_[2][address]] << 2) | (kSpreadBits[planes_[3][address]] << 3);
        for (int i = 0; i < 8; ++i)
          *pixel++ = dac_index[(colours >> (8 * i)) & 0x0F];
      }
    }
  }
}

void Vga::CaptureText(const Timing& timing, DisplayFrame& out, uint64_t now_clocks) const {
  const uint32_t dots = timing.dots_per_char;
  const uint32_t char_height = (crtc_[0x09] & 0x1F) + 1u;
  const uint32_t scan_repeat = (crtc_[0x09] & 0x80) ? 2 : 1;
  out.width_px = static_cast<int>(timing.display_chars * dots);
  out.height_px = static_cast<int>(timing.display_lines);
  out.pixels.assign(static_cast<size_t>(out.width_px) * out.height_px, 0);

  const uint64_t frame = DotsAt(timing, now_clocks) / timing.DotsPerFrame();
  const bool cursor_phase = (frame / kCursorBlinkFrames) % 2 == 0;
  const bool character_phase = (frame / kCharacterBlinkFrames) % 2 == 0;
  const bool blink_enabled = (attribute_[kAttributeModeControl] & 0x08) != 0;
  const bool line_graphics = (attribute_[kAttributeModeControl] & 0x04) != 0;
  const bool cursor_enabled = !(crtc_[0x0A] & 0x20);
  const uint32_t cursor_start = crtc_[0x0A] & 0x1F;
  const uint32_t cursor_end = crtc_[0x0B] & 0x1F;
  const uint16_t cursor_location = static_cast<uint16_t>((crtc_[0x0E] << 8) | crtc_[0x0F]);
  const uint16_t row_stride = static_cast<uint16_t>(crtc_[0x13] * 2);

  // A text row's cells look the same on each of its scanlines: decode them once per row.
  struct CellLook {
    uint8_t character = 0;
    uint8_t fg = 0;
    uint8_t bg = 0;
    bool ninth_repeats = false;  // the line-drawing characters C0h-DFh fill the ninth dot
    bool has_cursor = false;
  };
  std::array<CellLook, 256> cells{};
  uint32_t decoded_row = UINT32_MAX;

  uint8_t* pixel = out.pixels.data();
  for (int y = 0; y < out.height_px; ++y) {
    const uint32_t scanline = y / scan_repeat;
    const uint32_t text_row = scanline / char_height;
    const uint32_t glyph_line = scanline % char_height;
    if (text_row != decoded_row) {
      decoded_row = text_row;
      const uint16_t row_counter = static_cast<uint16_t>(StartAddress() + text_row * row_stride);
      for (uint32_t column = 0; column < timing.display_chars; ++column) {
        const uint16_t counter = static_cast<uint16_t>(row_counter + column);
        // Each cell is a character byte and an attribute byte; the window is 32 KiB.
        const uint32_t cell = (uint32_t{counter} * 2) % kVgaTextWindowBytes;
        const uint8_t character = text_memory_[cell];
        const uint8_t attribute = text_memory_[cell + 1];
        uint8_t foreground = attribute & 0x0F;
        uint8_t background = attribute >> 4;
        if (blink_enabled) {
          background &= 0x07;
          if ((attribute & 0x80) && !character_phase) foreground = background;
        }
        cells[column] = {character, AttributeToDac(foreground), AttributeToDac(background),
                         line_graphics && character >= 0xC0 && character <= 0xDF,
                         cursor_enabled && cursor_phase && counter == cursor_location};
      }
    }
    const bool cursor_line = glyph_line >= cursor_start && glyph_line <= cursor_end;
    for (uint32_t column = 0; column < timing.display_chars; ++column) {
      const CellLook& look = cells[column];
      uint8_t bits = glyph_line < 16 ? kVgaFont8x16[look.character * 16 + glyph_line] : 0;
      bool ninth_lit = look.ninth_repeats && (bits & 1);
      if (look.has_cursor && cursor_line) {
        bits = 0xFF;
        ninth_lit = true;
      }
      // Eight dots at once: the lit bytes take the foreground, the others the background.
      const uint64_t lit = kDotMasks[bits];
      const uint64_t fg = look.fg * kEveryByte;
      const uint64_t bg = look.bg * kEveryByte;
      const uint64_t eight_dots = (fg & lit) | (bg & ~lit);
      std::memcpy(pixel, &eight_dots, sizeof eight_dots);
      pixel += 8;
      if (dots == 9) *pixel++ = ninth_lit ? look.fg : look.bg;
    }
  }
}

}  // namespace machine
