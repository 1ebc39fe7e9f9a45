// The block ring and the player's shell: rate selection and adaptation, start and stop, the
// order in which blocks are rendered and handed out, and the periodic entry's guard.
#include <gtest/gtest.h>

#include <vector>

#include "player_rig.h"

namespace {

using player_rig::Rig;

constexpr uint16_t kDacPort = 0x378;

// One pattern of notes on two channels, looping samples, speed 6.
void AddSimpleSong(Rig& rig) {
  rig.SetSong(4, 1);
  rig.AddPattern(0);
  rig.AddSample(1, 2000, 1000, 1000, 64,
                [](int32_t i) { return static_cast<int8_t>(i % 90 - 45); });
  for (int row = 0; row < 64; row += 4) {
    rig.SetCell(0, row, 1, 1, 428, 0x20, 0);
    rig.SetCell(0, row, 2, 1, 214, 0x20, 0);
  }
}

// Marks the player's periodic entry as not installed (callback rate 0, same callback), so the
// next installation shows as a rate of 150 again.
void ForgetCallbackRate(Rig& rig) {
  rig.timer().SetPeriodicCallback(*rig.timer().state().PeriodicCallback, 0);
}

TEST(MixRate, ConfiguredRatesOnATimerDevice) {
  struct Case {
    uint16_t configured, mix_rate, frames;
  };
  const Case cases[] = {{8000, 7901, 158},   {10000, 9860, 197},  {12000, 11931, 238},
                        {14000, 13874, 277}, {16000, 15909, 318}, {18000, 17808, 356},
                        {20000, 19886, 397}};
  for (const Case& c : cases) {
    Rig rig;
    AddSimpleSong(rig);
    std::vector<std::pair<uint16_t, uint16_t>> blocks;
    const wiring::Subscription on_block =
        rig.player.BlockRendered.Subscribe([&](const output::SampleBlock& b) {
          blocks.push_back({b.Rate, b.FrameCount});
        });
    rig.Start(c.configured);
    EXPECT_EQ(rig.player.MixRate, c.mix_rate) << c.configured;
    EXPECT_EQ(rig.player.FramesPerTick, c.frames) << c.configured;
    EXPECT_EQ(rig.player.MaxFramesPerTick, c.configured / 50);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], std::make_pair(c.mix_rate, c.frames)) << c.configured;
    EXPECT_EQ(rig.timer().state().ActualRate, c.mix_rate) << "the device plays at the mixing rate";
  }
}

TEST(MixRate, FirstStartAt10000SelectsTwice) {
  Rig rig;
  AddSimpleSong(rig);
  rig.player.MaxMixRate = 10000;
  rig.Select("DAC-Mono");
  EXPECT_EQ(rig.timer().state().CallbackHz, 0);
  rig.player.SelectMixRate(10000);
  // Still the bound of 880 frames per tick from before the first start.
  EXPECT_EQ(rig.player.MixRate, 10026);
  EXPECT_EQ(rig.timer().state().CallbackHz, 150);
  ForgetCallbackRate(rig);
  rig.player.PlayerStart();
  EXPECT_EQ(rig.player.MaxFramesPerTick, 200);
  EXPECT_EQ(rig.player.MixRate, 9860);
  EXPECT_EQ(rig.timer().state().StartRate, 9900);
  EXPECT_EQ(rig.timer().state().CallbackHz, 150) << "the entry is installed again";
}

TEST(MixRate, WalksInStepsOf100IntoTheDevicesRange) {
  struct Case {
    uint16_t requested, start_rate, mix_rate;
  };
  for (const Case& c :
       {Case{50000, 43400, 42613}, Case{500, 1000, 1000}, Case{16000, 16000, 15909}}) {
    Rig rig;
    rig.Select("DAC-Mono");
    rig.player.SelectMixRate(c.requested);
    EXPECT_EQ(rig.timer().state().StartRate, c.start_rate) << c.requested;
    EXPECT_EQ(rig.player.MixRate, c.mix_rate) << c.requested;
  }
}

TEST(MixRate, SameRateDoesNotInstallTheEntryAgain) {
  Rig rig;
  rig.Select("DAC-Mono");
  rig.player.SelectMixRate(16000);
  EXPECT_EQ(rig.timer().state().CallbackHz, 150);
  ForgetCallbackRate(rig);
  rig.player.SelectMixRate(16000);
  rig.player.SelectMixRate(15950);  // also 15909
  EXPECT_EQ(rig.timer().state().CallbackHz, 0);
  rig.player.SelectMixRate(8000);
  EXPECT_EQ(rig.timer().state().CallbackHz, 150);
}

TEST(MixRate, BoundsBelow1000StillEndTheSearch) {
  struct Case {
    uint16_t max_mix_rate;
    bool plays;
  };
  // 500: the bound wins over the floor of 1000; 60: no timer rate lies below 50, the search
  // gives up after one pass through all rates; 40: buffers of 0 frames.
  for (const Case& c : {Case{500, true}, Case{60, true}, Case{40, false}}) {
    Rig rig;
    AddSimpleSong(rig);
    const uint32_t free_before = rig.platform().MemAvail();
    rig.Start(c.max_mix_rate);
    EXPECT_EQ(rig.player.Playing != 0, c.plays) << c.max_mix_rate;
    if (c.plays) {
      EXPECT_LE(rig.player.FramesPerTick, rig.player.MaxFramesPerTick) << c.max_mix_rate;
      rig.RunUntilTicks(20);
      EXPECT_EQ(rig.ticks.size(), 20u);
    } else {
      // The song stays stopped and nothing was taken from the heap.
      EXPECT_EQ(rig.platform().MemAvail(), free_before);
      EXPECT_EQ(rig.timer().state().Running, 0);
    }
  }
  Rig rig;
  rig.Select("DAC-Mono");
  rig.player.MaxFramesPerTick = 10;
  rig.player.SelectMixRate(10000);
  EXPECT_EQ(rig.player.MixRate, 500);
}

TEST(MixRate, UnderrunsLowerTheRateFromTheNextRow) {
  Rig rig;
  AddSimpleSong(rig);
  std::vector<std::pair<uint16_t, uint16_t>> blocks;
  std::vector<int> block_rows;
  const wiring::Subscription on_block =
      rig.player.BlockRendered.Subscribe([&](const output::SampleBlock& b) {
        blocks.push_back({b.Rate, b.FrameCount});
        block_rows.push_back(rig.player.PlayingRow);
      });
  rig.Start(16000);
  EXPECT_EQ(rig.timer().state().StartRate, 16000);
  EXPECT_EQ(rig.player.MixRate, 15909);
  EXPECT_EQ(rig.player.RateAdaptation, 1);
  rig.RunUntilTicks(8);  // into row 1
  ASSERT_EQ(rig.ticks.back().row, 1);
  const size_t adapted_at = blocks.size();
  rig.timer().CountUnderrun();
  rig.RunUntilTicks(14);  // into row 2
  EXPECT_EQ(rig.timer().state().UnderrunCount, 0);
  EXPECT_EQ(rig.timer().state().StartRate, 15800);
  EXPECT_EQ(rig.player.MixRate, 15699);
  for (size_t i = adapted_at; i < blocks.size(); ++i) {
    const bool new_row = block_rows[i] >= 2;
    const std::pair<uint16_t, uint16_t> expected = new_row
                                                       ? std::pair<uint16_t, uint16_t>{15699, 313}
                                                       : std::pair<uint16_t, uint16_t>{15909, 318};
    EXPECT_EQ(blocks[i], expected) << "block " << i << " row " << block_rows[i];
  }
  rig.RunUntilTicks(30);
  EXPECT_EQ(rig.timer().state().ActualRate, 15699) << "the device follows the blocks' rate";
}

TEST(BlockRing, StartFillsTheRingAndBlocksGoOutInRenderOrder) {
  Rig rig;
  AddSimpleSong(rig);
  std::vector<const output::SampleBlock*> rendered;
  const wiring::Subscription on_block = rig.player.BlockRendered.Subscribe(
      [&](const output::SampleBlock& b) { rendered.push_back(&b); });
  rig.Start();
  const auto* blocks = rig.player.Blocks.data();
  ASSERT_EQ(rendered.size(), 3u);
  EXPECT_EQ(rendered,
            (std::vector<const output::SampleBlock*>{&blocks[0], &blocks[1], &blocks[2]}));
  for (const auto& b : rig.player.Blocks)
    EXPECT_EQ(b.Full, 1);
  // The device has played its first frame: block 1 plays, block 2 is queued.
  EXPECT_EQ(rig.timer().state().IdleFlag, 0);
  EXPECT_EQ(rig.timer().state().PlayingBlock, &blocks[0]);
  EXPECT_EQ(rig.timer().state().QueuedBlock, &blocks[1]);
  EXPECT_EQ(rig.timer().state().UnderrunCount, 0);

  // With the clock held, release block 1 as the framework does when it moves on: the producer
  // hands out block 3, then nothing until block 1 has been rendered again.
  rig.platform().DisableInterrupts();
  EXPECT_EQ(rig.player.RenderPending, 1) << "a fourth tick waits for a free block";
  const size_t ticks_before = rig.ticks.size();
  rig.player.PlayerTickEntry();
  EXPECT_EQ(rendered.size(), 3u);
  EXPECT_EQ(rig.ticks.size(), ticks_before) << "no new tick while the block waits";
  rig.player.Blocks[0].Full = 0;
  EXPECT_EQ(rig.player.NextFullBlock(), &blocks[2]);
  EXPECT_EQ(rig.player.NextFullBlock(), nullptr);
  rig.player.PlayerTickEntry();
  // The pending tick goes into block 1; the next tick finds block 2 still full and waits.
  ASSERT_EQ(rendered.size(), 4u);
  EXPECT_EQ(rendered[3], &blocks[0]);
  EXPECT_EQ(rig.ticks.size(), ticks_before + 1);
  EXPECT_EQ(rig.player.RenderPending, 1);
  EXPECT_EQ(rig.player.NextFullBlock(), &blocks[0]);
  rig.platform().EnableInterrupts();
}

TEST(BlockRing, EveryTickIsRenderedOnceInOrder) {
  Rig rig;
  AddSimpleSong(rig);
  size_t rendered = 0;
  const wiring::Subscription on_block =
      rig.player.BlockRendered.Subscribe([&](const output::SampleBlock&) {
        ++rendered;
        // The tick being rendered is the last one recorded, or the one before when a pending
        // block is rendered before its successor's tick.
        EXPECT_GE(rig.ticks.size(), rendered);
        EXPECT_LE(rig.ticks.size(), rendered + 1);
      });
  rig.Start();
  rig.RunUntilTicks(300);
  EXPECT_GE(rendered, 299u);
  EXPECT_EQ(rig.timer().state().UnderrunCount, 0);
}

TEST(BlockRing, TicksArrivingDuringATickAreDropped) {
  Rig rig;
  AddSimpleSong(rig);
  int depth = 0;
  int deepest = 0;
  size_t frames_played_inside = 0;
  rig.Start();
  const wiring::Subscription on_tick = rig.player.TickDone.Subscribe([&] {
    ++depth;
    deepest = std::max(deepest, depth);
    // Let the machine run while the tick is in progress: the timer keeps playing frames and
    // offers further calls of the entry.
    const uint64_t before = rig.pc().Now();
    const size_t writes_before = rig.writes;
    while (rig.pc().Now() - before < 1193180 / 100)
      rig.platform().Idle();
    frames_played_inside += rig.writes - writes_before;
    --depth;
  });
  const wiring::Subscription counting =
      rig.pc().port_written.Subscribe([&](uint16_t port, uint8_t, uint64_t) {
        if (port == kDacPort) ++rig.writes;
      });
  rig.RunUntilTicks(30);
  EXPECT_EQ(deepest, 1);
  EXPECT_GT(frames_played_inside, 1000u);
  EXPECT_EQ(rig.player.TickBusy, 0);
}

TEST(BlockRing, NothingIsPlayedFromReleasedBuffers) {
  Rig rig;
  AddSimpleSong(rig);
  size_t writes = 0;
  const wiring::Subscription counting =
      rig.pc().port_written.Subscribe([&](uint16_t port, uint8_t, uint64_t) {
        if (port == kDacPort) ++writes;
      });
  rig.Start();
  rig.RunUntilTicks(10);
  ASSERT_GT(writes, 0u);
  rig.player.PlayerStop();
  EXPECT_EQ(rig.player.Playing, 0);
  for (const auto& b : rig.player.Blocks)
    EXPECT_EQ(b.Data, nullptr);
  writes = 0;
  // The output still runs until the front end stops it.
  rig.pc().AdvanceClocks(1193180 / 20);
  EXPECT_EQ(writes, 0u);
  EXPECT_EQ(rig.timer().state().PlayingBlock, nullptr);
  rig.timer().StopOutput();
}

TEST(BlockRing, StartAndStopLoseNoMemory) {
  Rig rig;
  AddSimpleSong(rig);
  const uint32_t free_before = rig.platform().MemAvail();
  const uint32_t largest_before = rig.platform().MaxAvail();
  for (uint16_t rate : {20000, 8000, 16000, 20000, 12000}) {
    rig.Start(rate);
    rig.RunUntilTicks(rig.ticks.size() + 5);
    EXPECT_LT(rig.platform().MemAvail(), free_before);
    rig.Stop();
    EXPECT_EQ(rig.platform().MemAvail(), free_before) << rate;
    EXPECT_EQ(rig.platform().MaxAvail(), largest_before) << rate;
  }
}

TEST(BlockRing, StartWithoutMemoryForTheBuffersStaysStopped) {
  Rig rig;
  AddSimpleSong(rig);
  // Leave about 10000 bytes: room for one buffer of 6400 bytes, not for three.
  while (rig.platform().MaxAvail() > 20000) {
    const uint32_t take = std::min<uint32_t>(rig.platform().MaxAvail() - 10000, 65520);
    ASSERT_TRUE(rig.platform().GetMem(static_cast<uint16_t>(take)));
  }
  const uint32_t free_before = rig.platform().MemAvail();
  ASSERT_GE(rig.platform().MaxAvail(), 400u * 16);
  ASSERT_LT(free_before, 3u * 400 * 16);
  rig.Start();
  EXPECT_EQ(rig.player.Playing, 0);
  EXPECT_EQ(rig.platform().MemAvail(), free_before);
  EXPECT_EQ(rig.timer().state().Running, 0);
  rig.Stop();
  EXPECT_EQ(rig.platform().MemAvail(), free_before);
}

}  // namespace
