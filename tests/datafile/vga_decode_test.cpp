// The default disk's pictures decode through the program's own DecodeRuns, exactly as the
// screens will decode them, to the pixels of their PNGs.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "host/datafile/data_file.h"
#include "host/datafile/layout.h"
#include "host/datafile/pictures.h"
#include "host/png/indexed_png.h"
#include "support/test_support.h"
#include "vga/display.h"

namespace {

struct Picture {
  const datafile::PictureKind* kind;
  const char* png;
};

TEST(DefaultDisk, PicturesDecodeThroughTheProgramsDecoderToTheirPngs) {
  const std::vector<uint8_t> bytes = testing_support::ReadWholeFile(
      std::filesystem::path(HB_BUILD_DIR) / "src/share/harpsbells/songs.h&b");
  ASSERT_GT(bytes.size(), datafile::kHiddenSongOffset);
  std::string error;
  testing_support::TestPc t;
  vga::Display display(*t.platform);
  const Picture pictures[] = {{&datafile::kTitlePicture, "title.png"},
                              {&datafile::kMenuPicture, "menu.png"},
                              {&datafile::kHiddenPicture, "hidden.png"}};
  for (const Picture& picture : pictures) {
    datafile::IndexedImage png;
    ASSERT_TRUE(datafile::ReadIndexedPng(
        std::filesystem::path(HB_DEFAULT_DISK_DIR) / "pictures" / picture.png, png, &error))
        << error;
    const datafile::PictureKind& kind = *picture.kind;
    std::span<const uint8_t> src = std::span(bytes).subspan(kind.offset, kind.budget_bytes);
    std::vector<uint8_t> pixels(png.pixels.size(), 0xEE);
    if (kind.packed_by_rows) {
      // As UnpackPlanarPicture does: one row of 4*80 bytes at a time, each from where the last
      // one ended.
      for (int row = 0; row < kind.rows; ++row) {
        src = display.DecodeRuns(
            src,
            std::span(pixels).subspan(static_cast<size_t>(row) * datafile::kScreenWidth,
                                      datafile::kScreenWidth),
            datafile::kScreenWidth);
      }
    } else {
      src = display.DecodeRuns(src, pixels, static_cast<uint16_t>(pixels.size()));
    }
    EXPECT_EQ(pixels, png.pixels) << picture.png;
    // What is left of the budget is the zero padding behind the runs.
    EXPECT_TRUE(std::all_of(src.begin(), src.end(), [](uint8_t b) { return b == 0; }))
        << picture.png;
    EXPECT_LT(src.size(), kind.budget_bytes) << picture.png;
  }
}

}  // namespace
