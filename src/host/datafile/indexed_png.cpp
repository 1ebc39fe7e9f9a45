#include "host/datafile/indexed_png.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "host/files/input_file.h"
#include "host/files/staged_file.h"

namespace datafile {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libpng's own handlers print to standard error; the caller reports the failure itself.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

}  // namespace

uint8_t VgaLevelToPng(uint8_t level) {
  const unsigned clamped = level > 63 ? 63u : level;
  return static_cast<uint8_t>((clamped * 255 + 31) / 63);
}

uint8_t PngLevelToVga(uint8_t level) {
  return static_cast<uint8_t>((unsigned{level} * 63 + 127) / 255);
}

VgaPalette ToVgaPalette(const PngPalette& rgb) {
  VgaPalette palette{};
  for (size_t i = 0; i < rgb.size(); ++i)
    palette[i] = PngLevelToVga(rgb[i]);
  return palette;
}

PngPalette FromVgaPalette(const VgaPalette& palette) {
  PngPalette rgb{};
  for (size_t i = 0; i < palette.size(); ++i)
    rgb[i] = VgaLevelToPng(palette[i]);
  return rgb;
}

std::FILE* OpenRegularForReading(const std::filesystem::path& path, std::string* error) {
  const int fd = host::OpenRegularFile(path, error);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    *error = "cannot read " + path.string();
  }
  return file;
}

bool ReadIndexedPng(const std::filesystem::path& path, IndexedImage& image, std::string* error) {
  FilePtr file(OpenRegularForReading(path, error));
  if (!file) return false;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = "out of memory reading " + path.string();
    return false;
  }
  std::vector<png_bytep> rows;  // declared before the jump point, so its destructor runs
  // libpng reports a broken file by jumping back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = path.string() + " is not a readable PNG file";
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = path.string() + " is not an indexed-colour PNG";
    return false;
  }
  constexpr png_uint_32 kLargestSide = 4096;  // far beyond any screen; keeps a bad file small
  if (png_get_image_width(png, info) > kLargestSide ||
      png_get_image_height(png, info) > kLargestSide) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = path.string() + " is larger than 4096 pixels on a side";
    return false;
  }
  png_set_packing(png);  // 1, 2 and 4-bit indexes become one byte each
  png_read_update_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
  rows.resize(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[static_cast<size_t>(y)] = image.pixels.data() + static_cast<size_t>(y) * image.width;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  image.rgb.fill(0);
  png_colorp entries = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &entries, &count) != 0) {
    for (int i = 0; i < count && i < 256; ++i) {
      image.rgb[static_cast<size_t>(i) * 3] = entries[i].red;
      image.rgb[static_cast<size_t>(i) * 3 + 1] = entries[i].green;
      image.rgb[static_cast<size_t>(i) * 3 + 2] = entries[i].blue;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool WriteIndexedPng(const std::filesystem::path& path, const IndexedImage& image,
                     std::string* error, host::TargetEntry entry) {
  // Encoded in memory, then written as one file through the staged writer.
  std::vector<uint8_t> encoded;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory writing " + path.string();
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = "cannot write " + path.string();
    return false;
  }
  png_set_write_fn(png, &encoded, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color entries[256];
  for (int i = 0; i < 256; ++i) {
    entries[i].red = image.rgb[static_cast<size_t>(i) * 3];
    entries[i].green = image.rgb[static_cast<size_t>(i) * 3 + 1];
    entries[i].blue = image.rgb[static_cast<size_t>(i) * 3 + 2];
  }
  png_set_PLTE(png, info, entries, 256);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels.data() + static_cast<size_t>(y) * image.width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return host::WriteWholeFile(path, encoded, error, entry);
}

}  // namespace datafile
