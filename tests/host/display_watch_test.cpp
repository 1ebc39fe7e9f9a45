/*
 * Checks that host::DisplayWatch::MayHaveChanged, asked on each retrace with the picture's width
 * in pixels, answers true only when the picture may differ from what was last captured. Each true
 * answer counts as a capture, so asking again right after gives false. In graphics mode 0x13 (320
 * pixels) writes to video memory, the palette and the start address, and a BIOS mode set, all
 * count, while reads and ports outside the VGA do not. In text mode (720 pixels) text memory and
 * cursor moves count, and the blinking adds a true answer every eighth retrace.
 */
#include "host/pc/display_watch.h"

#include <gtest/gtest.h>

#include <functional>

#include "machine/constants.h"
#include "support/test_support.h"

namespace {

constexpr int kGraphicsWidthPx = 320;
constexpr int kTextWidthPx = 720;

TEST(DisplayWatch, AGraphicsPictureIsCapturedAgainOnlyAfterSomethingThatCanChangeIt) {
  testing_support::TestPc t;
  platform::Platform& p = *t.platform;
  p.SetVideoMode(0x13);
  host::DisplayWatch watch(*t.pc);
  // The first ask is always true because nothing has been captured yet, whatever the width.
  EXPECT_TRUE(watch.MayHaveChanged(0));  // nothing captured yet
  // A still graphics picture has no blinking: no retrace asks for it again.
  for (int retrace = 0; retrace < 20; ++retrace)
    ASSERT_FALSE(watch.MayHaveChanged(kGraphicsWidthPx)) << retrace;

  struct Case {
    const char* name;
    std::function<void()> act;
    bool changed;
  };
  const Case cases[] = {
      {"a video memory write", [&] { p.VideoWrite(100, 7); }, true},
      {"a palette entry", [&] { p.PortOut(0x3C8, 1), p.PortOut(0x3C9, 0x3F); }, true},
      {"the start address", [&] { p.PortOut(0x3D4, 0x0C), p.PortOut(0x3D5, 0x10); }, true},
      {"the BIOS's mode set", [&] { p.SetVideoMode(0x13); }, true},
      {"a status read", [&] { p.PortIn(0x3DA); }, false},
      {"a video memory read", [&] { p.VideoRead(100); }, false},
      {"a port outside the VGA", [&] { p.PortOut(0x61, 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(watch.MayHaveChanged(kGraphicsWidthPx), c.changed);
    // Right after a true answer the same question gives false until something happens again.
    EXPECT_FALSE(watch.MayHaveChanged(kGraphicsWidthPx));
  }
}

TEST(DisplayWatch, ATextPictureFollowsTextMemoryTheCursorAndTheBlinking) {
  testing_support::TestPc t;
  platform::Platform& p = *t.platform;
  host::DisplayWatch watch(*t.pc);
  EXPECT_TRUE(watch.MayHaveChanged(0));
  int asked = 0;
  for (int retrace = 0; retrace < 16; ++retrace)
    asked += watch.MayHaveChanged(kTextWidthPx) ? 1 : 0;
  // 16 retraces divided by every eighth gives 2 true answers.
  EXPECT_EQ(asked, 2);  // every eighth retrace, for the blinking
  // The loop spins until a blink answer comes, so the asks that follow start just after a capture.
  // Their true answers can then come only from the writes.
  while (!watch.MayHaveChanged(kTextWidthPx)) {
  }
  p.Memory(machine::kTextMemoryAddress)[0] = 'x';
  EXPECT_TRUE(watch.MayHaveChanged(kTextWidthPx));
  // Moving the cursor counts as a change in text mode.
  p.GotoXY(10, 3);
  EXPECT_TRUE(watch.MayHaveChanged(kTextWidthPx));
  EXPECT_FALSE(watch.MayHaveChanged(kTextWidthPx));
}

}  // namespace
