#pragma once
// The fixed 8-pixel-wide fonts the default disk's pictures are drawn in (256 cp850 glyphs each),
// built into the program so that pack can draw menu titles anywhere.
#include <cstddef>
#include <cstdint>

namespace datafile {

struct BitmapFont {
  // Titles keep to printable ASCII, which reads the same in a manifest as on the menu.
  static constexpr unsigned char kFirstChar = 32;
  static constexpr unsigned char kLastChar = 126;
  static constexpr int kWidth = 8;

  int height = 0;
  const uint8_t* glyphs = nullptr;  // 256 glyphs of `height` rows

  // The glyph's rows, the leftmost dot in the top bit.
  const uint8_t* Glyph(char c) const;
  // Whether a title may hold the character.
  static bool Has(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= kFirstChar && code <= kLastChar;
  }
};

extern const BitmapFont kFont8x16;
extern const BitmapFont kFont8x8;

}  // namespace datafile
