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

// A 4-channel "M.K." module with one pattern of empty rows and no samples.
inline std::vector<uint8_t> SilentModule() {
  std::vector<uint8_t> bytes(1084 + 1024, 0);
  bytes[950] = 1;  // song length
  bytes[1080] = 'M';
  bytes[1081] = '.';
  bytes[1082] = 'K';
  bytes[1083] = '.';
  return bytes;
}

// An "M.K." module of one pattern that strikes `sample` (signed bytes, looped whole) on all four
// channels at full volume together, at each of `periods` on rows 0, 16, 32 and 48.
inline std::vector<uint8_t> FullVolumeModule(const std::vector<int8_t>& sample,
                                             const std::vector<uint16_t>& periods) {
  std::vector<uint8_t> bytes(1084 + 1024, 0);
  const size_t words = sample.size() / 2;
  bytes[42] = static_cast<uint8_t>(words >> 8);
  bytes[43] = static_cast<uint8_t>(words & 0xFF);
  bytes[45] = 64;
  bytes[48] = bytes[42];
  bytes[49] = bytes[43];
  bytes[950] = 1;
  bytes[951] = 127;
  bytes[1080] = 'M';
  bytes[1081] = '.';
  bytes[1082] = 'K';
  bytes[1083] = '.';
  for (size_t n = 0; n < periods.size() && n < 4; ++n) {
    for (size_t channel = 0; channel < 4; ++channel) {
      const size_t cell = 1084 + n * 16 * 16 + channel * 4;
      bytes[cell] = static_cast<uint8_t>(periods[n] >> 8);
      bytes[cell + 1] = static_cast<uint8_t>(periods[n] & 0xFF);
      bytes[cell + 2] = 0x10;  // sample 1
    }
  }
  for (const int8_t value : sample)
    bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

}  // namespace testing_support
