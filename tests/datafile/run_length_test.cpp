// The run-length packer and its host-side decoder: the format's control bytes, round trips of
// awkward pixel patterns, the title's row-by-row packing, and streams that do not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/datafile/run_length.h"

namespace {

using datafile::PackRows;
using datafile::PackRuns;
using datafile::UnpackRows;
using datafile::UnpackRuns;

std::vector<uint8_t> Repeat(uint8_t value, size_t count) {
  return std::vector<uint8_t>(count, value);
}

std::vector<uint8_t> Counting(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(RunLength, ControlBytesDecodeAsTheFormatSays) {
  struct Case {
    std::string name;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> pixels;
  };
  std::vector<uint8_t> literal128 = {0x7F};
  const std::vector<uint8_t> counting = Counting(128);
  literal128.insert(literal128.end(), counting.begin(), counting.end());
  const Case cases[] = {
      {"80h repeats 129 times", {0x80, 7}, Repeat(7, 129)},
      {"FFh repeats twice", {0xFF, 3}, Repeat(3, 2)},
      {"00h copies one byte", {0x00, 9}, {9}},
      {"7Fh copies 128 bytes", literal128, counting},
      {"runs follow each other", {0xFE, 1, 0x01, 2, 3}, {1, 1, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    const auto result = UnpackRuns(c.packed, c.pixels.size());
    EXPECT_EQ(result.pixels, c.pixels) << c.name;
    EXPECT_EQ(result.consumed_bytes, c.packed.size()) << c.name;
    EXPECT_TRUE(result.complete) << c.name;
  }
}

TEST(RunLength, PackedPixelsDecodeToThemselvesInFewBytes) {
  struct Case {
    std::string name;
    std::vector<uint8_t> pixels;
    size_t packed_bytes;
  };
  const Case cases[] = {
      {"one pixel", {5}, 2},
      {"a pair", {5, 5}, 2},
      {"129 alike fill one run", Repeat(4, 129), 2},
      {"130 alike need a second control", Repeat(4, 130), 4},
      {"a whole screen of one colour", Repeat(0, 62400), 2 * (62400 / 129 + 1)},
      {"128 different fill one literal", Counting(128), 129},
      {"129 different need a second control", Counting(129), 131},
      {"a pair inside a literal stays literal", {1, 2, 3, 3, 4, 5}, 7},
      {"three alike break a literal", Join({{1, 2}, Repeat(9, 3), {4}}), 7},
      {"alternating pairs", Join({Repeat(1, 2), Repeat(2, 2), Repeat(1, 2), Repeat(2, 2)}), 8},
      {"long runs between literals", Join({Counting(5), Repeat(8, 300), Counting(3)}), 16},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> packed = PackRuns(c.pixels);
    EXPECT_EQ(packed.size(), c.packed_bytes) << c.name;
    const auto result = UnpackRuns(packed, c.pixels.size());
    EXPECT_EQ(result.pixels, c.pixels) << c.name;
    EXPECT_EQ(result.consumed_bytes, packed.size()) << c.name;
    EXPECT_TRUE(result.complete) << c.name;
  }
}

TEST(RunLength, RowsArePackedEachOnItsOwn) {
  constexpr int kWidth = 320;
  constexpr int kRows = 6;
  std::vector<uint8_t> pixels;
  for (int row = 0; row < kRows; ++row) {
    // Each row ends in the colour the next one starts with, so a stream across rows would merge.
    const std::vector<uint8_t> line = Join({Repeat(static_cast<uint8_t>(row), 300), Counting(10),
                                            Repeat(static_cast<uint8_t>(row + 1), 10)});
    pixels.insert(pixels.end(), line.begin(), line.end());
  }
  const std::vector<uint8_t> packed = PackRows(pixels, kWidth);
  size_t at = 0;
  for (int row = 0; row < kRows; ++row) {
    const auto line = UnpackRuns(std::span(packed).subspan(at), kWidth);
    ASSERT_TRUE(line.complete) << "row " << row << " ends inside a run";
    EXPECT_TRUE(std::equal(line.pixels.begin(), line.pixels.end(), pixels.begin() + row * kWidth))
        << "row " << row;
    at += line.consumed_bytes;
  }
  EXPECT_EQ(at, packed.size());
  EXPECT_EQ(UnpackRows(packed, kWidth, kRows).pixels, pixels);
}

TEST(RunLength, StreamsThatDoNotFitStayInsideThePicture) {
  // A run past the end is cut; a stream that ends early leaves the rest at 0.
  const auto overrun = UnpackRuns(std::vector<uint8_t>{0xFE, 1, 0x80, 2}, 5);
  EXPECT_EQ(overrun.pixels, (std::vector<uint8_t>{1, 1, 1, 2, 2}));
  EXPECT_FALSE(overrun.complete);
  const auto literal_overrun = UnpackRuns(std::vector<uint8_t>{0x03, 1, 2, 3, 4}, 2);
  EXPECT_EQ(literal_overrun.pixels, (std::vector<uint8_t>{1, 2}));
  EXPECT_FALSE(literal_overrun.complete);
  const auto short_stream = UnpackRuns(std::vector<uint8_t>{0x02, 7, 8}, 6);
  EXPECT_EQ(short_stream.pixels, (std::vector<uint8_t>{7, 8, 0, 0, 0, 0}));
  EXPECT_FALSE(short_stream.complete);
  const auto no_value = UnpackRuns(std::vector<uint8_t>{0x90}, 4);
  EXPECT_EQ(no_value.pixels, Repeat(0, 4));
  EXPECT_FALSE(no_value.complete);
}

}  // namespace
