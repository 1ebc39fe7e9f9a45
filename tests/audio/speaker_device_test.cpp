// "Speaker" at the ports: the start sequence, the scaled pulse table, one channel 2 count per
// tick written first thing, and the stop.
#include <gtest/gtest.h>

#include "audio/frame_script.h"
#include "devices/speaker_device.h"

namespace {

using audio_tests::FrameOfSums;
using audio_tests::FrameScript;
using output_rig::Rig;

const output::SampleFrame kSilent = FrameOfSums(0, 0);
const output::SampleFrame kFullPositive = FrameOfSums(0x7F00, 0x7F00);    // saturates to 7FFFh
const output::SampleFrame kFullNegative = FrameOfSums(-0x7F80, -0x7F80);  // saturates to 8000h
const output::SampleFrame kHalfUp = FrameOfSums(0x2000, 0x2000);          // 4000h: value C0h

devices::SpeakerDevice& Speaker(Rig& rig) {
  return static_cast<devices::SpeakerDevice&>(*rig.registry().FindDevice("Speaker"));
}

TEST(SpeakerDevice, CurveHasTheTabulatedShape) {
  const auto& curve = devices::SpeakerCurve;
  EXPECT_EQ(curve[0], 64);
  EXPECT_EQ(curve[9], 64);
  EXPECT_EQ(curve[10], 63);
  EXPECT_EQ(curve[112], 48);
  EXPECT_EQ(curve[113], 47);
  EXPECT_EQ(curve[128], 32);
  EXPECT_EQ(curve[142], 18);
  EXPECT_EQ(curve[143], 17);
  EXPECT_EQ(curve[244], 2);
  EXPECT_EQ(curve[245], 1);
  EXPECT_EQ(curve[255], 1);
  for (size_t i = 1; i < curve.size(); ++i)
    ASSERT_LE(curve[i], curve[i - 1]) << i;
}

TEST(SpeakerDevice, EachTickWritesThePreviousFramesCountFirst) {
  struct Case {
    uint16_t requested;
    uint16_t rate;
    uint16_t divisor;
    uint8_t count_0, count_128, count_255, count_c0;
  };
  const Case cases[] = {
      {8000, 8007, 149, 82, 41, 1, 8},
      {16000, 15909, 75, 41, 21, 1, 4},
      {20000, 19886, 60, 34, 17, 1, 4},
  };
  for (const Case& c : cases) {
    Rig rig;
    const std::vector<output::SampleFrame> frames = {kSilent, kFullPositive, kFullNegative, kHalfUp,
                                                     kSilent};
    FrameScript script(frames, 2, c.rate);
    script.Start(rig, "Speaker", c.requested);
    devices::SpeakerDevice& speaker = Speaker(rig);
    EXPECT_EQ(rig.timer().state().PitDivisor, c.divisor);
    EXPECT_EQ(speaker.SpeakerCounts[0], c.count_0);
    EXPECT_EQ(speaker.SpeakerCounts[128], c.count_128);
    EXPECT_EQ(speaker.SpeakerCounts[255], c.count_255);
    EXPECT_EQ(speaker.SpeakerCounts[0xC0], c.count_c0);
    const size_t before = rig.WritesTo(0x42).size();
    rig.Run(uint64_t{c.divisor} * 10 + 2 * 7954);  // the idle ticks come at 150 Hz
    const auto writes = rig.WritesTo(0x42);
    ASSERT_GE(writes.size(), before + 7) << c.rate;
    // The first tick after the program's first start writes 0; each later tick the count of the
    // frame before; idle ticks repeat the last one.
    const uint8_t expected[] = {0,          c.count_128, c.count_255, c.count_0,
                                c.count_c0, c.count_128, c.count_128};
    for (size_t i = 0; i < std::size(expected); ++i) {
      EXPECT_EQ(writes[before + i].value, expected[i]) << c.rate << " tick " << i;
      // The first block's rate reprograms the timer on tick 1; from then on ticks are even.
      if (i > 1 && i < 6) {
        EXPECT_EQ(writes[before + i].clocks - writes[before + i - 1].clocks, c.divisor)
            << "pulses start at the same point of every tick";
      }
    }
    rig.timer().StopOutput();
  }
}

TEST(SpeakerDevice, StartAndStopProgramTheTimerAndPort61) {
  Rig rig;
  FrameScript script({}, 1, 15909);
  rig.platform().PortOut(0x61, 0x0C);  // other bits stay as they are
  rig.writes.clear();
  script.Start(rig, "Speaker", 16000);
  const std::vector<std::pair<uint16_t, uint8_t>> expected = {
      {0x61, 0x0F}, {0x43, 0xB6}, {0x43, 0xB0}, {0x43, 0x34}, {0x42, 0x00},
      {0x42, 0x00}, {0x43, 0x90}, {0x43, 0x36}, {0x40, 75},   {0x40, 0}};
  ASSERT_GE(rig.writes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rig.writes[i].port, expected[i].first) << i;
    // Port 61h is written back as read: its upper bits are status and may vary.
    const uint8_t mask = expected[i].first == 0x61 ? 0x0F : 0xFF;
    EXPECT_EQ(rig.writes[i].value & mask, expected[i].second) << i;
  }
  // Nothing to play: the queue drops to the callback rate, whose table is rebuilt too.
  rig.Run(20000);
  EXPECT_EQ(rig.timer().state().DeviceRate, 150);
  EXPECT_EQ(Speaker(rig).SpeakerCounts[255], 1);
  rig.timer().StopOutput();
  EXPECT_EQ(rig.pc().SystemControl() & 0x0F, 0x0C);
}

}  // namespace
