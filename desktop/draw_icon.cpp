// Draws the program's icon from the disk's pictures: the harp on its hill from the title
// picture, in a frame of the menu's colours (its gold frame round its blue panel).
//   draw_icon TITLE.png MENU.png SIZE OUT.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/datafile/indexed_png.h"

namespace {

// The square of the title picture that the icon shows.
constexpr int kCropX = 200;
constexpr int kCropY = 150;
constexpr int kCropSize = 104;
// Points of the menu picture in its frame colour and in its panel colour.
constexpr int kFrameX = 10;
constexpr int kFrameY = 42;
constexpr int kPanelX = 12;
constexpr int kPanelY = 150;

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
      title.height < kCropY + kCropSize || menu.width <= kPanelX || menu.height <= kPanelY) {
    std::fprintf(stderr, "draw_icon: unexpected sizes\n");
    return 1;
  }
  const Rgb frame = ColourAt(menu, kFrameX, kFrameY);
  const Rgb panel = ColourAt(menu, kPanelX, kPanelY);
  // A gold line, a blue margin, then the picture.
  const int line = std::max(1, size / 32);
  const int margin = line + std::max(1, size / 24);
  const int inner = size - 2 * margin;
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const bool on_line = x < line || y < line || x >= size - line || y >= size - line;
      const bool in_picture = x >= margin && y >= margin && x < size - margin && y < size - margin;
      const Rgb c =
          in_picture ? Sample(title, x - margin, y - margin, inner) : (on_line ? frame : panel);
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
