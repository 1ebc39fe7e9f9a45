#pragma once
// Reads a PNG back as 8-bit RGB pixels, to compare pictures rather than compressed bytes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testing_support {

struct RgbPicture {
  int width_px = 0;
  int height_px = 0;
  std::vector<uint8_t> rgb;
  bool operator==(const RgbPicture&) const = default;
};

std::optional<RgbPicture> ReadPng(const std::filesystem::path& path);

}  // namespace testing_support
