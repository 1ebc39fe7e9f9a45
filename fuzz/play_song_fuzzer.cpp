// A song from arbitrary bytes, played: whatever loads plays some ticks through a
// frame-per-tick device without a read outside its blocks, and stops with every byte of the
// heap given back and the timer as it was.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_support.h"

#include "front/program.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

using fuzz_support::Require;

// A tenth of a second of song per input, five ticks at the default tempo: the start, the first
// row's effects and their updates on the ticks that follow, the mixer at the chosen rate and the
// stop. Later rows are reached by songs of a higher speed and by many inputs, not long ones.
constexpr uint64_t kPlayClocks = 1193180 / 10;

struct Rig {
  Rig() {
    dir = fuzz_support::MakeScratchDir();
    machine::MachineSettings settings;
    settings.drive_root = dir;
    pc = std::make_unique<machine::Machine>(settings);
    platform = std::make_unique<platform::Platform>(*pc);
    program = std::make_unique<front::Program>(*platform);
    program->StartUnits();
    program->timer_service().InitOutput();
    program->timer_service().SetDebugOverlay(false);
    program->song_store().InitSongStore();
    program->device_registry().SelectDevice(program->device_registry().FindDevice("DAC-Mono"));
    free_at_start = platform->MaxAvail();
    timer_vector = platform->GetVector(8);
  }
  std::filesystem::path dir;
  std::unique_ptr<machine::Machine> pc;
  std::unique_ptr<platform::Platform> platform;
  std::unique_ptr<front::Program> program;
  uint32_t free_at_start = 0;
  platform::InterruptHandler timer_vector;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  // The first byte picks the configured rate and whether the song loops.
  const uint8_t choice = size > 0 ? data[0] : 0;
  fuzz_support::WriteInput(rig.dir / "SONGS.H&B", data, size);
  player::Player& player = rig.program->player();
  if (rig.program->song_loader().LoadSong("songs.h&b", 0)) {
    const uint16_t rate = static_cast<uint16_t>(8000 + 2000 * (choice % 7));
    player.LoopIfRestartValid = (choice & 0x10) ? 1 : 0;
    player.AlwaysLoop = (choice & 0x20) ? 1 : 0;
    player.MaxMixRate = rate;
    player.SelectMixRate(rate);
    player.PlayerStart();
    rig.pc->AdvanceClocks(kPlayClocks);
    player.PlayerStop();
    rig.program->timer_service().StopOutput();
    Require(rig.platform->GetVector(8) == rig.timer_vector, "timer vector not restored");
  }
  rig.program->song_store().FreeSong();
  Require(rig.platform->MaxAvail() == rig.free_at_start, "memory not given back");
  return 0;
}
