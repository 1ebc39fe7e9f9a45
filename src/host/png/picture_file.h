#pragma once
// A picture as its PNG file holds it: indexed colour with its palette, or true colour.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/png/indexed_png.h"

namespace datafile {

struct PictureFile {
  bool indexed = false;
  IndexedImage image;             // the size always; the indexes and palette when indexed
  std::vector<uint32_t> colours;  // when true colour: 0xRRGGBB in 8-bit levels, row by row
};

// Reads an indexed, grey or true-colour PNG (alpha is ignored: the screens have none); false
// with `error` set when the file is missing, unreadable or larger than 4096 pixels on a side.
bool ReadPictureFile(const std::filesystem::path& path, PictureFile& picture, std::string* error);

}  // namespace datafile
