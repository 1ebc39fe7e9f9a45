// "AdLib" at the ports: the reset and tone programme with their delay reads, one total-level
// write per tick, rate changes that leave the card alone, and the stop.
#include <gtest/gtest.h>

#include "audio/frame_script.h"
#include "devices/adlib_device.h"

namespace {

using audio_tests::FrameOfSums;
using audio_tests::FrameScript;
using output_rig::PortWrite;
using output_rig::Rig;

// The card's register writes, as (register, value) pairs with the time of the data write.
struct CardWrite {
  uint8_t reg = 0;
  uint8_t value = 0;
  uint64_t select_clocks = 0;
  uint64_t data_clocks = 0;
};

std::vector<CardWrite> CardWrites(const Rig& rig, size_t from = 0) {
  std::vector<CardWrite> out;
  CardWrite pending;
  bool selected = false;
  for (size_t i = from; i < rig.writes.size(); ++i) {
    const PortWrite& w = rig.writes[i];
    if (w.port == 0x388) {
      pending.reg = w.value;
      pending.select_clocks = w.clocks;
      selected = true;
    } else if (w.port == 0x389 && selected) {
      pending.value = w.value;
      pending.data_clocks = w.clocks;
      out.push_back(pending);
      selected = false;
    }
  }
  return out;
}

void ExpectResetAt(const std::vector<CardWrite>& writes, size_t at) {
  ASSERT_GE(writes.size(), at + 255);
  for (size_t i = 0; i < 255; ++i) {
    ASSERT_EQ(writes[at + i].reg, i + 1) << "register 0 is never written";
    ASSERT_EQ(writes[at + i].value, 0);
  }
}

TEST(AdlibDevice, StartResetsTheCardAndKeysTheToneOnWithItsDelays) {
  Rig rig;
  FrameScript script({}, 1, 15909);
  script.Start(rig, "AdLib", 16000);
  const std::vector<CardWrite> writes = CardWrites(rig);
  ASSERT_EQ(writes.size(), 255u + 9u);
  ExpectResetAt(writes, 0);
  const std::pair<uint8_t, uint8_t> programme[] = {{0x01, 0x20}, {0xC0, 0x01}, {0x23, 0x27},
                                                   {0x43, 0x00}, {0x63, 0xFF}, {0x83, 0x0F},
                                                   {0xE3, 0x02}, {0xA0, 0x0C}, {0xB0, 0x3F}};
  for (size_t i = 0; i < std::size(programme); ++i) {
    EXPECT_EQ(writes[255 + i].reg, programme[i].first) << i;
    EXPECT_EQ(writes[255 + i].value, programme[i].second) << i;
  }
  // Six status reads between select and data, 35 reads after the data: one clock each.
  for (size_t i = 0; i + 1 < writes.size(); ++i) {
    ASSERT_EQ(writes[i].data_clocks - writes[i].select_clocks, 7u) << i;
    ASSERT_EQ(writes[i + 1].select_clocks - writes[i].data_clocks, 36u) << i;
  }
  // The chip holds the programme; the timer comes last.
  EXPECT_EQ(rig.pc().opl2().Register(0xB0), 0x3F);
  const auto timer_writes = rig.WritesTo(0x43);
  ASSERT_FALSE(timer_writes.empty());
  EXPECT_GT(timer_writes.front().clocks, writes.back().data_clocks);
  rig.timer().StopOutput();
}

TEST(AdlibDevice, EachTickWritesTheCarriersTotalLevel) {
  Rig rig;
  const std::vector<output::SampleFrame> frames = {
      FrameOfSums(0, 0),          FrameOfSums(0x7F00, 0x7F00), FrameOfSums(-0x7F80, -0x7F80),
      FrameOfSums(0x0800, 0),     FrameOfSums(-0x0100, 0),     FrameOfSums(0x4000, 0x4000),
      FrameOfSums(0x1000, 0x0F00)};
  FrameScript script(frames, 4, 15909);
  script.Start(rig, "AdLib", 16000);
  const size_t after_start = rig.writes.size();
  rig.Run(75 * 12);
  const std::vector<CardWrite> ticks = CardWrites(rig, after_start);
  // Silence 16, full scale 31 and 0; 0800h is sample 88h (17); FF00h is 7Fh (15);
  // 7FFFh saturated again 31; 1F00h is 9Fh (19).
  const uint8_t expected[] = {16, 31, 0, 17, 15, 31, 19};
  ASSERT_EQ(ticks.size(), std::size(expected));
  for (size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].reg, 0x43) << i;
    EXPECT_EQ(ticks[i].value, expected[i]) << i;
    EXPECT_EQ(ticks[i].data_clocks - ticks[i].select_clocks, 7u) << i;
  }
  EXPECT_EQ(rig.pc().opl2().Register(0x43), 19);
  rig.timer().StopOutput();
}

TEST(AdlibDevice, RateChangesLeaveTheCardAloneAndStopResetsIt) {
  Rig rig;
  std::vector<output::SampleFrame> frames(40, FrameOfSums(0, 0));
  FrameScript script(frames, 20, 15909);
  // Mid-song the block rate changes: the timer is reprogrammed, the card only gets levels.
  script.SetBlockRate(1, 8007);
  script.Start(rig, "AdLib", 16000);
  const size_t after_start = rig.writes.size();
  rig.Run(75 * 20 + 149 * 20);
  EXPECT_EQ(rig.timer().state().PitDivisor, 149);
  const std::vector<CardWrite> ticks = CardWrites(rig, after_start);
  EXPECT_EQ(ticks.size(), 40u);
  for (const CardWrite& w : ticks)
    ASSERT_EQ(w.reg, 0x43);
  const size_t before_stop = rig.writes.size();
  rig.timer().StopOutput();
  const std::vector<CardWrite> stop = CardWrites(rig, before_stop);
  ASSERT_EQ(stop.size(), 255u);
  ExpectResetAt(stop, 0);
}

}  // namespace
