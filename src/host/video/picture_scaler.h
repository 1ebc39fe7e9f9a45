#pragma once
// The emulated picture placed into a video frame: scaled by the largest whole factor that fits
// (nearest neighbour, the picture's pixels kept square), centred on black. A picture larger than
// the frame is shrunk by the smallest whole divisor that fits instead.
#include <cstdint>
#include <vector>

#include "host/video/video_format.h"
#include "machine/display_frame.h"

namespace host {

struct PicturePlacement {
  int factor = 1;  // each picture pixel becomes factor/divisor frame pixels
  int divisor = 1;
  int left_px = 0;  // where the scaled picture's top left corner lands
  int top_px = 0;
  int width_px = 0;
  int height_px = 0;
};

PicturePlacement PlacePicture(int picture_width_px, int picture_height_px, VideoSize frame);

// `rgb` becomes the frame's 8-bit R, G, B bytes, row by row (width*height*3).
void ScalePicture(const machine::DisplayFrame& picture, VideoSize frame, std::vector<uint8_t>& rgb);

}  // namespace host
