// Run-length packed pictures: a control byte c in 00h..7Fh is followed by c+1 literal bytes, one
// in 80h..FFh by one byte written 101h-c times.
#include <algorithm>

#include "vga/display.h"

namespace vga {

namespace {

constexpr uint8_t kFirstRepeatControl = 0x80;
constexpr uint16_t kMapMaskIndex = 0x02;

// Decodes into `write(position, value)` for positions 0..count-1. A run longer than what is left
// is consumed whole but written only up to `count`; a stream that ends early ends the picture.
template <class Write>
std::span<const uint8_t> DecodeInto(std::span<const uint8_t> src, uint16_t count, Write&& write) {
  size_t in = 0;
  uint16_t written = 0;
  while (written < count && in < src.size()) {
    const uint8_t control = src[in++];
    if (control < kFirstRepeatControl) {
      const size_t literal = std::min<size_t>(control + 1u, src.size() - in);
      const size_t take = std::min<size_t>(literal, count - written);
      for (size_t i = 0; i < take; ++i)
        write(static_cast<uint16_t>(written + i), src[in + i]);
      written = static_cast<uint16_t>(written + take);
      in += literal;
    } else {
      if (in == src.size()) break;
      const uint8_t value = src[in++];
      const uint16_t repeat = static_cast<uint16_t>(0x101 - control);
      const uint16_t take = std::min<uint16_t>(repeat, static_cast<uint16_t>(count - written));
      for (uint16_t i = 0; i < take; ++i)
        write(static_cast<uint16_t>(written + i), value);
      written = static_cast<uint16_t>(written + take);
    }
  }
  return src.subspan(in);
}

}  // namespace

std::span<const uint8_t> Display::DecodeRuns(std::span<const uint8_t> src, std::span<uint8_t> dst,
                                             uint16_t count) {
  const auto limit = static_cast<uint16_t>(std::min<size_t>(count, dst.size()));
  return DecodeInto(src, limit, [&](uint16_t position, uint8_t value) { dst[position] = value; });
}

std::span<const uint8_t> Display::DecodeRuns(std::span<const uint8_t> src, uint16_t offset,
                                             uint16_t count) {
  return DecodeInto(src, count, [&](uint16_t position, uint8_t value) {
    platform_.VideoWrite(static_cast<uint16_t>(offset + position), value);
  });
}

void Display::SelectPlane(int plane) {
  platform_.PortOutWord(kSequencerPort, static_cast<uint16_t>((1u << plane) << 8 | kMapMaskIndex));
}

void Display::CopyToPlanes(std::span<const uint8_t> src, uint16_t dst, uint16_t bytes_per_plane,
                           uint16_t rows, uint16_t extra) {
  size_t row_start = 0;
  for (uint16_t row = 0; row < rows; ++row) {
    for (int plane = 0; plane < 4; ++plane) {
      SelectPlane(plane);
      for (uint16_t i = 0; i < bytes_per_plane; ++i) {
        const size_t from = row_start + plane + size_t{i} * 4;
        if (from >= src.size()) break;  // a short source leaves the rest of the row as it was
        platform_.VideoWrite(static_cast<uint16_t>(dst + i), src[from]);
      }
    }
    row_start += size_t{bytes_per_plane} * 4;
    dst = static_cast<uint16_t>(dst + bytes_per_plane + extra);
  }
}

std::span<const uint8_t> Display::UnpackPlanarPicture(std::span<const uint8_t> src, uint16_t dst,
                                                      uint16_t bytes_per_plane, uint16_t rows,
                                                      uint16_t extra) {
  const uint32_t row_bytes = uint32_t{bytes_per_plane} * 4;
  // A row buffer above the heap's block limit, or none at all, leaves the screen as it is.
  if (row_bytes == 0 || row_bytes > platform::kMaxHeapBlockBytes) return src;
  const auto size = static_cast<uint16_t>(row_bytes);
  const platform::HeapBlock buffer = platform_.GetMem(size);
  if (!buffer) return src;
  const std::span<uint8_t> row(buffer.bytes, size);
  for (uint16_t r = 0; r < rows; ++r) {
    src = DecodeRuns(src, row, size);
    CopyToPlanes(row, dst, bytes_per_plane, 1, extra);
    dst = static_cast<uint16_t>(dst + bytes_per_plane + extra);
  }
  platform_.FreeMem(buffer, size);
  return src;
}

}  // namespace vga
