/*
 * Defines the two built-in fonts over their glyph tables; a glyph is found by using the character
 * as an unsigned index, e.g. code 65 in the 8x16 font starts at byte 65 * 16 = 1040.
 */
#include "host/datafile/bitmap_font.h"

#include "host/datafile/kCp850Font8x16.h"
#include "host/datafile/kCp850Font8x8.h"

namespace datafile {

const BitmapFont kFont8x16{16, kCp850Font8x16.data()};
const BitmapFont kFont8x8{8, kCp850Font8x8.data()};

const uint8_t* BitmapFont::Glyph(char c) const {
  const auto code = static_cast<unsigned char>(c);
  return glyphs + static_cast<size_t>(code) * static_cast<size_t>(height);
}

}  // namespace datafile
