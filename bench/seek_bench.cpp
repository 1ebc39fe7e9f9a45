// play's seek: a fresh emulated PC replayed with the sound dropped to 5:00 into a song (the
// default disk's 204 s song, looping as the disk plays it), through each device family at
// 20000 Hz. Reported as wall time per seek.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/commands/song_options.h"
#include "host/commands/song_player.h"
#include "host/sound/output_path.h"
#include "player/player.h"

namespace {

constexpr uint32_t kSeekTicks = 5 * 60 * player::TickRate;

void Seek(benchmark::State& state, const char* device) {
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
    if (!player.Seek(kSeekTicks, &failure)) {
      state.SkipWithError(failure.error.c_str());
      return;
    }
  }
  if (player.elapsed_ticks() < kSeekTicks) state.SkipWithError("the seek fell short");
  benchmark::DoNotOptimize(heard);
}

BENCHMARK_CAPTURE(Seek, dac_stereo, "DAC-Stereo")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Seek, speaker, "Speaker")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Seek, dma_sb_stereo, "DMA-SB-Stereo")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Seek, adlib, "AdLib")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
