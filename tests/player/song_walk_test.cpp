// The song's length: the walk on a copy of the sequencer, checked against hand-counted ticks and
// against the running player, and the tick limit that ends a song where the walk ends it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "player_rig.h"

namespace {

using player_rig::Rig;

// A small song: `orders` patterns in order (pattern n at position n), speed 6, every cell empty
// until `fill` writes some.
struct Fixture {
  const char* name;
  uint8_t orders;
  std::function<void(Rig&)> fill;
  uint32_t ticks;
  bool loops;
  uint16_t loop_order;
  uint8_t loop_row;
  uint32_t loop_start_tick;
};

void Build(Rig& rig, const Fixture& f) {
  rig.SetSong(4, f.orders);
  for (uint8_t p = 0; p < f.orders; ++p) {
    rig.AddPattern(p);
    rig.store.OrderList[p] = p;
  }
  rig.AddSample(1, 1000, 0, 0, 64, [](int32_t i) { return static_cast<int8_t>(i % 64); });
  f.fill(rig);
}

const std::vector<Fixture>& Fixtures() {
  static const std::vector<Fixture> fixtures = {
      {"ends by itself", 2, [](Rig&) {}, 2 * 64 * 6, false, 0, 0, 0},
      // The last order jumps back to the second one on its row 10.
      {"last order jumps back", 3, [](Rig& r) { r.SetCell(2, 10, 3, 0, 0, 0x0B, 1); },
       (64 + 64 + 11) * 6, true, 1, 0, 64 * 6},
      // E6x is no effect of this player: the song plays straight through.
      {"pattern loop commands", 1,
       [](Rig& r) {
         r.SetCell(0, 4, 1, 0, 0, 0x16, 0);
         r.SetCell(0, 8, 1, 0, 0, 0x16, 2);
       },
       64 * 6, false, 0, 0, 0},
      // Speed 3 set on row 0: back at row 0 the speed in force differs from the start, so the
      // state first repeats at row 1.
      {"speed change before the loop point", 2,
       [](Rig& r) {
         r.SetCell(0, 0, 1, 0, 0, 0x0F, 3);
         r.SetCell(1, 63, 2, 0, 0, 0x0B, 0);
       },
       2 * 64 * 3 + 3, true, 0, 1, 3},
      // Tempo 250 from row 2 on: rows of 3 calls; the loop back to row 0 repeats from row 3.
      {"tempo change before the loop point", 1,
       [](Rig& r) {
         r.SetCell(0, 2, 4, 0, 0, 0x0F, 250);
         r.SetCell(0, 40, 1, 0, 0, 0x0B, 0);
       },
       2 * 6 + 39 * 3 + 3 * 3, true, 0, 3, 2 * 6 + 3},
      // A row that breaks to itself repeats at once.
      {"one row jumps to itself", 1, [](Rig& r) { r.SetCell(0, 0, 1, 0, 0, 0x0B, 0); }, 6, true, 0,
       0, 0},
      // A jump past the song's length is the player's own end.
      {"jump past the end", 2, [](Rig& r) { r.SetCell(0, 5, 1, 0, 0, 0x0B, 9); }, 6 * 6, false, 0,
       0, 0},
  };
  return fixtures;
}

TEST(SongWalk, FindsTheEndOrTheFirstRepeatedRowStart) {
  for (const Fixture& f : Fixtures()) {
    Rig rig;
    Build(rig, f);
    const player::SongSpan span = rig.player.WalkSong(/*loop=*/false);
    EXPECT_TRUE(span.complete) << f.name;
    EXPECT_EQ(span.ticks, f.ticks) << f.name;
    EXPECT_EQ(span.loops, f.loops) << f.name;
    if (!f.loops) continue;
    EXPECT_EQ(span.loop_order, f.loop_order) << f.name;
    EXPECT_EQ(span.loop_row, f.loop_row) << f.name;
    EXPECT_EQ(span.loop_start_tick, f.loop_start_tick) << f.name;
  }
}

// The running player, looping as the disk does, plays from the walk's end exactly what it played
// from the loop's first start: the walk found a real repeat, not an early one.
TEST(SongWalk, TheRunningPlayerRepeatsFromTheWalksEnd) {
  for (const Fixture& f : Fixtures()) {
    if (!f.loops) continue;
    Rig rig;
    Build(rig, f);
    const player::SongSpan span = rig.player.WalkSong(/*loop=*/false);
    const uint32_t repeat = span.ticks - span.loop_start_tick;
    rig.Start();
    rig.RunUntilTicks(span.ticks + repeat);
    ASSERT_EQ(rig.ticks.size(), span.ticks + repeat) << f.name;
    for (uint32_t i = 0; i < repeat; ++i) {
      const auto& first = rig.ticks[span.loop_start_tick + i];
      const auto& again = rig.ticks[span.ticks + i];
      ASSERT_EQ(std::tie(first.order, first.row, first.tick),
                std::tie(again.order, again.row, again.tick))
          << f.name << ", tick " << i << " of the repeat";
    }
  }
}

// A tick limit at the walk's end stops the song as its own end does: every tick before it
// played and rendered, none after, and the ring still plays out.
TEST(SongWalk, TickLimitEndsTheSongAtTheWalksEnd) {
  for (const Fixture& f : Fixtures()) {
    Rig rig;
    Build(rig, f);
    rig.player.LoopIfRestartValid = 0;
    rig.player.AlwaysLoop = 0;
    const player::SongSpan span = rig.player.WalkSong(/*loop=*/false);
    rig.player.TickLimit = span.ticks;
    uint32_t blocks = 0;
    rig.player.BlockRendered = [&](const output::SampleBlock&) { ++blocks; };
    rig.Start();
    rig.RunUntilTicks(span.ticks + 100);
    EXPECT_EQ(rig.player.Playing, 0) << f.name;
    EXPECT_EQ(rig.ticks.size(), span.ticks) << f.name;
    // Let the ring drain: the last blocks reach the device, nothing new is rendered.
    for (int i = 0; i < 2000; ++i)
      rig.t.platform->Idle();
    EXPECT_EQ(blocks, span.ticks) << f.name;
    EXPECT_TRUE(std::none_of(rig.player.Blocks.begin(), rig.player.Blocks.end(),
                             [](const output::SampleBlock& b) { return b.Full != 0; }))
        << f.name;
  }
}

TEST(SongWalk, LaterPassesRepeatTheLoopingPart) {
  struct Case {
    const char* fixture;
    uint32_t passes;
    uint32_t ticks;
  };
  const Case cases[] = {
      {"last order jumps back", 1, 139 * 6},
      {"last order jumps back", 3, 139 * 6 + 2 * 75 * 6},
      // A song that ends by itself starts again from its restart position, as the disk plays it.
      {"ends by itself", 2, 2 * 2 * 64 * 6},
      // The first pass ends at 387 ticks; the disk's loop then repeats from row 1 every 384.
      {"speed change before the loop point", 3, 387 + 2 * 384},
  };
  for (const Case& c : cases) {
    const auto& fixtures = Fixtures();
    const auto f = std::find_if(fixtures.begin(), fixtures.end(),
                                [&](const Fixture& x) { return std::string(x.name) == c.fixture; });
    ASSERT_NE(f, fixtures.end());
    Rig rig;
    Build(rig, *f);
    EXPECT_EQ(rig.player.TicksForPasses(c.passes), c.ticks) << c.fixture << " " << c.passes;
  }
}

}  // namespace
