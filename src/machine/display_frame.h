#pragma once
// The picture the VGA shows at one moment, in its native size: 720x400 in text mode, 320x200 in
// mode 13h, 320x240 in the planar mode.
#include <array>
#include <cstdint>
#include <vector>

namespace machine {

struct DisplayFrame {
  int width_px = 0;
  int height_px = 0;
  std::vector<uint8_t> pixels;                 // one palette index per pixel, row-major
  std::array<uint8_t, 256 * 3> palette_rgb{};  // 8-bit R, G, B scaled from the DAC's 6 bits
};

}  // namespace machine
