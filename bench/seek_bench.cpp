// play's seek: a fresh emulated PC replayed with the sound fast-forwarded to 1:00, 2:30 and 5:00
// into a song (the default disk's 204 s song, looping as the disk plays it), through each device
// family at 20000 Hz. Reported as wall and CPU time per seek; the argument is the seek's second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/commands/song_options.h"
#include "host/commands/song_player.h"
#include "host/sound/output_path.h"
#include "player/player.h"

namespace {

void Seek(benchmark::State& state, const char* device) {
  const auto seek_ticks = static_cast<uint32_t>(state.range(0)) * player::TickRate;
  host::SongOptions options;
  options.file = (std::filesystem::path(HB_BENCH_DATA_DIR) / "CREWCOMM.MOD").string();
  options.device = device;
  options.rate_hz = 20000;
  host::OutputPath path;
  uint64_t heard = 0;
  host::SongPlayer player(path, [&](const float*, size_t count) { heard += count; });
  host::SongStartFailure failure;
  if (!player.Start(options, /*passes=*/0, &failure)) {
    state.SkipWithError(failure.error.c_str());
    return;
  }
  for (auto _ : state) {
    if (!player.Seek(seek_ticks, &failure)) {
      state.SkipWithError(failure.error.c_str());
      return;
    }
  }
  if (player.elapsed_ticks() < seek_ticks) state.SkipWithError("the seek fell short");
  benchmark::DoNotOptimize(heard);
}

// Each seek twice, the mean reported.
#define HB_SEEK_BENCHMARK(name, device) \
  BENCHMARK_CAPTURE(Seek, name, device) \
      ->Arg(60)                         \
      ->Arg(150)                        \
      ->Arg(300)                        \
      ->Unit(benchmark::kMillisecond)   \
      ->UseRealTime()                   \
      ->Iterations(2)

HB_SEEK_BENCHMARK(adlib, "AdLib");
HB_SEEK_BENCHMARK(speaker, "Speaker");
HB_SEEK_BENCHMARK(dac_stereo, "DAC-Stereo");
HB_SEEK_BENCHMARK(dma_sb_stereo, "DMA-SB-Stereo");

}  // namespace

BENCHMARK_MAIN();
