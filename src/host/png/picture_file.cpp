/*
 * Reads a PNG either as an indexed image or as a grid of 0xRRGGBB colours. ReadPictureFile loads
 * the bytes, peeks at the colour type, and sends palette files to DecodeIndexedPng and all others
 * to DecodeTrueColour. The true-colour path has libpng turn every form into 8-bit RGB, reads the
 * rows into a scratch buffer, then packs each pixel into a uint32_t.
 */
#include "host/png/picture_file.h"

#include <png.h>

namespace datafile {

namespace {

[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

bool IsIndexed(std::span<const uint8_t> bytes) {
  // The colour type is byte 25, in the IHDR chunk that follows the 8-byte signature.
  return bytes.size() > 25 && bytes[25] == PNG_COLOR_TYPE_PALETTE;
}

bool DecodeTrueColour(std::span<const uint8_t> file_bytes, const std::string& name,
                      PictureFile& picture, std::string* error) {
  PngInput input{file_bytes};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = "out of memory reading " + name;
    return false;
  }
  std::vector<uint8_t> bytes;  // declared before the jump point, so its destructor runs
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = name + " is not a readable PNG file";
    return false;
  }
  ReadPngFrom(png, input);
  png_read_info(png, info);
  constexpr png_uint_32 kLargestSide = 4096;  // far beyond any screen; keeps a bad file small
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width > kLargestSide || height > kLargestSide) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = name + " is larger than 4096 pixels on a side";
    return false;
  }
  // Together these turn palette, low-bit grey, 16-bit and alpha forms into three bytes of 8-bit
  // RGB per pixel, which the 3*width row stride below relies on.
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
  // The image keeps only the size; its pixels stay empty and its palette black, since colours
  // holds the picture.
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
  std::vector<uint8_t> bytes;
  if (!ReadPngFile(path, bytes, error)) return false;
  if (IsIndexed(bytes)) {
    picture.indexed = true;
    picture.colours.clear();
    return DecodeIndexedPng(bytes, path.string(), picture.image, error);
  }
  return DecodeTrueColour(bytes, path.string(), picture, error);
}

}  // namespace datafile
