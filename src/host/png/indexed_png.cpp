/*
 * Reads and writes 8-bit palette PNGs through libpng using in-memory I/O. Reading loads the whole
 * file through ReadPngFile, then DecodeIndexedPng pulls bytes from a PngInput cursor. Writing
 * encodes into a byte vector and hands it to files::WriteWholeFile. libpng reports errors by a
 * longjmp back to each function's setjmp point, where the structs are freed and a message is set.
 * The level converters map VGA DAC levels 0..63 to PNG levels 0..255 and back.
 */
#include "host/png/indexed_png.h"

#include <png.h>

#include <cstring>

#include "files/input_file.h"
#include "files/staged_file.h"

namespace datafile {

namespace {

// More than any of the disk's pictures takes in any PNG form (the title's 320x254 in 16-bit
// RGBA, stored without compression, is 650 KB), and little enough to hold in memory.
constexpr uint64_t kLargestPictureFileBytes = 1 << 20;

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

void ReadFromInput(png_structp png, png_bytep data, png_size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  // The test compares against the bytes remaining rather than adding at and length, so a large
  // length cannot wrap; at never passes the end, so the subtraction cannot wrap either.
  if (length > input->bytes.size() - input->at) png_error(png, "the file ends early");
  std::memcpy(data, input->bytes.data() + input->at, length);
  input->at += length;
}

}  // namespace

uint8_t VgaLevelToPng(uint8_t level) {
  const unsigned clamped = level > 63 ? 63u : level;
  // Rounds to the nearest level: 63 gives 255, 1 gives (255+31)/63 = 4, and 32 gives (8160+31)/63
  // = 130.
  return static_cast<uint8_t>((clamped * 255 + 31) / 63);
}

uint8_t PngLevelToVga(uint8_t level) {
  // The matching rounding back: 130 gives (8190+127)/255 = 32, and 4 gives (252+127)/255 = 1.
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

bool ReadPngFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                 std::string* error) {
  const files::InputRead read =
      files::ReadInputFile(path, {kLargestPictureFileBytes, "a picture"}, bytes);
  // error is written only on failure, and is dereferenced then, so it must not be null.
  if (!read.ok) *error = read.error;
  return read.ok;
}

void ReadPngFrom(png_struct_def* png, PngInput& input) {
  png_set_read_fn(png, &input, ReadFromInput);
}

bool ReadIndexedPng(const std::filesystem::path& path, IndexedImage& image, std::string* error) {
  std::vector<uint8_t> bytes;
  return ReadPngFile(path, bytes, error) && DecodeIndexedPng(bytes, path.string(), image, error);
}

bool DecodeIndexedPng(std::span<const uint8_t> bytes, const std::string& name, IndexedImage& image,
                      std::string* error) {
  PngInput input{bytes};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  // A null png skips the info struct, so the single check below covers both allocations.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = "out of memory reading " + name;
    return false;
  }
  std::vector<png_bytep> rows;  // declared before the jump point, so its destructor runs
  // libpng reports a broken file by jumping back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = name + " is not a readable PNG file";
    return false;
  }
  // From here on, any libpng call can jump back to the setjmp above on a broken file, including a
  // read past the end in ReadFromInput.
  ReadPngFrom(png, input);
  png_read_info(png, info);
  // Grey and true-colour files are refused here; ReadPictureFile checks the colour-type byte first
  // and sends those to its own decoder.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = name + " is not an indexed-colour PNG";
    return false;
  }
  constexpr png_uint_32 kLargestSide = 4096;  // far beyond any screen; keeps a bad file small
  if (png_get_image_width(png, info) > kLargestSide ||
      png_get_image_height(png, info) > kLargestSide) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = name + " is larger than 4096 pixels on a side";
    return false;
  }
  png_set_packing(png);  // 1, 2 and 4-bit indexes become one byte each
  // Applies the packing change, so the rows read below hold one byte per pixel.
  png_read_update_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  // The row pointers point straight into image.pixels, so png_read_image fills the image without
  // an extra copy; a 320x200 image gets 64000 bytes, and row y starts at y*320.
  image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
  rows.resize(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[static_cast<size_t>(y)] = image.pixels.data() + static_cast<size_t>(y) * image.width;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  // Entries past the file's palette count stay black: a 16-entry palette fills rgb[0..47] and
  // leaves the rest zero.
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
                     std::string* error, files::TargetEntry entry) {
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
  // Bit depth 8 whatever indexes the pixels use, so each pixel is one byte and each row is width
  // bytes of image.pixels.
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Each entry comes from the 768 bytes of image.rgb, so the palette is full size whichever
  // indexes the pixels use.
  png_color entries[256];
  for (int i = 0; i < 256; ++i) {
    entries[i].red = image.rgb[static_cast<size_t>(i) * 3];
    entries[i].green = image.rgb[static_cast<size_t>(i) * 3 + 1];
    entries[i].blue = image.rgb[static_cast<size_t>(i) * 3 + 2];
  }
  png_set_PLTE(png, info, entries, 256);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    // Rows lie width bytes apart in image.pixels, which must hold at least width*height bytes.
    png_write_row(png, image.pixels.data() + static_cast<size_t>(y) * image.width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The file is touched only after libpng has finished and freed its structs, so a libpng failure
  // returns before anything is written.
  return files::WriteWholeFile(path, encoded, error, entry);
}

}  // namespace datafile
