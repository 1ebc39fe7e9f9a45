// The program's VGA helpers, checked where the hardware sees them: the ports, the DAC, the
// planes and the displayed picture of the emulated VGA.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <vector>

#include "host/datafile/run_length.h"
#include "machine/display_frame.h"
#include "support/test_support.h"
#include "vga/display.h"

namespace {

using testing_support::TestPc;

struct Rig {
  TestPc t;
  vga::Display display{*t.platform};
  machine::Vga& chip() { return t.pc->vga(); }
  machine::DisplayFrame Capture() {
    machine::DisplayFrame frame;
    t.pc->CaptureDisplay(frame);
    return frame;
  }
};

using PortWrite = std::pair<uint16_t, uint8_t>;

// Records every port write the program makes while `action` runs.
template <class Action>
std::vector<PortWrite> LogWrites(Rig& rig, Action&& action) {
  std::vector<PortWrite> writes;
  {
    const wiring::Subscription logging = rig.t.pc->port_written.Subscribe(
        [&](uint16_t port, uint8_t value, uint64_t) { writes.emplace_back(port, value); });
    action();
  }
  return writes;
}

// A picture whose every pixel differs from its neighbours and from the rows around it.
std::vector<uint8_t> TestPicture(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x * 3 + y * 7 + (x / 40));
  return pixels;
}

uint8_t PixelAt(const machine::DisplayFrame& frame, int x, int y) {
  return frame.pixels[static_cast<size_t>(y) * frame.width_px + x];
}

TEST(FadePalette, StepsZeroOneAndLastOverEveryComputedByte) {
  vga::Palette from{}, to{}, out{};
  for (size_t i = 0; i < from.size(); ++i) {
    from[i] = static_cast<uint8_t>(i % 64);
    to[i] = static_cast<uint8_t>(63 - i % 64);
  }
  struct Case {
    uint8_t step;
    const vga::Palette* expected;
  };
  for (const Case c : {Case{0, &from}, Case{63, &to}}) {
    out.fill(0xAA);
    vga::FadePalette(from, to, out, 65, 63, c.step);
    for (int i = 0; i <= 3 * 64; ++i)
      EXPECT_EQ(out[i], (*c.expected)[i]) << "byte " << i;
    // Bytes past 3*(n-1) keep what out held.
    EXPECT_EQ(out[3 * 64 + 1], 0xAA);
  }
  // 63 down to 0: 62 at step 1 (signed, truncating toward zero), then falling step by step.
  vga::Palette bright{}, black{};
  bright.fill(63);
  uint8_t previous = 63;
  for (uint8_t step = 1; step <= 63; ++step) {
    vga::FadePalette(bright, black, out, 33, 63, step);
    if (step == 1) {
      EXPECT_EQ(out[0], 62);
    }
    EXPECT_LT(out[96], previous) << "step " << int{step};
    previous = out[96];
  }
  EXPECT_EQ(previous, 0);
}

TEST(FadePalette, ZeroStepsGivesTheTargetInsteadOfDividingByZero) {
  vga::Palette from{}, to{}, out{};
  to.fill(40);
  vga::FadePalette(from, to, out, 2, 0, 0);
  EXPECT_EQ(out[0], 40);
  EXPECT_EQ(out[3], 40);
  EXPECT_EQ(out[6], 0);
}

TEST(SetPalette, FullUploadWritesIndexAnd765BytesAndLeavesEntry255) {
  Rig rig;
  vga::Palette palette;
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<uint8_t>((i * 5) % 64);
  const auto before_255 = rig.chip().DacEntry(255);
  const auto writes = LogWrites(rig, [&] { rig.display.SetPalette(0, 255, palette); });
  ASSERT_EQ(writes.size(), 1u + 765u);
  EXPECT_EQ(writes[0], PortWrite(0x3C8, 0));
  for (size_t i = 0; i < 765; ++i)
    ASSERT_EQ(writes[1 + i], PortWrite(0x3C9, palette[i])) << i;
  EXPECT_EQ(rig.chip().DacEntry(254),
            (std::array<uint8_t, 3>{palette[762], palette[763], palette[764]}));
  EXPECT_EQ(rig.chip().DacEntry(255), before_255);
}

TEST(DecodeRuns, ControlBytesRunsAndTheDestinationsEnd) {
  struct Case {
    const char* name;
    std::vector<uint8_t> packed;
    uint16_t count;
    std::vector<uint8_t> expected;  // the destination afterwards (count bytes, then guards)
    size_t consumed;
  };
  std::vector<uint8_t> literals(128);
  std::iota(literals.begin(), literals.end(), uint8_t{1});
  std::vector<uint8_t> literal_run(1 + literals.size(), 0x7F);
  std::copy(literals.begin(), literals.end(), literal_run.begin() + 1);
  const std::vector<Case> cases = {
      {"80h: 129 copies", {0x80, 0x55}, 129, std::vector<uint8_t>(129, 0x55), 2},
      {"FFh: 2 copies", {0xFF, 0x11, 0x00, 0x22}, 3, {0x11, 0x11, 0x22}, 4},
      {"7Fh: 128 literals", literal_run, 128, literals, 129},
      {"fill longer than the count",
       {0x80, 0x66, 0x00, 0x01},
       10,
       std::vector<uint8_t>(10, 0x66),
       2},
      {"literals longer than the count", {0x04, 1, 2, 3, 4, 5, 0x00, 9}, 3, {1, 2, 3}, 6},
      {"stream ends inside a literal run", {0x05, 1, 2}, 6, {1, 2, 0xEE, 0xEE, 0xEE, 0xEE}, 3},
      {"stream ends before a fill byte", {0x00, 7, 0x90}, 4, {7, 0xEE, 0xEE, 0xEE}, 3},
      {"count 0 reads nothing", {0x80, 0x55}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    std::vector<uint8_t> buffer(c.count + 4, 0xEE);
    const auto rest =
        rig.display.DecodeRuns(c.packed, std::span<uint8_t>(buffer.data(), c.count), c.count);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.count), c.expected) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(buffer.end() - 4, buffer.end()), std::vector<uint8_t>(4, 0xEE))
        << c.name << ": wrote past the destination";
    EXPECT_EQ(rest.data(), c.packed.data() + c.consumed) << c.name;
  }
}

TEST(DecodeRuns, ACountAboveTheBufferStopsAtTheBuffersEnd) {
  Rig rig;
  std::vector<uint8_t> buffer(20, 0xEE);
  const std::vector<uint8_t> packed = {0x80, 0x01};
  rig.display.DecodeRuns(packed, std::span<uint8_t>(buffer.data(), 16), 129);
  EXPECT_EQ(buffer[15], 0x01);
  EXPECT_EQ(buffer[16], 0xEE);
}

TEST(DecodeRuns, RowAfterRowConsumes254RowsExactly) {
  Rig rig;
  const auto picture = TestPicture(320, 254);
  const auto packed = datafile::PackRows(picture, 320);
  std::span<const uint8_t> src = packed;
  std::vector<uint8_t> row(320);
  for (int y = 0; y < 254; ++y) {
    src = rig.display.DecodeRuns(src, row, 320);
    ASSERT_TRUE(std::equal(row.begin(), row.end(), picture.begin() + y * 320)) << "row " << y;
  }
  EXPECT_TRUE(src.empty());
}

TEST(DecodeRuns, LinearPictureIntoMode13h) {
  Rig rig;
  rig.display.SetLinearMode();
  const auto picture = TestPicture(320, 195);
  const auto packed = datafile::PackRuns(picture);
  const auto rest = rig.display.DecodeRuns(packed, uint16_t{0}, 62400);
  EXPECT_TRUE(rest.empty());
  const auto frame = rig.Capture();
  ASSERT_EQ(frame.width_px, 320);
  ASSERT_EQ(frame.height_px, 200);
  for (int y : {0, 60, 194})
    for (int x : {0, 1, 2, 3, 161, 319})
      EXPECT_EQ(PixelAt(frame, x, y), picture[y * 320 + x]) << x << "," << y;
  EXPECT_EQ(PixelAt(frame, 10, 195), 0);  // below the picture the mode set's clear remains
}

TEST(InitPlanarMode, PortSequenceCrtcTableAndInterruptsLeftOff) {
  Rig rig;
  const auto writes = LogWrites(rig, [&] { rig.display.InitPlanarMode(); });
  std::vector<PortWrite> expected = {{0x3C4, 0x00}, {0x3C5, 0x01}, {0x3C4, 0x04}, {0x3C5, 0x06},
                                     {0x3C2, 0xC3}, {0x3C4, 0x00}, {0x3C5, 0x03}, {0x3D4, 0x11},
                                     {0x3D5, 0x0E}};  // mode 13h's 8Eh without bit 7
  for (uint8_t i = 0; i < 25; ++i) {
    expected.emplace_back(0x3D4, i);
    expected.emplace_back(0x3D5, vga::kPlanarCrtc[i]);
  }
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(rig.t.pc->VideoMode(), 0x13);
  EXPECT_FALSE(rig.t.platform->InterruptsEnabled());
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(rig.chip().Crtc(i), vga::kPlanarCrtc[i]) << i;
  EXPECT_EQ(rig.chip().Sequencer(4), 0x06);
  EXPECT_EQ(rig.chip().RefreshMillihertz(), 59940u);
  const auto frame = rig.Capture();
  EXPECT_EQ(frame.width_px, 320);
  EXPECT_EQ(frame.height_px, 240);
}

TEST(UnpackPlanarPicture, PixelXYLandsInPlaneXMod4AtY80PlusXDiv4) {
  Rig rig;
  rig.display.InitPlanarMode();
  const auto picture = TestPicture(320, 240);
  const auto packed = datafile::PackRows(picture, 320);
  const uint32_t free_before = rig.t.platform->MaxAvail();
  const auto rest = rig.display.UnpackPlanarPicture(packed, 0, 80, 240, 0);
  EXPECT_TRUE(rest.empty());
  EXPECT_EQ(rig.t.platform->MaxAvail(), free_before);  // the row buffer went back
  for (int y : {0, 1, 100, 239})
    for (int x : {0, 1, 2, 3, 4, 7, 318, 319})
      EXPECT_EQ(rig.chip().Plane(x % 4, static_cast<uint16_t>(y * 80 + x / 4)),
                picture[y * 320 + x])
          << x << "," << y;
  const auto frame = rig.Capture();
  EXPECT_EQ(frame.pixels, picture);
}

TEST(UnpackPlanarPicture, TitleDrawnFromFBA0WrapsSoRows14To253FillTheScreen) {
  Rig rig;
  rig.display.InitPlanarMode();
  const auto picture = TestPicture(320, 254);
  const auto packed = datafile::PackRows(picture, 320);
  EXPECT_TRUE(rig.display.UnpackPlanarPicture(packed, 0xFBA0, 80, 254, 0).empty());
  // Rows 0..13 fill the segment's last 1120 bytes of each plane.
  EXPECT_EQ(rig.chip().Plane(0, 0xFBA0), picture[0]);
  EXPECT_EQ(rig.chip().Plane(3, 0xFFFF), picture[13 * 320 + 319]);
  const auto frame = rig.Capture();
  const std::vector<uint8_t> shown(picture.begin() + 14 * 320, picture.end());
  EXPECT_EQ(frame.pixels, shown);
}

TEST(CopyToPlanes, SelectsEachPlaneByWordWriteAndStridesByBytesPlusExtra) {
  Rig rig;
  rig.display.InitPlanarMode();
  std::vector<uint8_t> src(2 * 4 * 3);  // two rows of three groups of four pixels
  std::iota(src.begin(), src.end(), uint8_t{1});
  const auto writes = LogWrites(rig, [&] { rig.display.CopyToPlanes(src, 0x0100, 3, 2, 5); });
  const std::vector<PortWrite> selects = {{0x3C4, 0x02}, {0x3C5, 0x01}, {0x3C4, 0x02},
                                          {0x3C5, 0x02}, {0x3C4, 0x02}, {0x3C5, 0x04},
                                          {0x3C4, 0x02}, {0x3C5, 0x08}};
  ASSERT_EQ(writes.size(), 16u);
  EXPECT_EQ(std::vector<PortWrite>(writes.begin(), writes.begin() + 8), selects);
  for (int row = 0; row < 2; ++row)
    for (int plane = 0; plane < 4; ++plane)
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rig.chip().Plane(plane, static_cast<uint16_t>(0x0100 + row * 8 + i)),
                  src[row * 12 + plane + i * 4]);
  EXPECT_EQ(rig.chip().Plane(0, 0x0103), 0);  // the extra bytes are skipped, not written
}

TEST(WaitRetrace, ReturnsAtTheStartOfTheNextRetraceEvenFromInsideOne) {
  Rig rig;
  std::vector<uint64_t> starts;
  const wiring::Subscription retraces =
      rig.t.pc->retrace_started.Subscribe([&](uint64_t now) { starts.push_back(now); });
  rig.display.WaitRetrace();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_LE(rig.t.pc->Now() - starts[0], 2u);
  // Called again at once, inside that retrace: it waits for the following one.
  rig.display.WaitRetrace();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_LE(rig.t.pc->Now() - starts[1], 2u);
  EXPECT_NEAR(static_cast<double>(starts[1] - starts[0]), 1193180.0 / 70.086, 2.0);
}

TEST(FadeStep, UploadsSixtyFourColoursRightAfterTheRetraceBegins) {
  Rig rig;
  vga::Palette from{}, to{};
  to.fill(63);
  bool first_in_retrace = false;
  bool all_below_the_display = true;
  int data_writes = 0;
  uint64_t retrace_start = 0;
  const wiring::Subscription retraces =
      rig.t.pc->retrace_started.Subscribe([&](uint64_t now) { retrace_start = now; });
  const wiring::Subscription uploads =
      rig.t.pc->port_written.Subscribe([&](uint16_t port, uint8_t, uint64_t now) {
        if (port != 0x3C9) return;
        if (data_writes++ == 0) first_in_retrace = (rig.chip().InputStatus1(now) & 0x08) != 0;
        // The retrace lasts two lines; the rest of the upload falls in the vertical blank, the
        // 37 lines (1402 clocks) from the retrace's start (line 412) to the frame's end (449).
        all_below_the_display = all_below_the_display && now - retrace_start < 1402;
      });
  const auto entry_64 = rig.chip().DacEntry(64);
  rig.display.FadeStep(32, to, from);
  EXPECT_EQ(data_writes, 192);
  EXPECT_TRUE(first_in_retrace);
  EXPECT_TRUE(all_below_the_display);
  EXPECT_EQ(rig.chip().DacEntry(0), (std::array<uint8_t, 3>{32, 32, 32}));
  EXPECT_EQ(rig.chip().DacEntry(63), (std::array<uint8_t, 3>{32, 32, 32}));
  EXPECT_EQ(rig.chip().DacEntry(64), entry_64);
  EXPECT_EQ(rig.display.WorkBuffer[3 * 64], 32);  // n = 65 computes colour 64 too
}

}  // namespace
