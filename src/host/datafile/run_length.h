#pragma once
// The run-length picture format the screens decode: a control byte c in 00h..7Fh is followed by
// c+1 literal bytes; c in 80h..FFh by one byte written 101h-c times (129 down to 2). The linear
// pictures are one stream; the planar title is packed row by row, each row's runs ending exactly
// at its 320 pixels, since the screen decodes one row at a time.
#include <cstdint>
#include <span>
#include <vector>

namespace datafile {

inline constexpr int kMaxLiteral = 128;
inline constexpr int kMaxRepeat = 129;

// Packs `pixels`; decoding the result gives exactly `pixels` back.
std::vector<uint8_t> PackRuns(std::span<const uint8_t> pixels);
// Packs each row of `width` pixels on its own.
std::vector<uint8_t> PackRows(std::span<const uint8_t> pixels, int width);

struct Unpacked {
  std::vector<uint8_t> pixels;
  size_t consumed_bytes = 0;  // packed bytes read, up to the end of the last run
  bool complete = true;       // false when the runs ran out or overran the picture
};

// Decodes `count` pixels from `packed`. A run that would pass `count` is cut there; pixels the
// runs never reach stay 0.
Unpacked UnpackRuns(std::span<const uint8_t> packed, size_t count);
// Decodes `rows` rows of `width` pixels, each row decoded on its own from where the last ended.
Unpacked UnpackRows(std::span<const uint8_t> packed, int width, int rows);

}  // namespace datafile
