// play's seek: an emulated PC replayed with the sound fast-forwarded to 1:00, 2:30 and 5:00 into
// a song (the default disk's 204 s song, looping as the disk plays it), through each device
// family at 20000 Hz: from the song's start, as a seek back replays a fresh PC. And a seek 10 s
// ahead from 4:50, where the PC in play runs on, and a change back to AdLib at 5:00 after 10 s
// on DAC-Stereo, where the PC the first change left runs on. Reported as wall and CPU time per
// seek; the argument is the seek's second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/commands/song_options.h"
#include "host/commands/song_player.h"
#include "host/sound/output_path.h"
#include "player/player.h"

namespace {

host::SongOptions Song(const char* device) {
  host::SongOptions options;
  options.file = (std::filesystem::path(HB_BENCH_DATA_DIR) / "CREWCOMM.MOD").string();
  options.device = device;
  options.rate_hz = 20000;
  return options;
}

// Each iteration starts the song afresh, untimed, and then seeks from `from_seconds`.
void SeekFrom(benchmark::State& state, const char* device, uint32_t from_seconds) {
  const auto seek_ticks = static_cast<uint32_t>(state.range(0)) * player::TickRate;
  host::OutputPath path;
  uint64_t heard = 0;
  host::SongPlayer player(path, [&](const float*, size_t count) { heard += count; });
  host::SongStartFailure failure;
  for (auto _ : state) {
    state.PauseTiming();
    bool started = player.Start(Song(device), /*passes=*/0, &failure);
    if (started && from_seconds > 0)
      started = player.Seek(from_seconds * player::TickRate, &failure);
    state.ResumeTiming();
    if (!started || !player.Seek(seek_ticks, &failure)) {
      state.SkipWithError(failure.error.c_str());
      return;
    }
  }
  if (player.elapsed_ticks() < seek_ticks) state.SkipWithError("the seek fell short");
  benchmark::DoNotOptimize(heard);
}

void Seek(benchmark::State& state, const char* device) {
  SeekFrom(state, device, 0);
}

void SeekAhead(benchmark::State& state, const char* device) {
  SeekFrom(state, device, 290);
}

// AdLib at 4:50, DAC-Stereo from there to the argument's second, then AdLib again (timed).
void ChangeBack(benchmark::State& state) {
  const auto back_ticks = static_cast<uint32_t>(state.range(0)) * player::TickRate;
  const uint32_t first_change_ticks = back_ticks - 10 * player::TickRate;
  host::OutputPath path;
  host::SongPlayer player(path, [](const float*, size_t) {});
  host::SongStartFailure failure;
  for (auto _ : state) {
    state.PauseTiming();
    bool changed = player.Start(Song("AdLib"), /*passes=*/0, &failure) &&
                   player.Seek(first_change_ticks, &failure) &&
                   player.ChangeAt(Song("DAC-Stereo"), first_change_ticks, &failure) &&
                   player.Seek(back_ticks, &failure);
    state.ResumeTiming();
    if (!changed || !player.ChangeAt(Song("AdLib"), back_ticks, &failure)) {
      state.SkipWithError(failure.error.c_str());
      return;
    }
  }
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

BENCHMARK_CAPTURE(SeekAhead, adlib, "AdLib")
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

BENCHMARK(ChangeBack)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
