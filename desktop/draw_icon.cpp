// Draws the program's icon from the disk's pictures: the harp on its hill from the title
// picture, framed as the menu frames its song list (a light line, a darker one, the panel).
//   draw_icon TITLE.png MENU.png SIZE OUT.png
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/png/indexed_png.h"

namespace {

// The square of the title picture that the icon shows.
constexpr int kCropX = 200;
constexpr int kCropY = 150;
constexpr int kCropSize = 104;
// Points of the menu picture on its frame's two lines and on its panel.
constexpr int kOuterLineX = 8;
constexpr int kInnerLineX = 10;
constexpr int kPanelX = 12;
constexpr int kFrameY = 100;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

Rgb ColourAt(const datafile::IndexedImage& image, int x, int y) {
  const uint8_t index = image.pixels[static_cast<size_t>(y) * image.width + x];
  return {image.rgb[index * 3], image.rgb[index * 3 + 1], image.rgb[index * 3 + 2]};
}

// The crop's colour over the output pixel (x, y) of an area `size` wide, averaged over a grid
// of points inside it.
Rgb Sample(const datafile::IndexedImage& title, int x, int y, int size) {
  constexpr int kGrid = 4;
  Rgb sum;
  for (int j = 0; j < kGrid; ++j) {
    for (int i = 0; i < kGrid; ++i) {
      const double u = (x + (i + 0.5) / kGrid) * kCropSize / size;
      const double v = (y + (j + 0.5) / kGrid) * kCropSize / size;
      const Rgb c = ColourAt(title, kCropX + static_cast<int>(u), kCropY + static_cast<int>(v));
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
    }
  }
  return {sum.r / (kGrid * kGrid), sum.g / (kGrid * kGrid), sum.b / (kGrid * kGrid)};
}

bool WriteRgbPng(const std::string& path, int size, const std::vector<uint8_t>& rgb) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y)
    png_write_row(png, &rgb[static_cast<size_t>(y) * size * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: draw_icon TITLE.png MENU.png SIZE OUT.png\n");
    return 2;
  }
  datafile::IndexedImage title;
  datafile::IndexedImage menu;
  std::string error;
  if (!datafile::ReadIndexedPng(argv[1], title, &error) ||
      !datafile::ReadIndexedPng(argv[2], menu, &error)) {
    std::fprintf(stderr, "draw_icon: %s\n", error.c_str());
    return 1;
  }
  const int size = std::atoi(argv[3]);
  if (size < 16 || size > 1024 || title.width < kCropX + kCropSize ||
      title.height < kCropY + kCropSize || menu.width <= kPanelX || menu.height <= kFrameY) {
    std::fprintf(stderr, "draw_icon: unexpected sizes\n");
    return 1;
  }
  const Rgb outer = ColourAt(menu, kOuterLineX, kFrameY);
  const Rgb inner_line = ColourAt(menu, kInnerLineX, kFrameY);
  const Rgb panel = ColourAt(menu, kPanelX, kFrameY);
  const int line = std::max(1, size / 48);
  const int margin = 2 * line + std::max(1, size / 32);
  const int inner = size - 2 * margin;
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Distance from the nearest edge.
      const int edge = std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y));
      Rgb c = panel;
      if (edge < line) {
        c = outer;
      } else if (edge < 2 * line) {
        c = inner_line;
      } else if (edge >= margin) {
        c = Sample(title, x - margin, y - margin, inner);
      }
      uint8_t* out = &rgb[(static_cast<size_t>(y) * size + x) * 3];
      out[0] = static_cast<uint8_t>(c.r);
      out[1] = static_cast<uint8_t>(c.g);
      out[2] = static_cast<uint8_t>(c.b);
    }
  }
  if (!WriteRgbPng(argv[4], size, rgb)) {
    std::fprintf(stderr, "draw_icon: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
