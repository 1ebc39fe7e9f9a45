#pragma once
// IBM VGA: four 64 KiB planes behind the sequencer and the graphics controller, the CRT
// controller that scans them out and times the retrace, the attribute controller and the 6-bit
// DAC. The picture is computed from the registers; the timing is a function of the virtual clock.
#include <array>
#include <cstdint>
#include <functional>

#include "machine/display_frame.h"

namespace machine {

inline constexpr uint32_t kVgaPlaneBytes = 0x10000;
// Text memory at B8000h-BFFFFh as the board maps it in colour text modes.
inline constexpr uint32_t kVgaTextWindowBytes = 0x8000;

// Ports: attribute 3C0h/3C1h, misc 3C2h (write) / 3CCh (read), sequencer 3C4h/3C5h, DAC
// 3C6h-3C9h, graphics 3CEh/3CFh, CRTC 3D4h/3D5h, input status 1 3DAh.
inline constexpr uint16_t kVgaFirstPort = 0x3C0;
inline constexpr uint16_t kVgaLastPort = 0x3CF;
inline constexpr uint16_t kVgaCrtcIndexPort = 0x3D4;
inline constexpr uint16_t kVgaCrtcDataPort = 0x3D5;
inline constexpr uint16_t kVgaInputStatus1Port = 0x3DA;

// Input status 1 bits.
inline constexpr uint8_t kVgaDisplayDisabled = 0x01;
inline constexpr uint8_t kVgaVerticalRetrace = 0x08;

class Vga {
 public:
  static constexpr int kSequencerCount = 5;
  static constexpr int kGraphicsCount = 9;
  static constexpr int kCrtcCount = 25;
  static constexpr int kAttributeCount = 21;

  // Text modes show the character cells at `text_memory` (B8000h), which the board keeps.
  explicit Vga(const uint8_t* text_memory) : text_memory_(text_memory) {}

  void WritePort(uint16_t port, uint8_t value, uint64_t now_clocks);
  uint8_t ReadPort(uint16_t port, uint64_t now_clocks);
  // CPU access to the graphics window; `offset` counts from the window's start (A0000h).
  void WriteMemory(uint16_t offset, uint8_t value);
  uint8_t ReadMemory(uint16_t offset);
  // Whether the graphics controller maps the window at A0000h (it does not in text modes).
  bool MapsSegmentA000() const;

  // --- Timing ---
  uint8_t InputStatus1(uint64_t now_clocks) const;
  // The first clock after `now_clocks` at which input status 1 reads differently, or kNever.
  uint64_t NextStatusChangeAfter(uint64_t now_clocks) const;
  // The first clock after `now_clocks` at which a vertical retrace begins, or kNever.
  uint64_t NextRetraceStartAfter(uint64_t now_clocks) const;
  // Called when a register write moves the retrace (the board reschedules its edge).
  std::function<void(uint64_t now_clocks)> timing_changed;
  // Frames per second times 1000, from the clock select and the CRTC totals.
  uint32_t RefreshMillihertz() const;

  // --- Picture ---
  void Capture(DisplayFrame& out, uint64_t now_clocks) const;

  // --- State, for the BIOS and for tests ---
  uint8_t Sequencer(int index) const { return sequencer_[index]; }
  uint8_t Graphics(int index) const { return graphics_[index]; }
  uint8_t Crtc(int index) const { return crtc_[index]; }
  uint8_t Attribute(int index) const { return attribute_[index]; }
  uint8_t MiscOutput() const { return misc_output_; }
  uint8_t PixelMask() const { return pixel_mask_; }
  std::array<uint8_t, 3> DacEntry(int index) const;
  uint8_t Plane(int plane, uint16_t offset) const { return planes_[plane][offset]; }

 private:
  struct Timing {
    uint32_t dot_clock_hz = 0;
    uint32_t dots_per_char = 8;
    uint32_t chars_per_line = 0;   // horizontal total
    uint32_t display_chars = 0;    // horizontal display end + 1
    uint32_t lines_per_frame = 0;  // vertical total
    uint32_t display_lines = 0;    // vertical display end + 1
    uint32_t retrace_start_line = 0;
    uint32_t retrace_end_line = 0;  // first line after the retrace
    uint64_t DotsPerLine() const { return uint64_t{chars_per_line} * dots_per_char; }
    uint64_t DotsPerFrame() const { return DotsPerLine() * lines_per_frame; }
  };

  void WriteAttribute(uint8_t value);
  void WriteSequencer(uint8_t value, uint64_t now_clocks);
  void WriteCrtc(uint8_t value, uint64_t now_clocks);
  void WriteDacData(uint8_t value);
  uint8_t ReadDacData();
  void WritePlanes(uint16_t address, uint8_t plane_mask, uint8_t value);
  uint8_t ApplyLogicalOperation(int plane, uint8_t value) const;

  Timing DecodeTiming() const;
  void RestartFrame(uint64_t now_clocks);
  uint64_t DotsAt(const Timing& timing, uint64_t now_clocks) const;
  uint64_t ClocksAtDot(const Timing& timing, uint64_t dot) const;
  uint8_t StatusAtFrameDot(const Timing& timing, uint64_t frame_dot) const;
  uint64_t NextBoundary(const Timing& timing, uint64_t frame_dot) const;

  void CaptureText(const Timing& timing, DisplayFrame& out, uint64_t now_clocks) const;
  void CaptureGraphics(const Timing& timing, DisplayFrame& out) const;
  uint16_t ScanAddress(uint16_t counter) const;
  uint8_t AttributeToDac(uint8_t colour) const;
  uint16_t StartAddress() const;
  uint16_t LineCompare() const;

  const uint8_t* text_memory_;
  std::array<std::array<uint8_t, kVgaPlaneBytes>, 4> planes_{};
  std::array<uint8_t, 4> latches_{};

  // Power-on state is all zero; the BIOS loads a mode before anything is shown.
  std::array<uint8_t, kSequencerCount> sequencer_{};
  std::array<uint8_t, kGraphicsCount> graphics_{};
  std::array<uint8_t, kCrtcCount> crtc_{};
  std::array<uint8_t, kAttributeCount> attribute_{};
  uint8_t misc_output_ = 0;
  uint8_t sequencer_index_ = 0;
  uint8_t graphics_index_ = 0;
  uint8_t crtc_index_ = 0;
  uint8_t attribute_index_ = 0;
  bool attribute_expects_index_ = true;

  std::array<uint8_t, 256 * 3> dac_{};
  uint8_t pixel_mask_ = 0xFF;
  uint8_t dac_write_index_ = 0;
  uint8_t dac_read_index_ = 0;
  uint8_t dac_component_ = 0;
  std::array<uint8_t, 3> dac_pending_{};
  bool dac_last_was_read_ = false;

  // The clock at which the current frame's line 0 began.
  uint64_t frame_origin_clocks_ = 0;
};

}  // namespace machine
