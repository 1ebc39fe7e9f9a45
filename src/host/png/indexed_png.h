#pragma once
// Indexed-colour PNG files (libpng) and the VGA palette they carry: the DAC's 6-bit levels
// 0..63 become 8-bit PNG levels and back, each of the 64 levels surviving the round trip.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "files/staged_file.h"

struct png_struct_def;

namespace datafile {

using VgaPalette = std::array<uint8_t, 768>;  // 256 entries of red, green, blue, 0..63
using PngPalette = std::array<uint8_t, 768>;  // the same entries in 8-bit levels

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width*height colour indexes, row by row
  PngPalette rgb{};             // entries the file lacks are black
};

uint8_t VgaLevelToPng(uint8_t level);  // levels above 63 are shown as 63
uint8_t PngLevelToVga(uint8_t level);
VgaPalette ToVgaPalette(const PngPalette& rgb);
PngPalette FromVgaPalette(const VgaPalette& palette);

// A PNG file's bytes when it is a regular file of a size a picture can have, so that a pipe, a
// device or a huge file named as a picture is refused at once; false with `error` naming the
// file (and the limit, when it was the cause) otherwise.
bool ReadPngFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                 std::string* error);

// libpng reads a PNG held in memory from here (`png` is libpng's png_structp); a read past the
// end is a broken file.
struct PngInput {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};
void ReadPngFrom(png_struct_def* png, PngInput& input);

// False with `error` set when the file is missing, unreadable or not an indexed-colour PNG.
bool ReadIndexedPng(const std::filesystem::path& path, IndexedImage& image, std::string* error);
// The same for a PNG file's bytes; `name` is the file's name for the messages.
bool DecodeIndexedPng(std::span<const uint8_t> bytes, const std::string& name, IndexedImage& image,
                      std::string* error);
// Writes an 8-bit indexed PNG with all 256 palette entries; the same image gives the same bytes.
bool WriteIndexedPng(const std::filesystem::path& path, const IndexedImage& image,
                     std::string* error,
                     files::TargetEntry entry = files::TargetEntry::kFollowLinks);

}  // namespace datafile
