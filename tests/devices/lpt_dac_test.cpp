// The parallel-port DAC devices: their four output steps and what they write to the printer
// ports (378h, and 278h for the right side of the stereo devices).
#include <gtest/gtest.h>

#include "devices/lpt_dac.h"
#include "output/output_rig.h"

namespace {

using devices::StereoBytes;
using output::SideSums;
using output_rig::HandRing;
using output_rig::Rig;

TEST(LptDac, OutputSteps) {
  struct Case {
    const char* what;
    SideSums sums;
    uint8_t mono;
    StereoBytes stereo, mild, tough;
  };
  const Case cases[] = {
      {"silence", {0, 0}, 0x80, {0x80, 0x80}, {0x80, 0x80}, {0x80, 0x80}},
      {"left half scale", {16384, 0}, 0xC0, {0xFF, 0x80}, {0xE0, 0xA0}, {0xD0, 0xB0}},
      {"opposite sides", {20000, -20000}, 0x80, {0xFF, 0x00}, {0xCE, 0x31}, {0xA7, 0x58}},
      {"both full positive", {32767, 32767}, 0xFF, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}},
      {"both full negative", {-32768, -32768}, 0x00, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}},
      // Floor halving: (-1 + 0) / 2 is -1, not 0.
      {"smallest negative", {-1, 0}, 0x7F, {0x7F, 0x80}, {0x7F, 0x7F}, {0x7F, 0x7F}},
      {"right quarter scale", {0, 8192}, 0xA0, {0x80, 0xC0}, {0x90, 0xB0}, {0x98, 0xA8}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devices::MonoByte(c.sums), c.mono) << c.what;
    EXPECT_EQ(devices::StereoPair(c.sums), c.stereo) << c.what;
    EXPECT_EQ(devices::MildMixPair(c.sums), c.mild) << c.what;
    EXPECT_EQ(devices::ToughMixPair(c.sums), c.tough) << c.what;
  }
}

TEST(LptDac, SideSumsWrapBeforeAnySaturation) {
  output::SampleFrame frame;
  // Four in-phase channels near full scale on the left: 4 x 16384 wraps to 0.
  for (int word : {0, 3, 4, 7})
    frame.Words[word] = 16384;
  frame.Words[1] = 100;
  frame.Words[2] = -300;
  frame.Words[5] = 32767;
  frame.Words[6] = 1;  // right: 32568, no wrap yet
  const SideSums sums = output::SumSides(frame);
  EXPECT_EQ(sums.left, 0);
  EXPECT_EQ(sums.right, 32568);
  EXPECT_EQ(devices::MonoByte(sums), 0xFF);  // only the later addition saturates
}

TEST(LptDac, EachDeviceWritesItsFramesToThePortOnEveryTick) {
  struct Case {
    const char* name;
    bool stereo;
    std::function<StereoBytes(SideSums)> step;
  };
  const Case cases[] = {
      {"DAC-Mono", false,
       [](SideSums s) {
         return StereoBytes{devices::MonoByte(s), 0};
       }},
      {"DAC-Stereo", true, devices::StereoPair},
      {"Mix-DAC-Stereo", true, devices::MildMixPair},
      {"Mix2-DAC-Stereo", true, devices::ToughMixPair},
  };
  for (const Case& c : cases) {
    Rig rig;
    HandRing ring(rig.platform(), 30, 12000);
    ring.block_limit = 2;
    rig.Select(c.name);
    output::OutputDevice& device = *rig.registry().CurrentDevice;
    EXPECT_TRUE(device.Detect()) << c.name;
    EXPECT_FALSE(device.IsDma()) << c.name;
    EXPECT_EQ(device.NearestRate(12000), 12052) << c.name;
    device.Spare();
    EXPECT_TRUE(rig.writes.empty()) << c.name;

    rig.timer().SetPeriodicCallback(ring.Callback(), 150);
    rig.timer().SetStartRate(12000);
    rig.timer().StartOutput();
    // Start programs the timer and touches no other port.
    for (const auto& w : rig.writes) {
      EXPECT_TRUE(w.port == 0x40 || w.port == 0x43) << c.name << " port " << w.port;
    }
    ring.Render();
    rig.timer().SetBlockProducer(ring.Producer());
    rig.Run(1193180 / 20);  // longer than the two blocks: idle ticks follow and write nothing

    const auto left = rig.WritesTo(devices::LptLeftPort);
    const auto right = rig.WritesTo(devices::LptRightPort);
    ASSERT_EQ(left.size(), ring.frames.size()) << c.name;
    ASSERT_EQ(right.size(), c.stereo ? ring.frames.size() : 0) << c.name;
    for (size_t i = 0; i < ring.frames.size(); ++i) {
      const StereoBytes expected = c.step(output::SumSides(ring.frames[i]));
      EXPECT_EQ(left[i].value, expected.left) << c.name << " frame " << i;
      if (c.stereo) {
        EXPECT_EQ(right[i].value, expected.right) << c.name << " frame " << i;
        // Right follows left directly, one port access later.
        EXPECT_EQ(right[i].clocks, left[i].clocks + 1) << c.name << " frame " << i;
      }
    }
    const size_t before_stop = rig.writes.size();
    rig.timer().StopOutput();
    for (size_t i = before_stop; i < rig.writes.size(); ++i) {
      EXPECT_NE(rig.writes[i].port, devices::LptLeftPort) << c.name << ": Stop writes nothing";
      EXPECT_NE(rig.writes[i].port, devices::LptRightPort) << c.name << ": Stop writes nothing";
    }
  }
}

}  // namespace
