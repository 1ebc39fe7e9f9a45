/*
 * Turns a DisplayFrame of palette indexes into an 8-bit RGB PNG. Each index is looked up in the
 * frame's palette, libpng encodes the RGB rows into memory, and files::WriteWholeFile writes the
 * result in one go. On an error, libpng copies its message into a local string through the error
 * pointer before jumping back, so the returned text says what failed.
 */
#include "host/png/png_writer.h"

#include <png.h>

#include <cstdint>
#include <vector>

#include "files/staged_file.h"

namespace host {

namespace {

void OnPngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

}  // namespace

bool WritePng(const std::filesystem::path& path, const machine::DisplayFrame& frame,
              std::string* error) {
  const size_t pixel_count = static_cast<size_t>(frame.width_px) * frame.height_px;
  // Refuses an empty or short frame before anything reads pixels by index; a 320x200 frame needs
  // at least 64000 pixels.
  if (frame.width_px <= 0 || frame.height_px <= 0 || frame.pixels.size() < pixel_count) {
    *error = "the display has no picture";
    return false;
  }
  std::vector<uint8_t> rgb(pixel_count * 3);
  for (size_t i = 0; i < pixel_count; ++i) {
    // Each index selects three consecutive palette bytes: index 5 reads palette_rgb[15], [16] and
    // [17].
    const size_t entry = frame.pixels[i] * size_t{3};
    rgb[i * 3] = frame.palette_rgb[entry];
    rgb[i * 3 + 1] = frame.palette_rgb[entry + 1];
    rgb[i * 3 + 2] = frame.palette_rgb[entry + 2];
  }
  std::vector<png_bytep> rows(static_cast<size_t>(frame.height_px));
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = rgb.data() + y * static_cast<size_t>(frame.width_px) * 3;

  // Encoded in memory, then written as one file through the staged writer.
  std::vector<uint8_t> encoded;
  std::string png_error;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory for " + path.string();
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = "cannot write " + path.string() + ": " + png_error;
    return false;
  }
  png_set_write_fn(png, &encoded, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width_px),
               static_cast<png_uint_32>(frame.height_px), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Nothing is written to disk unless the encoding finished.
  return files::WriteWholeFile(path, encoded, error);
}

}  // namespace host
