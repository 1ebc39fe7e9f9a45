// Which file a video name makes, the frame sizes taken, and where the picture lands in a frame.
#include <gtest/gtest.h>

#include <string>

#include "host/video/picture_scaler.h"
#include "host/video/video_format.h"

namespace {

using host::VideoSize;

TEST(VideoFormat, TheExtensionChoosesContainerAndCodecs) {
  struct Case {
    const char* file;
    const char* container;
    const char* video;
    const char* audio;
  };
  for (const Case& c :
       {Case{"run.mp4", "mp4", "libx264", "aac"}, Case{"dir.x/RUN.MP4", "mp4", "libx264", "aac"},
        Case{"run.webm", "webm", "libvpx-vp9", "libopus"},
        Case{"run.mkv", "matroska", "libx264", "flac"}}) {
    std::string error;
    const auto format = host::VideoFormatFor(c.file, &error);
    ASSERT_TRUE(format) << c.file;
    EXPECT_STREQ(format->container, c.container) << c.file;
    EXPECT_STREQ(format->video_codec, c.video) << c.file;
    EXPECT_STREQ(format->audio_codec, c.audio) << c.file;
  }
  for (const char* file : {"run.avi", "run", "mp4", "run.mp4.part", ".mkv/run"}) {
    std::string error;
    EXPECT_FALSE(host::VideoFormatFor(file, &error)) << file;
    EXPECT_NE(error.find(".mp4"), std::string::npos) << error;
  }
}

TEST(VideoFormat, SizesAreEvenAndInRange) {
  struct Case {
    const char* text;
    int width_px;  // 0: refused
    int height_px;
  };
  for (const Case& c :
       {Case{"1280x960", 1280, 960}, Case{"128X128", 128, 128}, Case{"4096x4096", 4096, 4096},
        Case{"1920x1080", 1920, 1080}, Case{"1281x960", 0, 0}, Case{"1280x961", 0, 0},
        Case{"126x960", 0, 0}, Case{"4098x960", 0, 0}, Case{"1280", 0, 0}, Case{"x960", 0, 0},
        Case{"1280x", 0, 0}, Case{"1280x960x2", 0, 0}, Case{"-1280x960", 0, 0},
        Case{"99999999999x960", 0, 0}, Case{" 1280x960", 0, 0}}) {
    std::string error;
    const auto size = host::ParseVideoSize(c.text, &error);
    if (c.width_px == 0) {
      EXPECT_FALSE(size) << c.text;
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    ASSERT_TRUE(size) << c.text << ": " << error;
    EXPECT_EQ(size->width_px, c.width_px) << c.text;
    EXPECT_EQ(size->height_px, c.height_px) << c.text;
  }
}

TEST(PictureScaler, ThePictureIsScaledByWholePixelsAndCentred) {
  struct Case {
    int width_px, height_px;
    VideoSize frame;
    host::PicturePlacement expected;  // factor, divisor, left, top, width, height
  };
  for (const Case& c : {
           Case{320, 200, {1280, 960}, {4, 1, 0, 80, 1280, 800}},
           Case{320, 240, {1280, 960}, {4, 1, 0, 0, 1280, 960}},
           Case{720, 400, {1280, 960}, {1, 1, 280, 280, 720, 400}},
           Case{720, 400, {1440, 1080}, {2, 1, 0, 140, 1440, 800}},
           Case{320, 200, {1920, 1080}, {5, 1, 160, 40, 1600, 1000}},
           // Odd margins are rounded down to even offsets.
           Case{320, 200, {650, 402}, {2, 1, 4, 0, 640, 400}},
           // Larger than the frame: shrunk by a whole divisor.
           Case{720, 400, {320, 240}, {1, 3, 40, 52, 240, 133}},
       }) {
    const host::PicturePlacement place = host::PlacePicture(c.width_px, c.height_px, c.frame);
    SCOPED_TRACE(std::to_string(c.width_px) + "x" + std::to_string(c.height_px) + " in " +
                 std::to_string(c.frame.width_px) + "x" + std::to_string(c.frame.height_px));
    EXPECT_EQ(place.factor, c.expected.factor);
    EXPECT_EQ(place.divisor, c.expected.divisor);
    EXPECT_EQ(place.left_px, c.expected.left_px);
    EXPECT_EQ(place.top_px, c.expected.top_px);
    EXPECT_EQ(place.width_px, c.expected.width_px);
    EXPECT_EQ(place.height_px, c.expected.height_px);
  }
}

TEST(PictureScaler, EachFramePixelIsItsNearestPicturePixelOnBlack) {
  // 3x2 pixels of distinct colours.
  machine::DisplayFrame picture;
  picture.width_px = 3;
  picture.height_px = 2;
  picture.pixels = {1, 2, 3, 4, 5, 6};
  for (int entry = 1; entry <= 6; ++entry) {
    picture.palette_rgb[entry * 3] = static_cast<uint8_t>(entry * 40);
    picture.palette_rgb[entry * 3 + 1] = static_cast<uint8_t>(entry);
    picture.palette_rgb[entry * 3 + 2] = 255;
  }
  const VideoSize frame{12, 10};  // factor 4: 12x8, its top margin of 1 rounded down to 0
  std::vector<uint8_t> rgb;
  host::ScalePicture(picture, frame, rgb);
  ASSERT_EQ(rgb.size(), 12u * 10 * 3);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x) {
      const uint8_t* pixel = &rgb[(y * 12 + x) * 3];
      uint8_t entry = 0;  // black below the picture
      if (y < 8) entry = picture.pixels[(y / 4) * 3 + x / 4];
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_EQ(pixel[0], picture.palette_rgb[entry * 3]);
      EXPECT_EQ(pixel[1], picture.palette_rgb[entry * 3 + 1]);
      EXPECT_EQ(pixel[2], picture.palette_rgb[entry * 3 + 2]);
    }
  }
  // No picture yet: a black frame.
  host::ScalePicture(machine::DisplayFrame{}, frame, rgb);
  EXPECT_EQ(rgb, std::vector<uint8_t>(12u * 10 * 3, 0));
}

}  // namespace
