#pragma once
// Indexed-colour PNG files (libpng) and the VGA palette they carry: the DAC's 6-bit levels
// 0..63 become 8-bit PNG levels and back, each of the 64 levels surviving the round trip.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files/staged_file.h"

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

// The file opened for reading when it is a regular file, so that a pipe or a device named as a
// picture cannot hang pack; null with `error` naming the file otherwise.
std::FILE* OpenRegularForReading(const std::filesystem::path& path, std::string* error);

// False with `error` set when the file is missing, unreadable or not an indexed-colour PNG.
bool ReadIndexedPng(const std::filesystem::path& path, IndexedImage& image, std::string* error);
// Writes an 8-bit indexed PNG with all 256 palette entries; the same image gives the same bytes.
bool WriteIndexedPng(const std::filesystem::path& path, const IndexedImage& image,
                     std::string* error, host::TargetEntry entry = host::TargetEntry::kFollowLinks);

}  // namespace datafile
