/*
 * Fits an emulated picture into a fixed video frame. PlacePicture works out a whole-number scale
 * and a centred position with even offsets. ScalePicture uses that placement to fill an RGB frame
 * by nearest-neighbour sampling through the picture's palette. When an output row reads the same
 * source row as the row above, it copies that row instead of resampling it.
 */
#include "host/video/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace host {

PicturePlacement PlacePicture(int picture_width_px, int picture_height_px, VideoSize frame) {
  PicturePlacement place;
  // Sides below 1 count as 1, so the divisions below never divide by zero.
  const int width = std::max(1, picture_width_px);
  const int height = std::max(1, picture_height_px);
  if (width <= frame.width_px && height <= frame.height_px) {
    // Enlarging uses the smaller of the two whole ratios, so both sides fit: 320x200 in 1280x960
    // gives min(4, 4) = 4, that is 1280x800.
    place.factor = std::min(frame.width_px / width, frame.height_px / height);
  } else {
    // Shrinking uses ceiling divisions: 800x600 in a 640x480 frame takes divisor 2, giving
    // 400x300.
    place.divisor = std::max((width + frame.width_px - 1) / frame.width_px,
                             (height + frame.height_px - 1) / frame.height_px);
  }
  place.width_px = width * place.factor / place.divisor;
  place.height_px = height * place.factor / place.divisor;
  // Even offsets keep the picture's edges on whole blocks of the halved colour planes.
  place.left_px = (frame.width_px - place.width_px) / 2 & ~1;
  place.top_px = (frame.height_px - place.height_px) / 2 & ~1;
  return place;
}

void ScalePicture(const machine::DisplayFrame& picture, VideoSize frame,
                  std::vector<uint8_t>& rgb) {
  const size_t row_bytes = static_cast<size_t>(frame.width_px) * 3;
  // The whole frame starts black, so the border around the centred picture needs no drawing.
  rgb.assign(row_bytes * frame.height_px, 0);
  const size_t pixel_count = static_cast<size_t>(picture.width_px) * picture.height_px;
  if (picture.width_px <= 0 || picture.height_px <= 0 || picture.pixels.size() < pixel_count)
    return;  // no picture yet: black
  const PicturePlacement place = PlacePicture(picture.width_px, picture.height_px, frame);
  int previous_source_row = -1;
  for (int y = 0; y < place.height_px; ++y) {
    uint8_t* out = rgb.data() + (place.top_px + y) * row_bytes + place.left_px * size_t{3};
    // Frame row y maps back to source row y·divisor/factor; at factor 4, rows 0 to 3 all read
    // source row 0.
    const int source_row = y * place.divisor / place.factor;
    if (source_row == previous_source_row) {
      std::memcpy(out, out - row_bytes, static_cast<size_t>(place.width_px) * 3);
      continue;
    }
    previous_source_row = source_row;
    const uint8_t* in = picture.pixels.data() + static_cast<size_t>(source_row) * picture.width_px;
    for (int x = 0; x < place.width_px; ++x) {
      // Each source byte is a palette index, and its three RGB bytes sit at index·3.
      const uint8_t* colour = &picture.palette_rgb[in[x * place.divisor / place.factor] * 3];
      out[x * 3] = colour[0];
      out[x * 3 + 1] = colour[1];
      out[x * 3 + 2] = colour[2];
    }
  }
}

}  // namespace host
