#include "host/datafile/picture_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace datafile {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

bool IsIndexed(const std::filesystem::path& path) {
  std::string ignored;  // ReadPictureFile's reader reports the file's faults
  FilePtr file(OpenRegularForReading(path, &ignored));
  uint8_t header[26] = {};
  // The colour type is byte 25, in the IHDR chunk that follows the 8-byte signature.
  return file && std::fread(header, 1, sizeof header, file.get()) == sizeof header &&
         header[25] == PNG_COLOR_TYPE_PALETTE;
}

bool ReadTrueColour(const std::filesystem::path& path, PictureFile& picture, std::string* error) {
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
  std::vector<uint8_t> bytes;  // declared before the jump point, so its destructor runs
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = path.string() + " is not a readable PNG file";
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  constexpr png_uint_32 kLargestSide = 4096;  // far beyond any screen; keeps a bad file small
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width > kLargestSide || height > kLargestSide) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = path.string() + " is larger than 4096 pixels on a side";
    return false;
  }
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  bytes.assign(static_cast<size_t>(width) * height * 3, 0);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = bytes.data() + static_cast<size_t>(y) * width * 3;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  picture.indexed = false;
  picture.image = IndexedImage{};
  picture.image.width = static_cast<int>(width);
  picture.image.height = static_cast<int>(height);
  picture.colours.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < picture.colours.size(); ++i) {
    picture.colours[i] =
        (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  }
  return true;
}

}  // namespace

bool ReadPictureFile(const std::filesystem::path& path, PictureFile& picture, std::string* error) {
  if (IsIndexed(path)) {
    picture.indexed = true;
    picture.colours.clear();
    return ReadIndexedPng(path, picture.image, error);
  }
  return ReadTrueColour(path, picture, error);
}

}  // namespace datafile
