// The intro screen and the setup dialog, seen in text video memory.
#include <gtest/gtest.h>

#include "front/dialog_rig.h"

namespace {

using namespace dialog_rig;

// With no keys to read, the run stops while the main menu waits for input, so the intro and the
// menu can be read from text memory as they stand.
TEST(SetupDialog, IntroScreenAndMainMenuWaitForAKey) {
  DiskRun run;
  run.Run({});
  ASSERT_TRUE(run.ended_waiting);
  EXPECT_EQ(run.t.pc->VideoMode(), 3);
  EXPECT_EQ(run.t.pc->CursorShape(), 0xFFFF);
  // Columns run from 1 to 80 and rows from 1, as TextAt(1, 1, 80) reading a whole row shows. Every
  // cell of a case's text must carry that case's one attribute.
  struct Expected {
    int column, row;
    std::string text;
    uint8_t attribute;
  };
  // The first entry, " Start The Muzak! ", is the only one drawn in 0x1F while the other two are
  // 0x07, so the menu opens on its first entry.
  const Expected cases[] = {
      {15, 2, std::string(12, '\xC4'), 0x0F},
      {51, 2, std::string(12, '\xC4'), 0x02},
      {23, 3, "\xDF\xDC    \xDC\xDF", 0x07},
      {23, 5, "   \xDF\xDF", 0x07},
      {30, 4, "O R T E X !  productions", 0x0F},
      {15, 6, std::string(12, '\xC4'), 0x02},
      {51, 6, std::string(12, '\xC4'), 0x0F},
      {35, 7, "presents:", 0x08},
      {25, 9,
       " \xF9H\xF9"
       "A\xF9R\xF9P\xF9S\xF9 \xF9&\xF9 \xF9"
       "B\xF9"
       "E\xF9L\xF9L\xF9S\xF9 ",
       0x0B},
      {16, 10, "- a sophisticated collection of lovely musique -", 0x09},
      {31, 14, " Start The Muzak! ", 0x1F},
      {31, 16, "     Configure    ", 0x07},
      {31, 18, "    Quit To Dos   ", 0x07},
  };
  for (const Expected& e : cases) {
    EXPECT_EQ(run.TextAt(e.column, e.row, static_cast<int>(e.text.size())), e.text) << e.row;
    for (int i = 0; i < static_cast<int>(e.text.size()); ++i)
      EXPECT_EQ(run.console().AttributeAt(e.column + i, e.row), e.attribute) << e.text;
  }
  // Row 1 stays blank across all 80 columns; the intro's art begins on row 2.
  EXPECT_EQ(run.TextAt(1, 1, 80), std::string(80, ' '));
}

TEST(SetupDialog, ArrowsStopAtTheEndsAndOtherKeysDoNothing) {
  DiskRun run;
  // Up at the top stays, F1 (0, 59), letters and Esc change nothing; three downs end on Quit.
  run.Run({kUp, {0, 59}, Letter('x'), {27, 1}, kDown, kDown, kDown, kUp, kDown});
  ASSERT_TRUE(run.ended_waiting);
  // Trace: Up at the top stays on Start, the next three keys change nothing, Down, Down reaches
  // Quit and the third Down stays there, Up goes back to Configure and the last Down ends on Quit.
  // Only row 18 is therefore 0x1F.
  EXPECT_EQ(run.console().AttributeAt(31, 14), 0x07);
  EXPECT_EQ(run.console().AttributeAt(31, 16), 0x07);
  EXPECT_EQ(run.console().AttributeAt(31, 18), 0x1F);
}

TEST(SetupDialog, QuitEndsInTextModeWithExitZeroBeforeAnyDeviceIsTouched) {
  DiskRun run;
  std::vector<uint16_t> ports;
  // Every port written during the run is recorded. The Subscription is kept in a local so that it
  // is held for the whole of Run.
  const wiring::Subscription logging = run.t.pc->port_written.Subscribe(
      [&](uint16_t port, uint8_t, uint64_t) { ports.push_back(port); });
  run.Run(Pick(2));
  // Quitting ends the program itself rather than leaving it waiting for a key.
  EXPECT_FALSE(run.ended_waiting);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.t.pc->VideoMode(), 3);
  EXPECT_EQ(run.TextAt(1, 2, 80), std::string(80, ' '));  // the mode set cleared the screen
  // Not a single port write happens between the intro and quitting.
  EXPECT_TRUE(ports.empty());
}

TEST(SetupDialog, DeviceMenuRateMenuAndSavePromptAtTheirPlaces) {
  DiskRun device_menu;
  // Configure opens the device menu with its first entry on row 12. Seven downs move the highlight
  // one row per entry, from row 12 to row 19, and row 25 holds the last label.
  device_menu.Run(Join({Pick(1), std::vector<machine::Key>(7, kDown)}));
  EXPECT_EQ(device_menu.TextAt(20, 12, 40), "          Internal Speaker              ");
  EXPECT_EQ(device_menu.console().AttributeAt(20, 12), 0x07);
  EXPECT_EQ(device_menu.TextAt(20, 19, 40), " DAC in LPT1 & LPT2 (stereo, tough mix) ");
  EXPECT_EQ(device_menu.console().AttributeAt(20, 19), 0x1F);
  EXPECT_EQ(device_menu.TextAt(20, 25, 40), "  SoundBlaster Pro (stereo, tough mix)  ");

  DiskRun rate_menu;
  rate_menu.Run(Join({Pick(1), Pick(3)}));
  // Once a device is picked, the device list is cleared; its label stays on row 14 in 0x0F, and
  // the rates fill rows 16 (8000 Hz) to 22 (20000 Hz).
  EXPECT_EQ(rate_menu.TextAt(20, 12, 40), std::string(40, ' '));
  EXPECT_EQ(rate_menu.TextAt(20, 14, 40), "         Non DMA SoundBlaster           ");
  EXPECT_EQ(rate_menu.console().AttributeAt(20, 14), 0x0F);
  EXPECT_EQ(rate_menu.TextAt(35, 16, 10), "  8000 Hz ");
  EXPECT_EQ(rate_menu.console().AttributeAt(35, 16), 0x1F);
  EXPECT_EQ(rate_menu.TextAt(35, 22, 10), " 20000 Hz ");

  DiskRun prompt;
  // Keys that are not an answer, Alt+2 (0, 121) among them, leave the prompt waiting.
  prompt.Run(Join({Pick(1), Pick(0), Pick(2), {Letter('x'), {0, 121}, kEnter}}));
  EXPECT_EQ(prompt.TextAt(35, 15, 10), " 12000 Hz ");
  EXPECT_EQ(prompt.console().AttributeAt(35, 15), 0x0F);
  EXPECT_EQ(prompt.TextAt(27, 17, 26), "Save Configuration ? [Y/N]");
  EXPECT_EQ(prompt.console().AttributeAt(27, 17), 0x08);
  EXPECT_EQ(prompt.TextAt(35, 16, 10), std::string(10, ' '));
  EXPECT_FALSE(std::filesystem::exists(prompt.t.dir.path() / "config.H&B"));
}

TEST(SetupDialog, AfterConfiguringTheDialogIsClearedAndTheMainMenuOpensOnStart) {
  DiskRun run;
  // After the dialog is answered with N, one Down moves the highlight from Start (row 14) to
  // Configure (row 16). This shows the main menu comes back opened on its first entry.
  run.Run(Join({Configure(2, 1, 'n'), {kDown}}));
  for (int row = 12; row <= 25; ++row) {
    // Rows 14, 16 and 18 are skipped because they hold the menu, which is drawn again.
    if (row == 14 || row == 16 || row == 18) continue;
    EXPECT_EQ(run.TextAt(1, row, 67), std::string(67, ' ')) << row;
  }
  EXPECT_EQ(run.console().AttributeAt(31, 14), 0x07);
  EXPECT_EQ(run.console().AttributeAt(31, 16), 0x1F);
}

}  // namespace
