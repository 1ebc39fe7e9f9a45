// Real modules played by the player through the parallel-port DACs on the emulated PC: every
// byte written to ports 378h and 278h is the device's output step applied to the frames the player
// rendered, one frame per timer tick at the sample rate, with the BIOS clock kept running.
#include <gtest/gtest.h>

#include <memory>

#include "devices/lpt_dac.h"
#include "front/program.h"
#include "player/player.h"
#include "support/test_support.h"

namespace {

using devices::StereoBytes;
using output::SideSums;

// Only the value and the time are kept, because the subscription filters by port.
struct PortWrite {
  uint8_t value = 0;
  uint64_t clocks = 0;
};

// A Program on a fresh PC, started as the disk starts a song.
struct SongRig {
  // The units, the output framework, the song store and the player are initialised in this order
  // before any song is loaded. The player's loop flags are set to 1 before playback starts.
  SongRig() {
    program->StartUnits();
    timer().InitOutput();
    timer().SetDebugOverlay(false);
    program->song_store().InitSongStore();
    player.PlayerInit();
    player.LoopIfRestartValid = 1;
    player.AlwaysLoop = 1;
    dac_writes =
        t.pc->port_written.Subscribe([this](uint16_t port, uint8_t value, uint64_t clocks) {
          if (port == devices::LptLeftPort || port == devices::LptRightPort) {
            dac.push_back({value, clocks});
          }
        });
    // The vector is read before any start, so it is the handler that every stop must put back.
    bios_timer = t.platform->GetVector(8);
  }

  output::TimerService& timer() { return program->timer_service(); }

  // The module is stored as SONG.MOD and loaded by its lower-case name. The result is the loader's
  // success flag.
  bool Load(const std::filesystem::path& module) {
    t.dir.Write("SONG.MOD", testing_support::ReadWholeFile(module));
    return program->song_loader().LoadSong("song.mod", 0);
  }

  // MaxMixRate is set before the device and the rate are selected, because SelectMixRate bounds
  // its search by it.
  void Start(const char* device, uint16_t configured_hz) {
    player.MaxMixRate = configured_hz;
    program->device_registry().SelectDevice(program->device_registry().FindDevice(device));
    player.SelectMixRate(configured_hz);
    player.PlayerStart();
  }

  // The player stops and releases its blocks first. The output is stopped only after that.
  void Stop() {
    player.PlayerStop();
    timer().StopOutput();
  }

  testing_support::TestPc t;
  // Members initialise in declaration order: t must exist before program takes its platform, and
  // player and on_block refer to program.
  std::unique_ptr<front::Program> program = std::make_unique<front::Program>(*t.platform);
  player::Player& player = program->player();
  std::vector<output::SampleFrame> rendered;
  std::vector<PortWrite> dac;
  platform::InterruptHandler bios_timer;
  wiring::Subscription dac_writes;
  // Every rendered block's frames are appended, so rendered[i] is the i-th frame the player
  // produced and lines up with the i-th frame played.
  const wiring::Subscription on_block =
      player.BlockRendered.Subscribe([this](const output::SampleBlock& block) {
        rendered.insert(rendered.end(), block.Data, block.Data + block.FrameCount);
      });
};

struct DeviceCase {
  const char* device;
  const char* module;
  uint16_t configured_hz;
  bool stereo;
  StereoBytes (*step)(SideSums);
};

StereoBytes MonoStep(SideSums sums) {
  return {devices::MonoByte(sums), 0};
}

TEST(ModulePlayback, RealModulesPlayThroughEachDacDevice) {
  const DeviceCase cases[] = {
      {"DAC-Mono", "mk_effects/nebulos.mod", 10000, false, MonoStep},
      {"DAC-Stereo", "chn68/SECTOR.MOD", 16000, true, devices::StereoPair},
      {"Mix-DAC-Stereo", "okt/Locomotion.okt", 8000, true, devices::MildMixPair},
      {"Mix2-DAC-Stereo", "flt4/Tinytune.mod", 20000, true, devices::ToughMixPair},
  };
  for (const DeviceCase& c : cases) {
    HB_REQUIRE_CORPUS(module, c.module);
    SongRig rig;
    ASSERT_TRUE(rig.Load(module)) << c.module;
    rig.Start(c.device, c.configured_hz);
    ASSERT_EQ(rig.player.Playing, 1) << c.device;
    ASSERT_EQ(rig.timer().state().IdleFlag, 0) << c.device;
    const uint16_t divisor = rig.timer().state().PitDivisor;
    // For example, 10000 configured gives MixRate 9860 and divisor 1193180 / 9860 = 121.
    EXPECT_EQ(divisor, 1193180u / rig.player.MixRate) << c.device;

    const uint32_t bios_start = rig.t.pc->BiosTickCount();
    const uint64_t start = rig.t.pc->Now();
    // 1193180 PIT clocks is one emulated second.
    rig.t.pc->AdvanceClocks(1193180);
    const uint64_t elapsed = rig.t.pc->Now() - start;
    const uint32_t bios_ticks = rig.t.pc->BiosTickCount() - bios_start;
    rig.Stop();

    // Every frame played came from the player, in order; none was skipped or repeated.
    const size_t per_frame = c.stereo ? 2 : 1;
    ASSERT_EQ(rig.dac.size() % per_frame, 0u) << c.device;
    const size_t played = rig.dac.size() / per_frame;
    ASSERT_LE(played, rig.rendered.size()) << c.device;
    // At least one frame must be played per divisor of elapsed time, for example 1193180 / 121 =
    // 9861 frames.
    EXPECT_GE(played, elapsed / divisor) << c.device;
    size_t mismatches = 0;
    for (size_t i = 0; i < played; ++i) {
      const StereoBytes expected = c.step(output::SumSides(rig.rendered[i]));
      mismatches += rig.dac[i * per_frame].value != expected.left;
      // In stereo the right byte follows the left, at index i * 2 + 1.
      if (c.stereo) mismatches += rig.dac[i * 2 + 1].value != expected.right;
    }
    EXPECT_EQ(mismatches, 0u) << c.device;
    // One frame per timer tick at the sample rate: no silent tick between blocks.
    size_t long_gaps = 0;
    for (size_t i = 1; i < played; ++i) {
      const uint64_t gap = rig.dac[i * per_frame].clocks - rig.dac[(i - 1) * per_frame].clocks;
      // Both directions are counted. The form gap + 4 < divisor keeps the unsigned subtraction
      // from wrapping.
      long_gaps += gap > divisor + 4u || gap + 4u < divisor;
    }
    EXPECT_EQ(long_gaps, 0u) << c.device;
    // The old timer handler keeps its 18.2 Hz on average.
    EXPECT_NEAR(static_cast<double>(bios_ticks), static_cast<double>(elapsed) / 65536, 1.0)
        << c.device;
    EXPECT_EQ(rig.t.platform->GetVector(8), rig.bios_timer) << c.device;
    EXPECT_EQ(rig.t.pc->pit().channel(0).count, 65536u) << c.device;
  }
}

TEST(ModulePlayback, SongChangesLoseNoHeapAndRestoreTheTimerEachTime) {
  HB_REQUIRE_CORPUS(first, "mk_effects/nebulos.mod");
  HB_REQUIRE_CORPUS(second, "st15/oxygene2.mod");
  SongRig rig;
  const uint32_t free_before_songs = rig.t.platform->MemAvail();
  uint32_t free_with_first = 0;
  const char* devices[] = {"DAC-Mono", "Mix2-DAC-Stereo", "DAC-Stereo", "Mix-DAC-Stereo"};
  for (int round = 0; round < 6; ++round) {
    const bool first_song = round % 2 == 0;
    ASSERT_TRUE(rig.Load(first_song ? first : second)) << round;
    const uint32_t free_loaded = rig.t.platform->MemAvail();
    if (round == 0) free_with_first = free_loaded;
    if (first_song) {
      // Reloading the first song must leave the same free heap as the first load, so nothing
      // leaked across loading the second song.
      EXPECT_EQ(free_loaded, free_with_first) << round;
    }
    rig.Start(devices[round % 4], 12000);
    ASSERT_EQ(rig.player.Playing, 1) << round;
    EXPECT_NE(rig.t.platform->GetVector(8), rig.bios_timer) << round;
    // Each round plays for a quarter of an emulated second.
    rig.t.pc->AdvanceClocks(1193180 / 4);
    rig.Stop();
    EXPECT_EQ(rig.t.platform->MemAvail(), free_loaded) << round;
    EXPECT_EQ(rig.t.platform->GetVector(8), rig.bios_timer) << round;
    EXPECT_EQ(rig.t.pc->pit().channel(0).count, 65536u) << round;
    EXPECT_EQ(rig.t.pc->pit().channel(0).mode, 3) << round;
  }
  rig.program->song_store().ReleaseBlocks();
  // Free and largest-block sizes match only if the heap is back to one contiguous free block.
  EXPECT_EQ(rig.t.platform->MemAvail(), free_before_songs);
  EXPECT_EQ(rig.t.platform->MaxAvail(), free_before_songs);
}

}  // namespace
