// The row sequencer on a running machine: tick counting at different tempos, row fetches and
// note starts, and the song's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player_rig.h"

namespace {

using player_rig::Rig;

// A sample of 1000 bytes that loops over its second half, volume 64.
void AddLoopedSample(Rig& rig, uint8_t number, uint8_t volume = 64) {
  // The generator gives byte i the value i % 100 - 50, a ramp from -50 to 49 that repeats every
  // 100 bytes.
  rig.AddSample(number, 1000, 500, 500, volume,
                [](int32_t i) { return static_cast<int8_t>(i % 100 - 50); });
}

// Collects the tick counter of each recorded call, in call order, for comparison with a case's
// expected list.
std::vector<int> TickCounters(const Rig& rig) {
  std::vector<int> out;
  for (const auto& t : rig.ticks)
    out.push_back(t.tick);
  return out;
}

TEST(Sequencer, FirstCallFetchesRowZeroWithoutTickEffects) {
  Rig rig;
  rig.SetSong(4, 1);
  rig.AddPattern(0);
  AddLoopedSample(rig, 1);
  rig.SetCell(0, 0, 1, 1, 428, 0x0A, 0x01);  // slide down from 64 on every later tick
  rig.Start();
  rig.RunUntilTicks(3);
  // Call 0 fetches row 0 and starts the note at the sample's volume 64 without sliding; calls 1
  // and 2 each subtract the slide's 1, giving 63 and 62.
  ASSERT_GE(rig.ticks.size(), 3u);
  EXPECT_EQ(rig.ticks[0].order, 0);
  EXPECT_EQ(rig.ticks[0].row, 0);
  EXPECT_EQ(rig.ticks[0].tick, 0);
  EXPECT_EQ(rig.ticks[0].channels[0].Volume, 64);
  EXPECT_EQ(rig.ticks[1].tick, 1);
  EXPECT_EQ(rig.ticks[1].channels[0].Volume, 63);
  EXPECT_EQ(rig.ticks[2].channels[0].Volume, 62);
}

// The counter per call and the calls on which the per-tick effects ran (a volume slide of 1 on
// every row shows them), for the first two rows after a tempo set on row 0.
TEST(Sequencer, TempoChangesCallsPerRowWhileEffectsStepOncePerCall) {
  // tempo_param is the 0x0F parameter placed on row 0 (0 changes nothing, as the first case
  // shows); counters is the expected counter of each call in order.
  struct Case {
    uint8_t tempo_param;
    uint8_t speed;
    std::vector<int> counters;
  };
  // Tempo 250 moves the counter by 2 per call, so a speed-6 row lasts 3 calls; tempo 100 adds 100
  // per call to a remainder and steps the counter once per 125, giving remainders 0, 100, 75, 50,
  // 25, 0, 100, 75 and then 50 as row 1 begins; speed 1 makes every call a new row.
  const Case cases[] = {
      {0, 6, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}},
      {250, 6, {0, 2, 4, 0, 2, 4}},
      // The second row starts with a remainder of 50 and lasts 7 calls.
      {100, 6, {0, 0, 1, 2, 3, 4, 4, 5, 0, 1, 2, 2, 3, 4, 5}},
      {0, 1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.SetSong(4, 1, c.speed);
    rig.AddPattern(0);
    AddLoopedSample(rig, 1);
    // Every row of channel 2 carries a slide of 1 with no sample or period, so the slide keeps
    // running after row 0.
    for (int row = 0; row < 64; ++row)
      rig.SetCell(0, row, 2, 0, 0, 0x0A, 0x01);
    rig.SetCell(0, 0, 1, 1, 428, 0x0F, c.tempo_param);
    // Overwrites channel 2's row 0 cell so that this row also starts sample 1 at full volume 64.
    rig.SetCell(0, 0, 2, 1, 428, 0x0A, 0x01);
    rig.Start();
    rig.RunUntilTicks(c.counters.size());
    // Drops any calls recorded beyond the case's list, so the comparison covers exactly those
    // calls.
    rig.ticks.resize(c.counters.size());
    EXPECT_EQ(TickCounters(rig), c.counters) << int{c.tempo_param};
    // The expected volume is 64 less one for each earlier call whose successor has a counter other
    // than 0: the slide runs on every call that fetches no row, even when the counter repeats (the
    // 2, 2 of tempo 100), and never on a row's first call, so speed 1 stays at 64.
    int slides = 0;
    for (const auto& t : rig.ticks) {
      EXPECT_EQ(t.channels[1].Volume, 64 - slides) << int{c.tempo_param};
      if (&t != &rig.ticks.back() && (&t + 1)->tick != 0) ++slides;
    }
  }
}

TEST(Sequencer, FineVolumeSlideDependsOnTheCounterReachingOne) {
  struct Case {
    uint8_t tempo_param, speed;
    int steps;  // fine slide steps in the first row
  };
  // Tempo 49: the counter stays at 1 for three calls; 250: it skips 1; speed 1: it never leaves 0.
  for (const Case& c : {Case{0, 6, 1}, Case{49, 6, 3}, Case{250, 6, 0}, Case{0, 1, 0}}) {
    Rig rig;
    rig.SetSong(4, 1, c.speed);
    rig.AddPattern(0);
    AddLoopedSample(rig, 1);
    rig.SetCell(0, 0, 1, 1, 428, 0x0F, c.tempo_param);
    // Effect 0x1B with parameter 2 lowers the volume by 2 on each call whose counter is 1, so
    // tempo 49 ends row 0 at 64 - 6 = 58, while tempo 250 and speed 1 leave it at 64.
    rig.SetCell(0, 0, 2, 1, 428, 0x1B, 0x02);
    rig.Start();
    rig.RunUntilTicks(40);
    // Scans to the first record of row 1; the record before it is row 0's last call, taken after
    // all of that row's fine steps.
    size_t row_end = 1;
    while (row_end < rig.ticks.size() && rig.ticks[row_end].row == 0)
      ++row_end;
    EXPECT_EQ(rig.ticks[row_end - 1].channels[1].Volume, 64 - 2 * c.steps) << int{c.tempo_param};
  }
}

TEST(Sequencer, SpeedSetInARowGovernsThatRowAndTheHigherChannelWins) {
  Rig rig;
  rig.SetSong(4, 1, 6);
  rig.AddPattern(0);
  // Channel 3 sets speed 2 and channel 1 sets speed 4 on the same row; rows 1 to 3 lasting two
  // calls each show channel 3's value in force, starting with row 1 itself.
  rig.SetCell(0, 1, 3, 0, 0, 0x0F, 2);
  rig.SetCell(0, 1, 1, 0, 0, 0x0F, 4);
  rig.Start();
  rig.RunUntilTicks(12);
  std::vector<int> rows;
  for (const auto& t : rig.ticks)
    rows.push_back(t.row);
  rows.resize(12);
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3}));
}

TEST(Sequencer, NoteStartTest) {
  struct Case {
    const char* name;
    uint8_t sample;
    uint16_t period;
    uint8_t effect;
    bool restarts;
    uint8_t sample_after;
  };
  // A sample or period of 0 leaves that field of the cell empty; sample_after is the channel's
  // sample once row 1 is fetched.
  const Case cases[] = {
      {"period, no effect", 0, 300, 0x20, true, 1},
      {"tone portamento, same sample", 1, 300, 0x03, false, 1},
      {"tone portamento with slide, no sample", 0, 300, 0x05, false, 1},
      {"tone portamento, other sample", 2, 300, 0x03, true, 2},
      {"other sample without period", 2, 0, 0x20, true, 2},
      {"same sample without period", 1, 0, 0x20, false, 1},
      {"nothing", 0, 0, 0x0A, false, 1},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.SetSong(4, 1);
    rig.AddPattern(0);
    // Long unlooped samples: the position only grows until a note restarts it.
    for (uint8_t s : {1, 2})
      rig.AddSample(s, 30000, 0, 0, 64, [](int32_t) { return 7; });
    // Row 0 starts sample 1 at period 428, so row 1 meets a voice that is already playing.
    rig.SetCell(0, 0, 1, 1, 428, 0x20, 0);
    rig.SetCell(0, 1, 1, c.sample, c.period, c.effect, 0);
    rig.Start();
    rig.RunUntilTicks(6);
    const player::Voice& voice = rig.player.Voices[0];
    // Read after six calls, all still on row 0, just before the fetch of row 1.
    const uint32_t position_before = voice.Position;
    rig.RunUntilTicks(7);  // fetches row 1
    ASSERT_EQ(rig.ticks.back().row, 1);
    // The position can only shrink through a restart, since these samples neither loop nor end
    // within the test.
    const bool restarted = voice.Position < position_before;
    EXPECT_EQ(restarted, c.restarts) << c.name;
    EXPECT_EQ(rig.ticks.back().channels[0].Sample, c.sample_after) << c.name;
    // The voice's data pointer must be the bytes of sample_after, so the voice reads the sample
    // the channel reports.
    EXPECT_EQ(voice.Data,
              reinterpret_cast<const int8_t*>(rig.store.Samples[c.sample_after].Data.bytes))
        << c.name;
    // A cell with no period keeps the output period 428 from row 0.
    if (c.period == 0) {
      EXPECT_EQ(rig.ticks.back().channels[0].OutPeriod, 428) << c.name;
    }
  }
}

// restart is the song's restart position; an empty expected list means the song stops after its
// first pass.
struct EndCase {
  const char* name;
  uint8_t length, restart;
  bool loop_if_restart_valid, always_loop;
  std::vector<std::pair<int, int>> expected;  // (order, row) of fetches after the first pass
};

TEST(Sequencer, SongEndLoopsOrStops) {
  // Restart 1 lies within length 3 and is taken when LoopIfRestartValid is set; restart 5 does
  // not, and then only AlwaysLoop replays, from position 0.
  const EndCase cases[] = {
      {"restart valid", 3, 1, true, false, {{1, 0}, {1, 1}}},
      {"restart past the end, always loop", 3, 5, false, true, {{0, 0}, {0, 1}}},
      {"restart past the end, no always", 3, 5, true, false, {}},
      {"no loop settings", 3, 1, false, false, {}},
  };
  for (const EndCase& c : cases) {
    Rig rig;
    // Speed 1 makes each call fetch one row, so the first pass through three 64-row orders is
    // exactly 192 calls.
    rig.SetSong(4, c.length, 1, c.restart);
    for (uint8_t p = 0; p < 3; ++p) {
      rig.AddPattern(p);
      rig.store.OrderList[p] = p;
    }
    rig.player.LoopIfRestartValid = c.loop_if_restart_valid;
    rig.player.AlwaysLoop = c.always_loop;
    rig.Start();
    // Two calls past the pass show where the song went on, if it went on at all.
    rig.RunUntilTicks(3 * 64 + 2);
    ASSERT_GE(rig.ticks.size(), 3u * 64) << c.name;
    EXPECT_EQ(rig.ticks[3 * 64 - 1].order, 2) << c.name;
    EXPECT_EQ(rig.ticks[3 * 64 - 1].row, 63) << c.name;
    std::vector<std::pair<int, int>> after;
    for (size_t i = 3 * 64; i < rig.ticks.size(); ++i)
      after.push_back({rig.ticks[i].order, rig.ticks[i].row});
    EXPECT_EQ(after, c.expected) << c.name;
    // Playing stays set exactly in the cases that looped.
    EXPECT_EQ(rig.player.Playing != 0, !c.expected.empty()) << c.name;
  }
}

TEST(Sequencer, StoppedSongStillPlaysOutItsRing) {
  Rig rig;
  rig.SetSong(4, 1, 1);
  rig.AddPattern(0);
  AddLoopedSample(rig, 1);
  for (int row = 0; row < 64; ++row)
    rig.SetCell(0, row, 1, 1, 428, 0x20, 0);
  rig.player.LoopIfRestartValid = 0;
  rig.player.AlwaysLoop = 0;
  std::vector<const output::SampleBlock*> rendered;
  const wiring::Subscription on_block = rig.player.BlockRendered.Subscribe(
      [&](const output::SampleBlock& b) { rendered.push_back(&b); });
  rig.Start();
  rig.RunUntilTicks(100);
  // One call per row and one block per call: the song stops after its single pass of 64 rows, and
  // rendering stops with it.
  EXPECT_EQ(rig.ticks.size(), 64u);
  EXPECT_EQ(rendered.size(), 64u);
  // Every rendered block reaches the device before the framework runs dry.
  rig.pc().AdvanceClocks(1193180 / 10);
  // An underrun with no block playing shows that the device took every queued block and then found
  // the ring empty.
  EXPECT_GE(rig.timer().state().UnderrunCount, 1u);
  EXPECT_EQ(rig.timer().state().PlayingBlock, nullptr);
}

TEST(Sequencer, PositionJumpPastTheEndEndsTheSong) {
  Rig rig;
  rig.SetSong(4, 2, 1);
  rig.AddPattern(0);
  // Channel 2 on row 3 jumps to position 2, which equals the song length of 2; at speed 1 rows 0
  // to 3 give four calls and then the song stops.
  rig.SetCell(0, 3, 2, 0, 0, 0x0B, 2);
  rig.player.AlwaysLoop = 0;
  rig.player.LoopIfRestartValid = 0;
  rig.Start();
  rig.RunUntilTicks(20);
  EXPECT_EQ(rig.ticks.size(), 4u);
  EXPECT_EQ(rig.player.Playing, 0);
}

TEST(Sequencer, JumpAndBreakInOneRowContinueAtTheJumpsPosition) {
  for (bool jump_first : {true, false}) {
    Rig rig;
    rig.SetSong(4, 4, 1);
    for (uint8_t p = 0; p < 4; ++p) {
      rig.AddPattern(p);
      rig.store.OrderList[p] = p;
    }
    // Row 2 holds a jump to position 3 and a break to row 0x20 on channels 1 and 2, in both
    // orders; either way play goes on at position 3 row 0, so the break's row is not used.
    rig.SetCell(0, 2, jump_first ? 1 : 2, 0, 0, 0x0B, 3);
    rig.SetCell(0, 2, jump_first ? 2 : 1, 0, 0, 0x0D, 0x20);
    rig.SetCell(3, 1, 1, 0, 0, 0x0D, 0);   // and a break on the last position ends the pass
    rig.SetCell(1, 63, 4, 0, 0, 0x0D, 0);  // a break on row 63 goes to the next position only
    rig.Start();
    rig.RunUntilTicks(6);
    std::vector<std::pair<int, int>> fetched;
    for (const auto& t : rig.ticks)
      fetched.push_back({t.order, t.row});
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {0, 2},
                                                       {3, 0}, {3, 1}, {0, 0}};
    EXPECT_EQ(fetched, expected) << jump_first;
  }
}

TEST(Sequencer, BreakOnTheLastRowGoesToTheNextPosition) {
  Rig rig;
  rig.SetSong(4, 3, 1);
  for (uint8_t p = 0; p < 3; ++p) {
    rig.AddPattern(p);
    rig.store.OrderList[p] = p;
  }
  // A break with parameter 0 on row 63 of position 0 leads to position 1 row 0, where the row
  // would go anyway, and not to position 2.
  rig.SetCell(0, 63, 4, 0, 0, 0x0D, 0);
  rig.Start();
  rig.RunUntilTicks(66);
  EXPECT_EQ(rig.ticks[64].order, 1);
  EXPECT_EQ(rig.ticks[64].row, 0);
  EXPECT_EQ(rig.ticks[65].row, 1);
}

TEST(Sequencer, SongLengthZeroPlaysOrderZeroOnce) {
  Rig rig;
  // Length 0 still plays the 64 rows of position 0 once, one call each at speed 1.
  rig.SetSong(4, 0, 1);
  rig.AddPattern(0);
  rig.player.AlwaysLoop = 0;
  rig.Start();
  rig.RunUntilTicks(100);
  EXPECT_EQ(rig.ticks.size(), 64u);
  EXPECT_EQ(rig.ticks.back().row, 63);
}

TEST(Sequencer, OrderPositionsPastTheListEndTheSong) {
  Rig rig;
  // Length 200 with restart 0: play stops after position 127, which makes 128 orders of 64
  // one-call rows.
  rig.SetSong(4, 200, 1, 0);
  rig.AddPattern(0);
  rig.player.LoopIfRestartValid = 0;
  rig.player.AlwaysLoop = 0;
  rig.Start();
  rig.RunUntilTicks(128 * 64 + 10);
  EXPECT_EQ(rig.ticks.size(), 128u * 64);
  EXPECT_EQ(rig.ticks.back().order, 127);
}

TEST(Sequencer, MissingPatternPlaysEmptyRows) {
  Rig rig;
  rig.SetSong(4, 2, 1);
  rig.AddPattern(0);
  AddLoopedSample(rig, 1);
  rig.SetCell(0, 0, 1, 1, 428, 0x20, 0);
  rig.store.OrderList[1] = 40;  // never loaded
  rig.Start();
  rig.RunUntilTicks(64 + 3);
  // The rows of position 1 hold nothing, so channel 0 keeps the period and effect that row 0 gave
  // it.
  EXPECT_EQ(rig.ticks[64].order, 1);
  EXPECT_EQ(rig.ticks[65].channels[0].OutPeriod, 428);
  EXPECT_EQ(rig.ticks[65].channels[0].Effect, 0x20);
}

// With no channels no cell is read, yet calls are still counted and rows still advance.
TEST(Sequencer, NoChannelsStillCountsRows) {
  Rig rig;
  rig.SetSong(0, 1, 3);
  rig.AddPattern(0);
  rig.SetCell(0, 0, 1, 0, 0, 0x0F, 1);  // never read
  rig.Start();
  rig.RunUntilTicks(12);
  // RowSpeed keeps the start value 6 instead of the song's speed.
  EXPECT_EQ(rig.ticks[6].row, 1);
  EXPECT_EQ(rig.ticks[5].row, 0);
}

TEST(Sequencer, TickRemainderSurvivesANewStart) {
  Rig rig;
  rig.SetSong(4, 1);
  rig.AddPattern(0);
  // Tempo 100 leaves a remainder after most calls; stopping after ten calls keeps one that is not
  // 0.
  rig.SetCell(0, 0, 1, 0, 0, 0x0F, 100);
  rig.Start();
  rig.RunUntilTicks(10);
  rig.Stop();
  const uint16_t remainder = rig.player.TickAccumulator;
  ASSERT_NE(remainder, 0);
  rig.ticks.clear();
  // The new start runs its first calls at once, with no RunUntilTicks, as the assert below
  // requires.
  rig.Start();
  ASSERT_GE(rig.ticks.size(), 2u);
  // The first call adds 125 to the kept remainder and the second adds 100 for row 0's tempo: a
  // remainder of 25 gives 25 at counter 0, then 0 with the counter stepped to 1.
  EXPECT_EQ(rig.ticks[0].accumulator, (remainder + 125) % 125);
  EXPECT_EQ(rig.ticks[0].tick, 0);
  EXPECT_EQ(rig.ticks[1].accumulator, (remainder + 100) % 125);
  EXPECT_EQ(rig.ticks[1].tick, remainder + 100 >= 125 ? 1 : 0);
}

}  // namespace
