#pragma once
// The program's only code that touches the VGA: retrace waits, palette uploads and fades, the
// linear 320x200 and planar 320x240 256-colour modes, and the run-length packed pictures.
#include <array>
#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "vga/palette.h"

namespace vga {

// The 25 CRT controller values of the planar 320x240 mode, registers 00h..18h.
inline constexpr std::array<uint8_t, 25> kPlanarCrtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0xC0, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xC3, 0xFF};

inline constexpr uint16_t kInputStatusPort = 0x3DA;
inline constexpr uint16_t kDacWriteIndexPort = 0x3C8;
inline constexpr uint16_t kDacDataPort = 0x3C9;
inline constexpr uint16_t kSequencerPort = 0x3C4;
inline constexpr uint16_t kMiscOutputPort = 0x3C2;
inline constexpr uint16_t kCrtcIndexPort = 0x3D4;
inline constexpr uint16_t kCrtcDataPort = 0x3D5;

class Display {
 public:
  explicit Display(platform::Platform& platform) : platform_(platform) {}

  // The fades' working palette.
  Palette WorkBuffer{};

  // --- Retrace, palette, modes ---
  // Returns at the start of the next vertical retrace.
  void WaitRetrace();
  // Writes `first` to the DAC's write index, then 3*count bytes of `data` (as far as it holds).
  void SetPalette(uint8_t first, uint8_t count, std::span<const uint8_t> data);
  // One step of a 64-step fade over colours 0..63, uploaded at the next retrace.
  void FadeStep(uint8_t step, const Palette& to, const Palette& from);
  // Mode 13h unchained into four planes of 320x240; leaves interrupts disabled.
  void InitPlanarMode();
  void SetTextMode();
  void SetLinearMode();

  // --- Packed pictures ---
  // Decodes runs from `src` until `count` bytes are written, into `dst` (never past its end) or
  // into video memory from `offset` (16-bit, wrapping in segment A000h). Returns the rest of
  // `src` after the last byte read.
  std::span<const uint8_t> DecodeRuns(std::span<const uint8_t> src, std::span<uint8_t> dst,
                                      uint16_t count);
  std::span<const uint8_t> DecodeRuns(std::span<const uint8_t> src, uint16_t offset,
                                      uint16_t count);
  // Spreads rows of four-pixel groups over the planes: src[p], src[p+4], ... go to plane p at
  // dst, dst+1, ...; each row ends `extra` bytes further on than its bytes per plane.
  void CopyToPlanes(std::span<const uint8_t> src, uint16_t dst, uint16_t bytes_per_plane,
                    uint16_t rows, uint16_t extra);
  // Decodes a row-packed planar picture to video memory from `dst`, one row at a time through a
  // heap buffer. Returns the rest of `src`.
  std::span<const uint8_t> UnpackPlanarPicture(std::span<const uint8_t> src, uint16_t dst,
                                               uint16_t bytes_per_plane, uint16_t rows,
                                               uint16_t extra);

 private:
  void SelectPlane(int plane);

  platform::Platform& platform_;
};

}  // namespace vga
