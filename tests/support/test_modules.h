#pragma once
// Small "M.K." modules built in the tests: a title, some patterns, one looped tone.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// `patterns` patterns of 64 rows at `speed` ticks a row (125 BPM: 50 ticks a second), each
// starting a looped square wave on channel 1 that sounds to the end.
inline std::vector<uint8_t> ToneModule(const std::string& title, int patterns, int speed = 6) {
  const size_t pattern_bytes = 1024;
  std::vector<uint8_t> bytes(1084 + pattern_bytes * static_cast<size_t>(patterns), 0);
  for (size_t i = 0; i < title.size() && i < 20; ++i)
    bytes[i] = static_cast<uint8_t>(title[i]);
  // Sample 1: 16 words, volume 64, looped whole.
  bytes[20 + 23] = 16;
  bytes[20 + 25] = 64;
  bytes[20 + 29] = 16;
  bytes[950] = static_cast<uint8_t>(patterns);
  bytes[951] = 127;
  for (int p = 0; p < patterns; ++p)
    bytes[952 + static_cast<size_t>(p)] = static_cast<uint8_t>(p);
  bytes[1080] = 'M';
  bytes[1081] = '.';
  bytes[1082] = 'K';
  bytes[1083] = '.';
  for (int p = 0; p < patterns; ++p) {
    const size_t cell = 1084 + pattern_bytes * static_cast<size_t>(p);
    bytes[cell] = 428 >> 8;  // period 428
    bytes[cell + 1] = 428 & 0xFF;
    bytes[cell + 2] = 0x1F;  // sample 1, effect F: the speed
    bytes[cell + 3] = static_cast<uint8_t>(speed);
  }
  for (int i = 0; i < 32; ++i)
    bytes.push_back(i < 16 ? 100 : static_cast<uint8_t>(-100));
  return bytes;
}

}  // namespace testing_support
