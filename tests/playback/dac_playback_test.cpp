// End to end on the emulated PC: blocks handed to the output framework come out of port 378h as
// the devices' unsigned bytes, one frame per timer tick, with the BIOS clock kept running.
#include <gtest/gtest.h>

#include "devices/lpt_dac.h"
#include "output/output_rig.h"

namespace {

using devices::StereoBytes;
using output::SideSums;
using output_rig::HandRing;
using output_rig::Rig;

struct DeviceCase {
  const char* name;
  bool stereo;
  StereoBytes (*step)(SideSums);
};

StereoBytes MonoStep(SideSums sums) {
  return {devices::MonoByte(sums), 0};
}

const DeviceCase kDevices[] = {
    {"DAC-Mono", false, MonoStep},
    {"DAC-Stereo", true, devices::StereoPair},
    {"Mix-DAC-Stereo", true, devices::MildMixPair},
    {"Mix2-DAC-Stereo", true, devices::ToughMixPair},
};

// Expected port bytes for every frame the ring rendered, in order.
std::vector<uint8_t> ExpectedBytes(const DeviceCase& device,
                                   const std::vector<output::SampleFrame>& frames) {
  std::vector<uint8_t> bytes;
  for (const output::SampleFrame& frame : frames) {
    const StereoBytes out = device.step(output::SumSides(frame));
    bytes.push_back(out.left);
    if (device.stereo) bytes.push_back(out.right);
  }
  return bytes;
}

TEST(DacPlayback, HandBuiltBlocksPlayThroughEachDeviceForOneSecond) {
  for (const DeviceCase& device : kDevices) {
    Rig rig;
    // 10026 Hz, 200 frames a tick as the player would render at 10000 Hz configured.
    HandRing ring(rig.platform(), 200, 10000);
    rig.Select(device.name);
    rig.timer().SetPeriodicCallback(ring.Callback(), 150);
    rig.timer().SetBlockProducer([]() -> output::SampleBlock* { return nullptr; });
    rig.timer().SetStartRate(10000);
    rig.timer().StartOutput();
    ring.Render();
    rig.timer().SetBlockProducer(ring.Producer());
    while (rig.timer().state().IdleFlag != 0)
      rig.platform().Idle();

    const uint32_t bios_start = rig.pc().BiosTickCount();
    const uint64_t start = rig.pc().Now();
    rig.Run(1193180);
    // Keep only frames that were played: the ring renders up to three blocks ahead.
    // The stereo devices write the left side to LPT1 and the right side to LPT2, in that order.
    std::vector<output_rig::PortWrite> out;
    for (const output_rig::PortWrite& w : rig.writes) {
      if (w.port == devices::LptLeftPort || (device.stereo && w.port == devices::LptRightPort)) {
        out.push_back(w);
      }
    }
    const size_t per_frame = device.stereo ? 2 : 1;
    const size_t played = out.size() / per_frame;
    ASSERT_EQ(out.size() % per_frame, 0u) << device.name;
    ASSERT_LE(played, ring.frames.size()) << device.name;
    EXPECT_NEAR(static_cast<double>(played), 10026, 2) << device.name;
    const std::vector<output::SampleFrame> frames(ring.frames.begin(),
                                                  ring.frames.begin() + played);
    const std::vector<uint8_t> expected = ExpectedBytes(device, frames);
    std::vector<uint8_t> got;
    for (const auto& w : out)
      got.push_back(w.value);
    EXPECT_EQ(got, expected) << device.name;
    // One frame per timer tick: every frame's first write is one divisor after the last.
    for (size_t i = 1; i < played; ++i) {
      const uint64_t gap = out[i * per_frame].clocks - out[(i - 1) * per_frame].clocks;
      ASSERT_NEAR(static_cast<double>(gap), 119, 4) << device.name << " frame " << i;
    }
    EXPECT_EQ(rig.timer().state().UnderrunCount, 0) << device.name;
    // The BIOS clock keeps its 18.2 Hz.
    const uint32_t bios_ticks = rig.pc().BiosTickCount() - bios_start;
    const uint64_t elapsed = rig.pc().Now() - start;
    EXPECT_NEAR(static_cast<double>(bios_ticks), static_cast<double>(elapsed) / 65536, 1.0)
        << device.name;
    rig.timer().StopOutput();
  }
}

TEST(DacPlayback, RepeatedStopsAndStartsLoseNoMemoryAndRestoreTheTimer) {
  Rig rig;
  const uint32_t free_at_start = rig.platform().MemAvail();
  const uint32_t largest_at_start = rig.platform().MaxAvail();
  for (int round = 0; round < 6; ++round) {
    const DeviceCase& device = kDevices[round % 4];
    {
      // Each start takes fresh buffers from the heap and each stop gives them back.
      HandRing ring(rig.platform(), static_cast<uint16_t>(150 + round * 20), 8000);
      rig.Select(device.name);
      rig.timer().SetPeriodicCallback(ring.Callback(), 150);
      rig.timer().SetBlockProducer([]() -> output::SampleBlock* { return nullptr; });
      rig.timer().SetStartRate(8000);
      rig.timer().StartOutput();
      ring.Render();
      rig.timer().SetBlockProducer(ring.Producer());
      rig.Run(1193180 / 7);
      EXPECT_EQ(rig.timer().state().IdleFlag, 0) << round;
      rig.timer().SetBlockProducer([]() -> output::SampleBlock* { return nullptr; });
      ring.Release();
      rig.timer().StopOutput();
    }
    EXPECT_EQ(rig.platform().GetVector(8), rig.bios_timer) << round;
    EXPECT_EQ(rig.pc().pit().channel(0).count, 65536u) << round;
    EXPECT_EQ(rig.platform().MemAvail(), free_at_start) << round;
    EXPECT_EQ(rig.platform().MaxAvail(), largest_at_start) << round;
  }
  // With the standard timer back, the BIOS clock ticks at 18.2 Hz.
  const uint32_t before = rig.pc().BiosTickCount();
  rig.Run(10 * 1193180);
  EXPECT_EQ(rig.pc().BiosTickCount() - before, 182u);
}

}  // namespace
