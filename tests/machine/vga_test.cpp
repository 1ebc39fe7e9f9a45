// The emulated VGA as the program and the host see it: register ports, the DAC, the retrace on
// the virtual clock, and the picture computed from video memory and the registers.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "machine/constants.h"
#include "machine/display_frame.h"
#include "machine/vga.h"
#include "support/test_support.h"

namespace {

using testing_support::TestPc;

constexpr std::array<uint8_t, 25> kPlanarCrtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0xC0, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xC3, 0xFF};

void WriteCrtc(platform::Platform& p, uint8_t index, uint8_t value) {
  p.PortOut(0x3D4, index);
  p.PortOut(0x3D5, value);
}

// Mode 13h unchained into 320x240, written straight to the ports.
void EnterPlanarMode(platform::Platform& p) {
  p.SetVideoMode(0x13);
  p.PortOut(0x3C4, 0x04);
  p.PortOut(0x3C5, 0x06);
  p.PortOut(0x3C2, 0xC3);
  WriteCrtc(p, 0x11, 0x0E);
  for (uint8_t i = 0; i < kPlanarCrtc.size(); ++i)
    WriteCrtc(p, i, kPlanarCrtc[i]);
}

void SelectPlanes(platform::Platform& p, uint8_t mask) {
  p.PortOut(0x3C4, 0x02);
  p.PortOut(0x3C5, mask);
}

uint8_t PixelAt(const machine::DisplayFrame& frame, int x, int y) {
  return frame.pixels[static_cast<size_t>(y) * frame.width_px + x];
}

// Retrace starts seen over one emulated second.
int RetracesPerSecond(TestPc& t) {
  int count = 0;
  const wiring::Subscription counting = t.pc->retrace_started.Subscribe([&](uint64_t) { ++count; });
  t.pc->AdvanceClocks(machine::kPitClockHz);
  return count;
}

TEST(Vga, RefreshRateFollowsClockSelectAndVerticalTotal) {
  TestPc t;
  EXPECT_EQ(t.pc->vga().RefreshMillihertz(), 70086u);  // 28.322 MHz / (900 * 449)
  EXPECT_EQ(RetracesPerSecond(t), 70);
  t.platform->SetVideoMode(0x13);
  EXPECT_EQ(t.pc->vga().RefreshMillihertz(), 70086u);  // 25.175 MHz / (800 * 449)
  EXPECT_EQ(RetracesPerSecond(t), 70);
  EnterPlanarMode(*t.platform);
  EXPECT_EQ(t.pc->vga().RefreshMillihertz(), 59940u);  // 25.175 MHz / (800 * 525)
  EXPECT_EQ(RetracesPerSecond(t), 60);
}

TEST(Vga, RetraceStartsWhenInputStatusRaisesBit3AndLastsTwoLines) {
  TestPc t;
  std::vector<uint64_t> starts;
  const wiring::Subscription retraces =
      t.pc->retrace_started.Subscribe([&](uint64_t now) { starts.push_back(now); });
  t.pc->AdvanceClocks(machine::kPitClockHz / 10);
  ASSERT_GE(starts.size(), 3u);
  const machine::Vga& vga = t.pc->vga();
  for (uint64_t start : starts) {
    EXPECT_EQ(vga.InputStatus1(start) & 0x08, 0x08);
    EXPECT_EQ(vga.InputStatus1(start - 1) & 0x08, 0);
    // Two lines of 31.78 us are about 75.8 input clocks.
    EXPECT_EQ(vga.InputStatus1(start + 75) & 0x08, 0x08);
    EXPECT_EQ(vga.InputStatus1(start + 77) & 0x08, 0);
    // Retrace lies in the vertical blank: the display is off.
    EXPECT_EQ(vga.InputStatus1(start) & 0x01, 0x01);
  }
}

TEST(Vga, PollingTheStatusRunsTheClockToEachChangeAndReturnsOnlyTrueValues) {
  TestPc t;
  auto& p = *t.platform;
  const machine::Vga& vga = t.pc->vga();
  p.PortIn(0x3DA);
  int reads = 0;
  // Wait for the end of a retrace, then for the start of the next one, as the program does.
  uint8_t value = 0;
  do {
    const uint64_t at = t.pc->Now();
    value = p.PortIn(0x3DA);
    ++reads;
    // A skipped poll reads at a later clock; whatever it returns, the chip shows then too.
    EXPECT_EQ(value, vga.InputStatus1(t.pc->Now() - 1)) << "read at " << at;
  } while (!(value & 0x08));
  const uint64_t retrace = t.pc->Now() - 1;
  EXPECT_EQ(vga.InputStatus1(retrace - 1) & 0x08, 0) << "the poll overshot the retrace";
  // Without the run to the next change this takes thousands of reads per frame.
  EXPECT_LT(reads, 2000);
}

TEST(Vga, CrtcWriteProtectionGuardsRegisters0To7ExceptLineCompareBit8) {
  TestPc t;
  auto& p = *t.platform;
  const machine::Vga& vga = t.pc->vga();
  WriteCrtc(p, 0x11, 0x8E);  // protection on
  WriteCrtc(p, 0x00, 0x12);
  WriteCrtc(p, 0x06, 0x34);
  WriteCrtc(p, 0x07, 0x00);
  WriteCrtc(p, 0x09, 0x40);  // not protected
  EXPECT_EQ(vga.Crtc(0x00), 0x5F);
  EXPECT_EQ(vga.Crtc(0x06), 0xBF);
  EXPECT_EQ(vga.Crtc(0x07), 0x0F);  // 1Fh with only bit 4 written
  EXPECT_EQ(vga.Crtc(0x09), 0x40);
  p.PortOut(0x3D4, 0x11);
  p.PortOut(0x3D5, p.PortIn(0x3D5) & 0x7F);
  WriteCrtc(p, 0x00, 0x12);
  EXPECT_EQ(vga.Crtc(0x00), 0x12);
  p.PortOut(0x3D4, 0x00);
  EXPECT_EQ(p.PortIn(0x3D5), 0x12);
}

TEST(Vga, DacIndexAutoIncrementsAndKeepsSixBits) {
  TestPc t;
  auto& p = *t.platform;
  p.PortOut(0x3C8, 254);
  for (uint8_t v : {0x3F, 0x40, 0xFF, 1, 2, 3, 4, 5, 6})
    p.PortOut(0x3C9, v);
  const machine::Vga& vga = t.pc->vga();
  EXPECT_EQ(vga.DacEntry(254), (std::array<uint8_t, 3>{0x3F, 0x00, 0x3F}));
  EXPECT_EQ(vga.DacEntry(255), (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(vga.DacEntry(0), (std::array<uint8_t, 3>{4, 5, 6}));  // the index wraps
  p.PortOut(0x3C7, 255);
  std::vector<uint8_t> read;
  for (int i = 0; i < 6; ++i)
    read.push_back(p.PortIn(0x3C9));
  EXPECT_EQ(read, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  machine::DisplayFrame frame;
  t.pc->CaptureDisplay(frame);
  EXPECT_EQ(frame.palette_rgb[254 * 3], 0xFF);  // 6-bit 3Fh scales to 8-bit FFh
  EXPECT_EQ(frame.palette_rgb[255 * 3 + 2], 12);
}

TEST(Vga, Mode13hShowsChainedMemoryAt320x200) {
  TestPc t;
  auto& p = *t.platform;
  p.SetVideoMode(0x13);
  for (uint32_t offset = 0; offset < 64000; ++offset)
    p.VideoWrite(static_cast<uint16_t>(offset), static_cast<uint8_t>(offset * 7 + offset / 320));
  machine::DisplayFrame frame;
  t.pc->CaptureDisplay(frame);
  ASSERT_EQ(frame.width_px, 320);
  ASSERT_EQ(frame.height_px, 200);
  for (int y : {0, 1, 51, 52, 199}) {
    for (int x : {0, 1, 2, 3, 4, 318, 319}) {
      const uint32_t offset = y * 320 + x;
      EXPECT_EQ(PixelAt(frame, x, y), static_cast<uint8_t>(offset * 7 + offset / 320))
          << x << "," << y;
      EXPECT_EQ(p.VideoRead(static_cast<uint16_t>(offset)), PixelAt(frame, x, y));
    }
  }
  // The default palette starts with the 16 text colours: 1 is blue (0, 0, 2Ah).
  EXPECT_EQ(t.pc->vga().DacEntry(1), (std::array<uint8_t, 3>{0, 0, 0x2A}));
}

TEST(Vga, PlanarModeShowsPlaneXMod4AtY80PlusXDiv4WithStartAddressAndWrap) {
  TestPc t;
  auto& p = *t.platform;
  EnterPlanarMode(p);
  for (int plane = 0; plane < 4; ++plane) {
    SelectPlanes(p, static_cast<uint8_t>(1 << plane));
    for (uint32_t offset = 0; offset < 0x10000; ++offset)
      p.VideoWrite(static_cast<uint16_t>(offset),
                   static_cast<uint8_t>(offset * 4 + plane + offset / 80));
  }
  machine::DisplayFrame frame;
  t.pc->CaptureDisplay(frame);
  ASSERT_EQ(frame.width_px, 320);
  ASSERT_EQ(frame.height_px, 240);
  auto expected = [](uint32_t offset, int plane) {
    return static_cast<uint8_t>(offset * 4 + plane + offset / 80);
  };
  for (int y : {0, 1, 120, 239}) {
    for (int x : {0, 1, 2, 3, 4, 5, 317, 318, 319}) {
      EXPECT_EQ(PixelAt(frame, x, y), expected(y * 80 + x / 4, x % 4)) << x << "," << y;
    }
  }
  // Start address FBA0h: the first 14 rows come from the segment's end, then offsets wrap.
  WriteCrtc(p, 0x0C, 0xFB);
  WriteCrtc(p, 0x0D, 0xA0);
  t.pc->CaptureDisplay(frame);
  EXPECT_EQ(PixelAt(frame, 5, 0), expected(0xFBA0 + 1, 1));
  EXPECT_EQ(PixelAt(frame, 319, 13), expected(0xFBA0 + 13 * 80 + 79, 3));
  EXPECT_EQ(PixelAt(frame, 0, 14), expected(0, 0));
  EXPECT_EQ(PixelAt(frame, 6, 239), expected(225 * 80 + 1, 2));
}

TEST(Vga, SixteenColourPlanesGiveEachPixelOneBitPerPlaneThroughTheAttributePalette) {
  TestPc t;
  auto& p = *t.platform;
  EnterPlanarMode(p);
  auto plane_byte = [](uint32_t offset, int plane) {
    return static_cast<uint8_t>(offset * 37 + plane * 101 + offset / 80);
  };
  for (int plane = 0; plane < 4; ++plane) {
    SelectPlanes(p, static_cast<uint8_t>(1 << plane));
    for (uint32_t offset = 0; offset < 0x10000; ++offset)
      p.VideoWrite(static_cast<uint16_t>(offset), plane_byte(offset, plane));
  }
  // Graphics mode register without its 256-colour bit; attribute 5 shows DAC entry 2Ah.
  p.PortOut(0x3CE, 0x05);
  p.PortOut(0x3CF, static_cast<uint8_t>(p.PortIn(0x3CF) & ~0x40));
  p.PortIn(0x3DA);
  p.PortOut(0x3C0, 0x20 | 0x05);
  p.PortOut(0x3C0, 0x2A);
  machine::DisplayFrame frame;
  t.pc->CaptureDisplay(frame);
  ASSERT_EQ(frame.width_px, 640);
  ASSERT_EQ(frame.height_px, 240);
  bool saw_remapped = false;
  for (int y : {0, 1, 120, 239}) {
    for (int x = 0; x < 640; ++x) {
      const uint32_t offset = static_cast<uint32_t>(y) * 80 + x / 8;
      int colour = 0;
      for (int plane = 0; plane < 4; ++plane)
        colour |= ((plane_byte(offset, plane) >> (7 - x % 8)) & 1) << plane;
      saw_remapped = saw_remapped || colour == 5;
      ASSERT_EQ(PixelAt(frame, x, y), colour == 5 ? 0x2A : colour) << x << "," << y;
    }
  }
  EXPECT_TRUE(saw_remapped);
}

TEST(Vga, TextModeDrawsNineDotCellsFromB800) {
  TestPc t;
  auto& p = *t.platform;
  p.SetCursorShape(0x20, 0x00);  // hidden, so no cursor crosses the cells
  p.GotoXY(1, 1);
  p.TextColor(14);
  p.TextBackground(1);
  p.Write(std::string("A\xC4\xB3") + "\xDB");
  machine::DisplayFrame frame;
  t.pc->CaptureDisplay(frame);
  ASSERT_EQ(frame.width_px, 720);
  ASSERT_EQ(frame.height_px, 400);
  const uint8_t yellow = 0x3E;  // attribute palette 14 points at DAC entry 3Eh
  const uint8_t blue = 0x01;
  EXPECT_EQ(t.pc->vga().DacEntry(yellow), (std::array<uint8_t, 3>{0x3F, 0x3F, 0x15}));
  // Row 8 of the horizontal line (C4h) is lit across all nine dots; the next cell starts blue.
  int lit_row = -1;
  for (int y = 0; y < 16 && lit_row < 0; ++y)
    if (PixelAt(frame, 9, y) == yellow && PixelAt(frame, 17, y) == yellow) lit_row = y;
  ASSERT_GE(lit_row, 0);
  EXPECT_EQ(PixelAt(frame, 9 + 8, lit_row), yellow);  // ninth dot repeated (C0h-DFh)
  // The full block (DBh) repeats too; the vertical line (B3h) is outside C0h-DFh.
  EXPECT_EQ(PixelAt(frame, 27 + 8, 8), yellow);
  EXPECT_EQ(PixelAt(frame, 27 + 8, 8), PixelAt(frame, 27 + 7, 8));
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(PixelAt(frame, 18 + 8, y), blue) << y;  // B3h: ninth dot is background
    EXPECT_EQ(PixelAt(frame, 8, y), blue) << y;       // 'A': ninth dot is background
  }
  // 'A' has lit dots in its cell and nothing outside the glyph box of the next row.
  int lit = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      lit += PixelAt(frame, x, y) == yellow;
  EXPECT_GT(lit, 10);
  EXPECT_EQ(PixelAt(frame, 0, 16), 0);  // row 2 is blank on black
}

TEST(Vga, TextCursorFollowsTheConsoleAndItsShape) {
  TestPc t;
  auto& p = *t.platform;
  p.GotoXY(3, 2);
  const machine::Vga& vga = t.pc->vga();
  EXPECT_EQ((vga.Crtc(0x0E) << 8) | vga.Crtc(0x0F), 80 + 2);
  EXPECT_EQ(vga.Crtc(0x0A), 0x0D);  // mode 3's 0607h shape on the 16-line cell
  EXPECT_EQ(vga.Crtc(0x0B), 0x0E);
  machine::DisplayFrame frame;
  t.pc->CaptureDisplay(frame);  // frame 0: the cursor is in its visible phase
  EXPECT_EQ(PixelAt(frame, 2 * 9 + 4, 16 + 13), 0x07);
  EXPECT_EQ(PixelAt(frame, 2 * 9 + 4, 16 + 12), 0x00);
  p.SetCursorShape(0xFF, 0xFF);
  EXPECT_EQ(vga.Crtc(0x0A) & 0x20, 0x20);
  t.pc->CaptureDisplay(frame);
  EXPECT_EQ(PixelAt(frame, 2 * 9 + 4, 16 + 13), 0x00);
}

TEST(Vga, AttributeControllerAlternatesIndexAndDataUntilStatusReadResetsIt) {
  TestPc t;
  auto& p = *t.platform;
  p.PortIn(0x3DA);
  p.PortOut(0x3C0, 0x31);  // index 11h (overscan), palette source kept
  p.PortOut(0x3C0, 0x05);
  p.PortOut(0x3C0, 0x32);  // would be the next index...
  p.PortIn(0x3DA);         // ...but the status read puts the flip-flop back to index
  p.PortOut(0x3C0, 0x32);
  p.PortOut(0x3C0, 0x0A);
  EXPECT_EQ(t.pc->vga().Attribute(0x11), 0x05);
  EXPECT_EQ(t.pc->vga().Attribute(0x12), 0x0A);
}

TEST(Vga, KeyPollingWithNothingElseHappeningLetsTheClockRun) {
  TestPc t;
  int polls = 0;
  const uint64_t before = t.pc->Now();
  while (!t.platform->KeyPressed()) {
    if (++polls == 50) t.pc->PushKey({'a', 0x1E});
  }
  EXPECT_GT(t.pc->Now(), before + 20 * 1000);  // many frames went by
}

}  // namespace
