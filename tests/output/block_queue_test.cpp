// The block queue and the shared tick: order, release, underruns, the idle rate, the chaining to
// the old timer handler, start and stop, the DMA buffer and the diagnostic display.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/lpt_dac.h"
#include "output/output_rig.h"

namespace {

using output_rig::HandRing;
using output_rig::Rig;

constexpr uint16_t kDac = 0x378;

uint8_t MonoOf(const output::SampleFrame& frame) {
  return devices::MonoByte(output::SumSides(frame));
}

// Starts "DAC-Mono" as the player does: callback, empty producer, start, pre-fill, producer.
void StartMono(Rig& rig, HandRing& ring, uint16_t rate_hz) {
  rig.Select("DAC-Mono");
  rig.timer().SetPeriodicCallback(ring.Callback(), 150);
  rig.timer().SetBlockProducer([]() -> output::SampleBlock* { return nullptr; });
  rig.timer().SetStartRate(rate_hz);
  rig.timer().StartOutput();
  ring.Render();
  rig.timer().SetBlockProducer(ring.Producer());
}

TEST(BlockQueue, BlocksPlayInOrderOneFramePerTickWithoutGaps) {
  Rig rig;
  HandRing ring(rig.platform(), 37, 10000);
  ring.block_limit = 5;
  StartMono(rig, ring, 10000);
  rig.Run(1193180 / 10);

  const auto out = rig.WritesTo(kDac);
  ASSERT_EQ(out.size(), 5u * 37u);
  ASSERT_EQ(ring.frames.size(), out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i].value, MonoOf(ring.frames[i])) << "frame " << i;
    // One write per tick of divisor 119: a silent tick between blocks would double a gap.
    if (i > 0) {
      EXPECT_NEAR(static_cast<double>(out[i].clocks - out[i - 1].clocks), 119, 4) << i;
    }
  }
  // All blocks went back to the producer; the queue ran dry and counted it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ring.block(i).Full, 0) << i;
  }
  EXPECT_EQ(rig.timer().state().IdleFlag, 1);
  EXPECT_GT(rig.timer().state().UnderrunCount, 0);
  EXPECT_EQ(rig.timer().state().LastBlockFrames, 37);
  // Dry, the timer ticks at the callback rate.
  EXPECT_EQ(rig.pc().pit().channel(0).count, 7954u);
  EXPECT_EQ(rig.timer().state().DeviceRate, 150);
  rig.timer().StopOutput();
}

TEST(BlockQueue, NextBlockHandsOutPlayingAndQueuedAndReleasesInOrder) {
  Rig rig;
  HandRing ring(rig.platform(), 20, 0);  // rate 0 equals the initial device rate: no SetRate
  ring.block_limit = 3;
  ring.Render();
  rig.timer().SetBlockProducer(ring.Producer());
  output::TimerService& timer = rig.timer();

  EXPECT_EQ(timer.NextBlock(), 20);
  EXPECT_EQ(timer.state().PlayingBlock, &ring.block(0));
  EXPECT_EQ(timer.state().QueuedBlock, &ring.block(1));
  EXPECT_EQ(timer.state().FramePtr, ring.block(0).Data);

  EXPECT_EQ(timer.NextBlock(), 20);
  EXPECT_EQ(ring.block(0).Full, 0);  // released for rendering
  EXPECT_EQ(timer.state().PlayingBlock, &ring.block(1));
  EXPECT_EQ(timer.state().QueuedBlock, &ring.block(2));

  ring.block_limit = 4;
  ring.Render();  // block 0 rendered again: the one the ring fills next
  EXPECT_EQ(timer.NextBlock(), 20);
  EXPECT_EQ(timer.state().PlayingBlock, &ring.block(2));
  EXPECT_EQ(timer.state().QueuedBlock, &ring.block(0));
  EXPECT_EQ(ring.block(1).Full, 0);
  EXPECT_EQ(ring.block(0).Full, 1);
}

TEST(BlockQueue, NestedNextBlockReturnsZeroAndChangesNothing) {
  Rig rig;
  HandRing ring(rig.platform(), 20, 0);
  ring.Render();
  output::TimerService& timer = rig.timer();
  uint16_t nested = 99;
  output::SampleBlock* playing_inside = nullptr;
  timer.SetBlockProducer([&]() -> output::SampleBlock* {
    if (nested == 99) {
      playing_inside = timer.state().PlayingBlock;
      nested = timer.NextBlock();
    }
    return ring.NextFull();
  });
  EXPECT_EQ(timer.NextBlock(), 20);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(playing_inside, nullptr);  // the nested call did not touch the queue
  EXPECT_EQ(timer.state().PlayingBlock, &ring.block(0));
  EXPECT_EQ(timer.state().QueueBusy, 0);
}

TEST(BlockQueue, IdleTicksBeforeTheFirstBlockCountNoUnderrun) {
  Rig rig;
  HandRing ring(rig.platform(), 40, 10000);
  ring.block_limit = 0;
  StartMono(rig, ring, 10000);
  rig.Run(1193180 / 5);
  EXPECT_EQ(rig.timer().state().UnderrunCount, 0);
  EXPECT_EQ(rig.timer().state().IdleFlag, 1);
  EXPECT_TRUE(rig.WritesTo(kDac).empty());
  // Idle, the timer runs at the callback rate and calls back on every tick.
  EXPECT_EQ(rig.pc().pit().channel(0).count, 7954u);
  EXPECT_NEAR(ring.callbacks, 30, 2);

  // A block brings the sample rate back before its first frame.
  ring.block_limit = 1;
  rig.Run(1193180 / 5);
  EXPECT_EQ(rig.WritesTo(kDac).size(), 40u);
  EXPECT_GT(rig.timer().state().UnderrunCount, 0);
  rig.timer().StopOutput();
}

TEST(BlockQueue, DmaDevicesAreToldATrimmedLength) {
  Rig rig;
  rig.Select("DMA-SB-Mono");
  struct Case {
    uint16_t trim, frames, told;
  };
  const Case cases[] = {{1, 300, 299}, {1, 7, 6}, {1, 6, 5}, {1, 1, 5},
                        {3, 300, 297}, {3, 9, 6}, {3, 8, 5}};
  for (const Case& c : cases) {
    output::SampleBlock block;
    block.FrameCount = c.frames;
    block.Full = 1;
    bool handed_out = false;
    rig.timer().SetDmaTrimForTest(c.trim);
    rig.timer().SetBlockProducer([&]() -> output::SampleBlock* {
      if (handed_out) return nullptr;
      handed_out = true;
      return &block;
    });
    EXPECT_EQ(rig.timer().NextBlock(), c.told) << c.trim << "/" << c.frames;
  }
  // A DMA device's empty queue neither counts an underrun nor slows the timer.
  rig.timer().SetBlockProducer([]() -> output::SampleBlock* { return nullptr; });
  EXPECT_EQ(rig.timer().NextBlock(), 0);
  EXPECT_EQ(rig.timer().state().UnderrunCount, 0);
  EXPECT_TRUE(rig.writes.empty());
}

TEST(BlockQueue, ReplacingTheProducerDropsTheBlocksTakenFromTheOldOne) {
  Rig rig;
  HandRing ring(rig.platform(), 40, 10000);
  ring.block_limit = 3;
  StartMono(rig, ring, 10000);
  rig.Run(1193180 / 500);
  ASSERT_NE(rig.timer().state().PlayingBlock, nullptr);
  // The player releases its buffers right after this; the tick must not read them any more.
  rig.timer().SetBlockProducer([]() -> output::SampleBlock* { return nullptr; });
  ring.Release();
  const size_t written = rig.WritesTo(kDac).size();
  EXPECT_EQ(rig.timer().state().PlayingBlock, nullptr);
  EXPECT_EQ(rig.timer().state().QueuedBlock, nullptr);
  rig.Run(1193180 / 50);
  EXPECT_EQ(rig.WritesTo(kDac).size(), written);
  rig.timer().StopOutput();
}

TEST(BlockQueue, StartingTwiceResetsTheQueueButNotTheDevice) {
  Rig rig;
  HandRing ring(rig.platform(), 40, 10000);
  StartMono(rig, ring, 10000);
  rig.Run(1193180 / 100);
  ASSERT_EQ(rig.timer().state().IdleFlag, 0);
  const platform::InterruptHandler hooked = rig.platform().GetVector(8);
  rig.writes.clear();
  rig.timer().CountUnderrun();
  rig.platform().DisableInterrupts();
  rig.timer().StartOutput();
  EXPECT_EQ(rig.timer().state().PlayingBlock, nullptr);
  EXPECT_EQ(rig.timer().state().QueuedBlock, nullptr);
  EXPECT_EQ(rig.timer().state().FramesLeft, 0);
  EXPECT_EQ(rig.timer().state().UnderrunCount, 0);
  EXPECT_EQ(rig.timer().state().IdleFlag, 1);
  EXPECT_EQ(rig.timer().state().Running, 1);
  EXPECT_TRUE(rig.writes.empty());  // no timer programming: Start did not run again
  EXPECT_EQ(rig.platform().GetVector(8), hooked);
  rig.platform().EnableInterrupts();
  rig.timer().StopOutput();
}

TEST(BlockQueue, StopRestoresTheVectorAndTheStandardDivisor) {
  Rig rig;
  HandRing ring(rig.platform(), 40, 16000);
  StartMono(rig, ring, 16000);
  rig.Run(1193180 / 10);
  EXPECT_EQ(rig.pc().pit().channel(0).count, 75u);
  rig.writes.clear();
  rig.timer().StopOutput();
  EXPECT_EQ(rig.platform().GetVector(8), rig.bios_timer);
  EXPECT_EQ(rig.timer().state().Running, 0);
  EXPECT_EQ(rig.timer().state().TimerHooked, 0);
  std::vector<uint8_t> bytes;
  for (const auto& w : rig.writes)
    bytes.push_back(w.value);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x36, 0, 0}));  // "DAC-Mono" itself writes nothing
  rig.writes.clear();
  EXPECT_EQ(rig.pc().pit().channel(0).count, 65536u);
  EXPECT_EQ(rig.pc().pit().channel(0).mode, 3);
  // The BIOS clock runs on at 18.2 Hz; stopping again does nothing.
  const uint32_t before = rig.pc().BiosTickCount();
  rig.Run(1193180);
  EXPECT_EQ(rig.pc().BiosTickCount() - before, 18u);
  rig.timer().StopOutput();
  for (const auto& w : rig.writes) {
    EXPECT_EQ(w.port, 0x20);  // only the BIOS's acknowledgements
  }
}

TEST(BlockQueue, AtTheLowestRateTheOldHandlerRunsOnEveryEighthOrNinthCallback) {
  Rig rig;
  HandRing ring(rig.platform(), 160, 8000);
  std::vector<uint32_t> bios_at_callback;
  StartMono(rig, ring, 8000);
  rig.timer().SetPeriodicCallback(
      [&] {
        bios_at_callback.push_back(rig.pc().BiosTickCount());
        ring.Render();
      },
      150);
  const uint32_t bios_start = rig.pc().BiosTickCount();
  const uint64_t start = rig.pc().Now();
  rig.Run(2 * 1193180);
  EXPECT_EQ(rig.timer().state().TicksPerCallback, 53);
  EXPECT_EQ(rig.timer().state().ClocksPerCallback, 7897);
  EXPECT_EQ(rig.timer().state().IdleFlag, 0);  // never ran dry

  std::vector<size_t> chained;
  for (size_t i = 1; i < bios_at_callback.size(); ++i) {
    const uint32_t step = bios_at_callback[i] - bios_at_callback[i - 1];
    ASSERT_LE(step, 1u) << i;
    if (step == 1) chained.push_back(i);
  }
  ASSERT_GT(chained.size(), 30u);
  for (size_t i = 1; i < chained.size(); ++i) {
    const size_t gap = chained[i] - chained[i - 1];
    EXPECT_TRUE(gap == 8 || gap == 9) << "gap " << gap << " at " << i;
  }
  // On average the old handler keeps the standard rate, late by at most one callback period.
  const uint64_t elapsed = rig.pc().Now() - start;
  const uint32_t bios_ticks = rig.pc().BiosTickCount() - bios_start;
  EXPECT_LE(bios_ticks, elapsed / 65536 + 1);
  EXPECT_GE(bios_ticks + 1, (elapsed - 7897) / 65536);
  rig.timer().StopOutput();
}

TEST(BlockQueue, WithoutCallbackTimingTheCallbackComesOnceEvery65536Ticks) {
  Rig rig;
  HandRing ring(rig.platform(), 4000, 20000);
  int callbacks = 0;
  rig.Select("DAC-Mono");
  rig.timer().SetPeriodicCallback([&] { ++callbacks; }, 0);
  // The producer renders on demand, so the queue never runs dry.
  rig.timer().SetBlockProducer([&] {
    ring.Render();
    return ring.NextFull();
  });
  rig.timer().SetStartRate(20000);
  rig.timer().StartOutput();
  ASSERT_EQ(rig.timer().state().CallbackHz, 0);
  const uint64_t tick = rig.timer().state().PitDivisor;
  rig.Run(65530 * tick);
  EXPECT_EQ(callbacks, 0);
  rig.Run(10 * tick);
  EXPECT_EQ(callbacks, 1);
  rig.timer().StopOutput();
}

TEST(BlockQueue, DmaBufferNeverCrossesA64KiBPage) {
  struct Case {
    uint32_t heap_start;
    uint32_t buffer;
  };
  const Case cases[] = {
      {0x20000, 0x20000},
      {0x2F000, 0x2F000},
      {0x30000 - 3500, 0x30000 - 3500},  // ends exactly on the boundary
      {0x30000 - 3496, 0x30000},         // would cross: starts at the boundary
      {0x2FFF8, 0x30000},
  };
  for (const Case& c : cases) {
    machine::MachineSettings settings;
    settings.free_memory_bytes = 0xA0000 - c.heap_start;
    testing_support::TestPc t(settings);
    front::Program program(*t.platform);
    const uint32_t free_before = t.platform->MemAvail();
    program.timer_service().InitOutput();
    output::TimerService& timer = program.timer_service();
    EXPECT_EQ(timer.DmaBufferAddress(), c.buffer) << std::hex << c.heap_start;
    EXPECT_EQ(timer.DmaPage(), c.buffer >> 16);
    EXPECT_EQ(timer.DmaOffset(), c.buffer & 0xFFFF);
    EXPECT_EQ(timer.state().DmaPosition, c.buffer);
    EXPECT_EQ(timer.state().DmaEnd, static_cast<uint16_t>(c.buffer + 3500));
    EXPECT_EQ(t.platform->HeapTop(), c.buffer + 3500);
    // The skipped bytes below the boundary went back to the heap.
    EXPECT_EQ(free_before - t.platform->MemAvail(), 3500u) << std::hex << c.heap_start;
    if (c.buffer != c.heap_start) {
      const platform::HeapBlock gap =
          t.platform->GetMem(static_cast<uint16_t>(c.buffer - c.heap_start));
      EXPECT_EQ(gap.address, c.heap_start);
    }
  }
}

TEST(BlockQueue, WithoutRoomForTheDmaBufferNothingIsWrittenThroughIt) {
  machine::MachineSettings settings;
  settings.free_memory_bytes = 3000;
  Rig rig(settings);
  output::TimerService& timer = rig.timer();
  EXPECT_EQ(timer.DmaBufferAddress(), 0u);
  std::vector<uint8_t> low(rig.platform().Memory(0), rig.platform().Memory(0) + 4096);
  timer.StartOutput();
  EXPECT_TRUE(std::equal(low.begin(), low.end(), rig.platform().Memory(0)));
  timer.StopOutput();
}

TEST(BlockQueue, StartFillsTheDmaBufferWithSilence) {
  Rig rig;
  output::TimerService& timer = rig.timer();
  uint8_t* buffer = rig.platform().Memory(timer.DmaBufferAddress());
  std::memset(buffer, 0x11, output::kDmaBufferBytes);
  const uint8_t after = buffer[output::kDmaBufferBytes];
  timer.SetDmaPosition(timer.DmaBufferAddress() + 100);
  rig.registry().CurrentDevice = nullptr;  // only the queue and the buffer are reset
  timer.StartOutput();
  EXPECT_EQ(timer.state().Running, 0);
  EXPECT_EQ(timer.state().DmaPosition, timer.DmaBufferAddress());
  for (uint32_t i = 0; i < output::kDmaBufferBytes; ++i)
    ASSERT_EQ(buffer[i], 0x80) << i;
  EXPECT_EQ(buffer[output::kDmaBufferBytes], after);
}

TEST(BlockQueue, DiagnosticDisplayShowsFramesLeftOnlyWhenSwitchedOn) {
  for (const uint8_t overlay : {0, 1}) {
    Rig rig;
    uint8_t* row = rig.platform().Memory(0xB8000);
    std::memset(row, 0, 160);
    output::SampleBlock block;
    block.FrameCount = 1234;
    rig.timer().SetDebugOverlay(overlay != 0);
    rig.timer().SetBlockProducer(
        [&]() -> output::SampleBlock* { return block.Full == 0 ? &block : nullptr; });
    EXPECT_EQ(rig.timer().NextBlock(), 1234);
    std::string text;
    for (int column = 20; column < 26; ++column) {
      text += static_cast<char>(row[column * 2]);
      if (overlay) {
        EXPECT_EQ(row[column * 2 + 1], 0x70);
      }
    }
    EXPECT_EQ(text, overlay ? std::string("  1234") : std::string(6, '\0'));
    EXPECT_EQ(row[19 * 2], 0);
    EXPECT_EQ(row[26 * 2], 0);
  }
}

}  // namespace
