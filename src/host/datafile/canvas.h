#pragma once
// Drawing into an indexed image: flat rectangles, discs and text in the built-in fonts. Pixels
// outside the image are left alone.
#include <cstdint>
#include <functional>
#include <string>

#include "host/datafile/bitmap_font.h"
#include "host/png/indexed_png.h"

namespace datafile {

IndexedImage BlankImage(int width, int height);
void Plot(IndexedImage& image, int x, int y, uint8_t colour);
void FillRect(IndexedImage& image, int x, int y, int width, int height, uint8_t colour);
void FillCircle(IndexedImage& image, int cx, int cy, int radius, uint8_t colour);

int TextWidth(const std::string& text, int scale);
// Text with its top left corner at (x, y), each font pixel a `scale` x `scale` square;
// `colour_of_row` picks the colour of each glyph row, for gradients.
void DrawGradientText(IndexedImage& image, const BitmapFont& font, int x, int y,
                      const std::string& text, int scale,
                      const std::function<uint8_t(int)>& colour_of_row);
void DrawText(IndexedImage& image, const BitmapFont& font, int x, int y, const std::string& text,
              int scale, uint8_t colour);
// Text with a dark rim around it, drawn by stamping the rim colour at every neighbour first.
void DrawRimmedText(IndexedImage& image, const BitmapFont& font, int x, int y,
                    const std::string& text, int scale, uint8_t rim,
                    const std::function<uint8_t(int)>& colour_of_row);

}  // namespace datafile
