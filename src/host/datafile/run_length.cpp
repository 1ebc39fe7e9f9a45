#include "host/datafile/run_length.h"

#include <algorithm>

namespace datafile {

namespace {

size_t RunLengthAt(std::span<const uint8_t> pixels, size_t start) {
  size_t end = start + 1;
  while (end < pixels.size() && pixels[end] == pixels[start] &&
         end - start < static_cast<size_t>(kMaxRepeat)) {
    ++end;
  }
  return end - start;
}

void FlushLiteral(std::span<const uint8_t> pixels, size_t start, size_t end,
                  std::vector<uint8_t>& out) {
  while (start < end) {
    const size_t n = std::min(end - start, static_cast<size_t>(kMaxLiteral));
    out.push_back(static_cast<uint8_t>(n - 1));
    out.insert(out.end(), pixels.begin() + static_cast<ptrdiff_t>(start),
               pixels.begin() + static_cast<ptrdiff_t>(start + n));
    start += n;
  }
}

}  // namespace

std::vector<uint8_t> PackRuns(std::span<const uint8_t> pixels) {
  std::vector<uint8_t> out;
  size_t literal_start = 0;
  size_t i = 0;
  while (i < pixels.size()) {
    const size_t run = RunLengthAt(pixels, i);
    // A pair costs two bytes either way; it only breaks a literal when three or more repeat.
    const bool repeat = run >= 3 || (run == 2 && literal_start == i);
    if (!repeat) {
      i += run;
      continue;
    }
    FlushLiteral(pixels, literal_start, i, out);
    out.push_back(static_cast<uint8_t>(0x101 - run));
    out.push_back(pixels[i]);
    i += run;
    literal_start = i;
  }
  FlushLiteral(pixels, literal_start, pixels.size(), out);
  return out;
}

std::vector<uint8_t> PackRows(std::span<const uint8_t> pixels, int width) {
  std::vector<uint8_t> out;
  for (size_t row = 0; row + static_cast<size_t>(width) <= pixels.size();
       row += static_cast<size_t>(width)) {
    const std::vector<uint8_t> packed = PackRuns(pixels.subspan(row, static_cast<size_t>(width)));
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

Unpacked UnpackRuns(std::span<const uint8_t> packed, size_t count) {
  Unpacked result;
  result.pixels.assign(count, 0);
  size_t in = 0;
  size_t out = 0;
  while (out < count) {
    if (in >= packed.size()) {
      result.complete = false;
      break;
    }
    const uint8_t control = packed[in++];
    size_t n = 0;
    if (control < 0x80) {
      n = size_t{control} + 1;
      const size_t available = std::min(n, packed.size() - in);
      const size_t kept = std::min(available, count - out);
      std::copy_n(packed.begin() + static_cast<ptrdiff_t>(in), kept,
                  result.pixels.begin() + static_cast<ptrdiff_t>(out));
      in += available;
      out += kept;
      if (available < n || kept < n) result.complete = false;
    } else {
      if (in >= packed.size()) {
        result.complete = false;
        break;
      }
      n = 0x101 - size_t{control};
      const size_t kept = std::min(n, count - out);
      std::fill_n(result.pixels.begin() + static_cast<ptrdiff_t>(out), kept, packed[in++]);
      out += kept;
      if (kept < n) result.complete = false;
    }
  }
  result.consumed_bytes = in;
  return result;
}

Unpacked UnpackRows(std::span<const uint8_t> packed, int width, int rows) {
  Unpacked result;
  for (int row = 0; row < rows; ++row) {
    const Unpacked line =
        UnpackRuns(packed.subspan(result.consumed_bytes), static_cast<size_t>(width));
    result.pixels.insert(result.pixels.end(), line.pixels.begin(), line.pixels.end());
    result.consumed_bytes += line.consumed_bytes;
    result.complete = result.complete && line.complete;
  }
  return result;
}

}  // namespace datafile
