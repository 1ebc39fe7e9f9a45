/*
 * Draws into an indexed image, with every pixel going through Plot, which drops anything outside
 * the image, so shapes and text may lie partly or wholly off it. Text is drawn glyph by glyph as
 * scaled squares; rimmed text stamps the rim colour by drawing the text at several offsets before
 * drawing the gradient text on top.
 */
#include "host/datafile/canvas.h"

namespace datafile {

IndexedImage BlankImage(int width, int height) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  // A blank image has every pixel set to index 0.
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return image;
}

void Plot(IndexedImage& image, int x, int y, uint8_t colour) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] =
      colour;
}

void FillRect(IndexedImage& image, int x, int y, int width, int height, uint8_t colour) {
  for (int row = y; row < y + height; ++row) {
    for (int col = x; col < x + width; ++col)
      Plot(image, col, row, colour);
  }
}

void FillCircle(IndexedImage& image, int cx, int cy, int radius, uint8_t colour) {
  for (int y = -radius; y <= radius; ++y) {
    for (int x = -radius; x <= radius; ++x) {
      // A point is in the disc when x*x + y*y <= radius*radius; a radius of 0 plots the centre
      // alone, and a negative one plots nothing.
      if (x * x + y * y <= radius * radius) Plot(image, cx + x, cy + y, colour);
    }
  }
}

int TextWidth(const std::string& text, int scale) {
  // Every glyph takes the same width: 3 characters at scale 2 are 3 * 8 * 2 = 48 pixels.
  return static_cast<int>(text.size()) * BitmapFont::kWidth * scale;
}

void DrawGradientText(IndexedImage& image, const BitmapFont& font, int x, int y,
                      const std::string& text, int scale,
                      const std::function<uint8_t(int)>& colour_of_row) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = font.Glyph(text[i]);
    for (int row = 0; row < font.height; ++row) {
      for (int bit = 0; bit < BitmapFont::kWidth; ++bit) {
        // Bit 0 tests the top bit, 0x80, which is the leftmost dot.
        if ((glyph[row] & (0x80 >> bit)) == 0) continue;
        // Dot b of character i lands at x + (i * 8 + b) * scale, so each character advances by 8 *
        // scale.
        FillRect(image, x + (static_cast<int>(i) * BitmapFont::kWidth + bit) * scale,
                 y + row * scale, scale, scale, colour_of_row(row));
      }
    }
  }
}

void DrawText(IndexedImage& image, const BitmapFont& font, int x, int y, const std::string& text,
              int scale, uint8_t colour) {
  DrawGradientText(image, font, x, y, text, scale, [colour](int) { return colour; });
}

void DrawRimmedText(IndexedImage& image, const BitmapFont& font, int x, int y,
                    const std::string& text, int scale, uint8_t rim,
                    const std::function<uint8_t(int)>& colour_of_row) {
  // The offsets are dx * scale / 2 + dx for dx from -1 to 2; at scale 2 that gives -2, 0, 2 and 4
  // on each axis, 16 stamps whose middle ones the gradient text later covers.
  for (int dy = -1; dy <= 2; ++dy) {
    for (int dx = -1; dx <= 2; ++dx)
      DrawText(image, font, x + dx * scale / 2 + dx, y + dy * scale / 2 + dy, text, scale, rim);
  }
  DrawGradientText(image, font, x, y, text, scale, colour_of_row);
}

}  // namespace datafile
