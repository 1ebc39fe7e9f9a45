// The song-selection screen: cursor moves, the hidden key state and Enter as a table of key
// sequences; the highlight in the palette; the song-change fade; whole runs of the disk on the
// default data file through title, menu, song changes, the hidden screen and quitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialog_rig.h"
#include "front/program.h"
#include "support/test_support.h"

namespace {

using dialog_rig::kDown;
using dialog_rig::kEnter;
using dialog_rig::kEsc;
using dialog_rig::kLeft;
using dialog_rig::kRight;
using dialog_rig::kUp;
using dialog_rig::Letter;
using machine::Key;

constexpr uint32_t kItem5Song = 594560;

struct KeyCase {
  const char* name;
  uint8_t start_cursor;
  std::vector<Key> keys;
  uint8_t cursor;
  uint32_t selected_song;
  uint8_t hidden_key_state;
};

class ScreenOnMenu : public testing::Test {
 protected:
  ScreenOnMenu() {
    screen.SelectedSong = kItem5Song;
    screen.PlayingSong = kItem5Song;
  }
  void Press(const std::vector<Key>& keys) {
    for (const Key& key : keys)
      screen.HandleKey(static_cast<char>(key.ascii), key.ascii == 0 ? key.scan : 0);
  }
  std::array<uint8_t, 3> Colour(int index) const {
    const auto& palette = screen.Resources.MenuPalette;
    return {palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2]};
  }

  testing_support::TestPc t;
  front::Program program{*t.platform};
  front::SelectionScreen& screen = program.selection_screen();
};

TEST_F(ScreenOnMenu, KeySequencesMoveTheCursorSelectAndTrackTheHiddenSequence) {
  const std::vector<KeyCase> cases = {
      {"down on 9 goes to 5", 9, {kDown}, 5, kItem5Song, 0},
      {"down on 5 stays", 5, {kDown}, 5, kItem5Song, 0},
      {"down on 4 goes to 5", 4, {kDown}, 5, kItem5Song, 0},
      {"down on 8 reaches quit", 8, {kDown}, 9, kItem5Song, 0},
      {"up on 1 stays", 1, {kUp}, 1, kItem5Song, 0},
      {"up on 6 stays", 6, {kUp}, 6, kItem5Song, 0},
      {"up on 9 goes to 8", 9, {kUp}, 8, kItem5Song, 0},
      {"right on 5 stays", 5, {kRight}, 5, kItem5Song, 0},
      {"right on 4 reaches quit", 4, {kRight}, 9, kItem5Song, 0},
      {"right on 3 goes to 8", 3, {kRight}, 8, kItem5Song, 0},
      {"left on 1 stays", 1, {kLeft}, 1, kItem5Song, 0},
      {"left on 5 stays", 5, {kLeft}, 5, kItem5Song, 0},
      {"left on 7 goes to 2", 7, {kLeft}, 2, kItem5Song, 0},
      {"up up enter selects item 3", 5, {kUp, kUp, kEnter}, 3, 426406, 0},
      {"enter on quit selects 666", 9, {kEnter}, 9, 666, 0},
      {"enter on item 1 selects offset 0", 1, {kEnter}, 1, 0, 0},
      {"w starts the sequence", 5, {Letter('w')}, 5, kItem5Song, 1},
      {"capital W then i", 5, {Letter('W'), Letter('i')}, 5, kItem5Song, 2},
      {"w then capital I", 5, {Letter('w'), Letter('I')}, 5, kItem5Song, 2},
      {"ww returns to 0", 5, {Letter('w'), Letter('w')}, 5, kItem5Song, 0},
      {"wwi restarts the sequence", 5, {Letter('w'), Letter('w'), Letter('i')}, 5, kItem5Song, 0},
      {"wiw is wrong at the third key",
       5,
       {Letter('w'), Letter('i'), Letter('w')},
       5,
       kItem5Song,
       0},
      {"an arrow key breaks the sequence", 5, {Letter('w'), Letter('i'), kUp}, 4, kItem5Song, 0},
      {"z alone does nothing", 5, {Letter('z')}, 5, kItem5Song, 0},
      {"a wrong letter then w starts again",
       5,
       {Letter('w'), Letter('x'), Letter('w')},
       5,
       kItem5Song,
       1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    screen.Cursor = c.start_cursor;
    screen.SelectedSong = kItem5Song;
    screen.HiddenKeyState = 0;
    Press(c.keys);
    EXPECT_EQ(screen.Cursor, c.cursor);
    EXPECT_EQ(screen.SelectedSong, c.selected_song);
    EXPECT_EQ(screen.HiddenKeyState, c.hidden_key_state);
  }
}

TEST_F(ScreenOnMenu, HighlightMovesInThePaletteAndReachesTheDac) {
  auto& palette = screen.Resources.MenuPalette;
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<uint8_t>(i % 64);
  const auto normal_a = Colour(30), normal_b = Colour(31);
  const auto lit_a = Colour(22), lit_b = Colour(20);
  screen.Cursor = 5;
  Press({kUp});  // 5 -> 4
  Press({kUp});  // 4 -> 3
  EXPECT_EQ(Colour(2 * 4 + 30), normal_a);
  EXPECT_EQ(Colour(2 * 4 + 31), normal_b);
  EXPECT_EQ(Colour(2 * 3 + 30), lit_a);
  EXPECT_EQ(Colour(2 * 3 + 31), lit_b);
  for (int colour = 0; colour <= 64; ++colour)
    EXPECT_EQ(t.pc->vga().DacEntry(colour), Colour(colour)) << colour;
}

TEST_F(ScreenOnMenu, SongChangeFadesOver120RetracesThenSilencesAndMovesTheMarker) {
  screen.Cursor = 3;
  screen.SetFadeLevel(255);
  const uint64_t start = t.pc->Now();
  screen.ChangeSong();
  EXPECT_EQ(screen.FadeLevel, 15);
  for (uint8_t level : program.player().ChannelLevel)
    EXPECT_EQ(level, 0);
  EXPECT_EQ(screen.MarkerX, 18);
  EXPECT_EQ(screen.MarkerY, 95);
  // 120 retraces of mode 13h at about 70 Hz: between 1.6 and 1.8 emulated seconds.
  const uint64_t elapsed = t.pc->Now() - start;
  EXPECT_GT(elapsed, 1193180u * 16 / 10);
  EXPECT_LT(elapsed, 1193180u * 18 / 10);
}

TEST_F(ScreenOnMenu, QuitFadeDarkensTheMenuToBlack) {
  screen.Resources.MenuPalette.fill(63);
  screen.Cursor = 9;
  screen.ChangeSong();
  for (int colour = 0; colour < 64; ++colour)
    EXPECT_EQ(t.pc->vga().DacEntry(colour), (std::array<uint8_t, 3>{0, 0, 0})) << colour;
}

// The disk run from its start with the default data file. Keys are typed one at a time whenever
// the program waits for one, and what the screen holds at that moment is recorded.
struct Stop {
  uint8_t cursor;
  uint32_t playing_song;
  bool song_playing;
};

class DiskOnDefaultData : public testing::Test {
 protected:
  void SetUp() override {
    const auto disk = testing_support::DefaultDiskFile();
    if (!disk) GTEST_SKIP() << "no default disk";
    std::filesystem::copy_file(*disk, t.dir.path() / "SONGS.H&B");
  }

  void Run(std::vector<Key> keys) {
    size_t next = 0;
    const wiring::Subscription typing = t.pc->waiting_for_key.Subscribe([&] {
      const front::SelectionScreen& screen = program.selection_screen();
      stops.push_back({screen.Cursor, screen.PlayingSong, program.player().Playing != 0});
      if (next < keys.size())
        t.pc->PushKey(keys[next++]);
      else
        t.pc->RequestEnd();
    });
    original_timer_vector = t.platform->GetVector(8);
    exit_code = platform::RunProgram(*t.platform, [this] {
      try {
        program.Main();
      } catch (const machine::RunEnded&) {
        ended_waiting = true;
      }
    });
  }

  std::string Screen() {
    std::string text;
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column)
        text += static_cast<char>(t.pc->console().CharacterAt(column, row));
    return text;
  }

  testing_support::TestPc t;
  front::Program program{*t.platform};
  std::vector<Stop> stops;
  platform::InterruptHandler original_timer_vector;
  int exit_code = -1;
  bool ended_waiting = false;
};

TEST_F(DiskOnDefaultData, TourThroughMenuSongChangesAndHiddenScreenEndsByQuitting) {
  Run({kEnter, kUp, kUp, kEnter, kRight, kEnter, Letter('W'), Letter('i'), Letter('Z'), kEsc,
       kEnter, kDown, kEnter});
  EXPECT_EQ(exit_code, 0);
  EXPECT_FALSE(ended_waiting);
  EXPECT_EQ(t.pc->VideoMode(), 3);
  EXPECT_EQ(t.platform->GetVector(8), original_timer_vector);
  EXPECT_EQ(program.player().Playing, 0);
  // The waits: the intro, then the menu before each key of the tour.
  ASSERT_EQ(stops.size(), 13u);
  const std::vector<Stop> menu_stops(stops.begin() + 1, stops.end());
  const std::vector<Stop> expected = {
      {5, 594560, true}, {4, 594560, true}, {3, 594560, true}, {3, 426406, true},
      {8, 426406, true}, {8, 141438, true}, {8, 141438, true}, {8, 141438, true},
      {8, 999000, true}, {8, 999000, true}, {8, 141438, true}, {9, 141438, true},
  };
  ASSERT_EQ(menu_stops.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu_stops[i].cursor, expected[i].cursor);
    EXPECT_EQ(menu_stops[i].playing_song, expected[i].playing_song);
    EXPECT_EQ(menu_stops[i].song_playing, expected[i].song_playing);
  }
}

TEST_F(DiskOnDefaultData, FirstSongThatDoesNotLoadEndsInTextModeWithTheMessage) {
  // The file ends inside item 5's module header.
  std::filesystem::resize_file(t.dir.path() / "SONGS.H&B", kItem5Song + 100);
  Run({kEnter});
  EXPECT_EQ(exit_code, 1);
  EXPECT_FALSE(ended_waiting);
  EXPECT_EQ(t.pc->VideoMode(), 3);
  EXPECT_NE(Screen().find("Error accesing file!..."), std::string::npos);
  EXPECT_EQ(t.platform->GetVector(8), original_timer_vector);
}

TEST_F(DiskOnDefaultData, HiddenSongThatDoesNotLoadLeavesTheDiskSilentAndUsable) {
  // The hidden picture and palette are whole; the hidden song's header is cut short.
  std::filesystem::resize_file(t.dir.path() / "SONGS.H&B", 821821 + 100);
  Run({kEnter, Letter('w'), Letter('i'), Letter('z'), kEsc, kEnter, kUp, kRight, kEnter});
  EXPECT_EQ(exit_code, 0);
  EXPECT_FALSE(ended_waiting);
  EXPECT_EQ(t.pc->VideoMode(), 3);
  ASSERT_EQ(stops.size(), 9u);
  // In the hidden screen and back on the menu: nothing plays, the timer is the BIOS's own.
  EXPECT_FALSE(stops[4].song_playing);
  EXPECT_FALSE(stops[5].song_playing);
  EXPECT_EQ(stops[5].playing_song, 999000u);
  // Enter on item 5 starts its song again.
  EXPECT_TRUE(stops[6].song_playing);
  EXPECT_EQ(stops[6].playing_song, kItem5Song);
  EXPECT_EQ(t.platform->GetVector(8), original_timer_vector);
}

}  // namespace
