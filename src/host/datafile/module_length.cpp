#include "host/datafile/module_length.h"

#include <algorithm>
#include <cstring>

namespace datafile {

namespace {

uint32_t BigEndian16(std::span<const uint8_t> bytes, size_t at) {
  return at + 2 <= bytes.size() ? (uint32_t{bytes[at]} << 8) | bytes[at + 1] : 0;
}

uint32_t BigEndian32(std::span<const uint8_t> bytes, size_t at) {
  return (BigEndian16(bytes, at) << 16) | BigEndian16(bytes, at + 2);
}

bool HasAt(std::span<const uint8_t> bytes, size_t at, const char* text) {
  const size_t n = std::strlen(text);
  return at + n <= bytes.size() && std::memcmp(bytes.data() + at, text, n) == 0;
}

// Header bytes, sample count and channel count of the tracker formats.
size_t TrackerLength(std::span<const uint8_t> bytes, int samples, size_t orders_at,
                     size_t header_bytes, int channels) {
  if (bytes.size() < header_bytes) return 0;
  const uint8_t* orders = bytes.data() + orders_at;
  const size_t patterns = 1 + size_t{*std::max_element(orders, orders + 128)};
  size_t length = header_bytes + patterns * 64 * 4 * static_cast<size_t>(channels);
  for (int q = 0; q < samples; ++q)
    length += 2 * size_t{BigEndian16(bytes, 20 + 30 * static_cast<size_t>(q) + 22)};
  return length;
}

// The chunks an Oktalyzer module is made of; anything else ends it.
bool IsOktalyzerChunk(std::span<const uint8_t> bytes, size_t at) {
  for (const char* id : {"CMOD", "SAMP", "SPEE", "SLEN", "PLEN", "PATT", "PBOD", "SBOD"}) {
    if (HasAt(bytes, at, id)) return true;
  }
  return false;
}

size_t OktalyzerLength(std::span<const uint8_t> bytes) {
  size_t at = 8;
  while (IsOktalyzerChunk(bytes, at) && at + 8 <= bytes.size()) {
    at += 8 + size_t{BigEndian32(bytes, at + 4)};
  }
  return at;
}

}  // namespace

size_t ModuleLength(std::span<const uint8_t> bytes) {
  if (HasAt(bytes, 0, "OKTASONG")) return OktalyzerLength(bytes);
  if (HasAt(bytes, 1080, "M.K.") || HasAt(bytes, 1080, "FLT4"))
    return TrackerLength(bytes, 31, 952, 1084, 4);
  if (HasAt(bytes, 1080, "6CHN")) return TrackerLength(bytes, 31, 952, 1084, 6);
  if (HasAt(bytes, 1080, "8CHN")) return TrackerLength(bytes, 31, 952, 1084, 8);
  if (bytes.size() >= 600 && bytes[470] >= 1 && bytes[470] <= 128)
    return TrackerLength(bytes, 15, 472, 600, 4);
  return 0;
}

std::string ModuleExtension(std::span<const uint8_t> bytes) {
  return HasAt(bytes, 0, "OKTASONG") ? ".okt" : ".mod";
}

}  // namespace datafile
