// Indexed PNGs and the VGA palette scaling: every 6-bit level survives the trip through 8 bits,
// images come back as written, and files that are not indexed PNGs are refused.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include "host/png/indexed_png.h"
#include "support/test_support.h"

namespace {

using datafile::IndexedImage;

TEST(IndexedPng, EveryVgaLevelSurvivesTheEightBitPalette) {
  for (int level = 0; level <= 63; ++level) {
    const uint8_t png = datafile::VgaLevelToPng(static_cast<uint8_t>(level));
    EXPECT_EQ(datafile::PngLevelToVga(png), level) << level;
  }
  EXPECT_EQ(datafile::VgaLevelToPng(0), 0);
  EXPECT_EQ(datafile::VgaLevelToPng(63), 255);
  EXPECT_EQ(datafile::VgaLevelToPng(200), 255);  // the DAC's six bits hold no more
  EXPECT_EQ(datafile::PngLevelToVga(128), 32);
}

TEST(IndexedPng, ImagesComeBackAsWritten) {
  testing_support::TempDir dir;
  IndexedImage image;
  image.width = 7;
  image.height = 3;
  for (int i = 0; i < 21; ++i)
    image.pixels.push_back(static_cast<uint8_t>(i * 12));
  for (size_t i = 0; i < image.rgb.size(); ++i)
    image.rgb[i] = static_cast<uint8_t>(i * 5);
  std::string error;
  ASSERT_TRUE(datafile::WriteIndexedPng(dir.path() / "a.png", image, &error)) << error;
  ASSERT_TRUE(datafile::WriteIndexedPng(dir.path() / "b.png", image, &error)) << error;
  EXPECT_EQ(testing_support::ReadWholeFile(dir.path() / "a.png"),
            testing_support::ReadWholeFile(dir.path() / "b.png"));
  IndexedImage back;
  ASSERT_TRUE(datafile::ReadIndexedPng(dir.path() / "a.png", back, &error)) << error;
  EXPECT_EQ(back.width, 7);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.pixels, image.pixels);
  EXPECT_EQ(back.rgb, image.rgb);
}

// An RGB PNG, as a paint program saves a picture that was not kept indexed.
void WriteRgbPng(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, 2, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  uint8_t row[6] = {255, 0, 0, 0, 255, 0};
  png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

TEST(IndexedPng, RefusesWhatIsNoIndexedPng) {
  testing_support::TempDir dir;
  WriteRgbPng(dir.path() / "rgb.png");
  dir.Write("junk.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"rgb.png", "is not an indexed-colour PNG"},
      {"junk.png", "is not a readable PNG file"},
      {"missing.png", "cannot read"},
      {".", "is a directory, not a regular file"},
  };
  for (const Case& c : cases) {
    IndexedImage image;
    std::string error;
    EXPECT_FALSE(datafile::ReadIndexedPng(dir.path() / c.file, image, &error)) << c.file;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.file << ": " << error;
  }
}

}  // namespace
