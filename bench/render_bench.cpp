// The whole emulated PC rendering a real song through each device family at 20000 Hz, as
// `harpsbells render` runs it: the timer and the card, the devices' port writes, the capture at
// 48 kHz and the output path to 16-bit samples (the loudness meter and the file left out).
// Reported as seconds of audio per CPU second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/commands/song_options.h"
#include "host/sound/output_path.h"
#include "machine/constants.h"

namespace {

constexpr uint16_t kRateHz = 20000;
// Song time rendered per iteration.
constexpr uint64_t kSongSeconds = 20;
constexpr uint64_t kStepClocks = machine::kPitClockHz / 100;

// The default disk's 8-channel song of 204 s.
std::string SongPath() {
  return (std::filesystem::path(HB_BENCH_DATA_DIR) / "CREWCOMM.MOD").string();
}

void RenderDevice(benchmark::State& state, const char* device) {
  host::SongOptions options;
  options.file = SongPath();
  options.device = device;
  options.rate_hz = kRateHz;
  host::OutputPath path;
  path.SetDevice(device);
  uint64_t frames = 0;
  auto attach = [&](host::SongSession& session) {
    session.pc().audio().set_sink([&](const float* levels, size_t count) {
      benchmark::DoNotOptimize(path.ToPcm16(levels, count));
      frames += count;
    });
  };
  for (auto _ : state) {
    state.PauseTiming();
    host::StartedSong song;
    host::SongStartFailure failure;
    if (!host::StartSong(options, 0, attach, &song, &failure)) {
      state.SkipWithError(failure.error.c_str());
      return;
    }
    state.ResumeTiming();
    for (uint64_t step = 0; step < kSongSeconds * 100; ++step)
      song.session->Run(kStepClocks);
    song.session->pc().FlushAudio();
  }
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      static_cast<double>(frames) / machine::kHostSampleRateHz, benchmark::Counter::kIsRate);
}

void BM_Speaker(benchmark::State& state) {
  RenderDevice(state, "Speaker");
}
void BM_AdLib(benchmark::State& state) {
  RenderDevice(state, "Adlib");
}
void BM_DacMono(benchmark::State& state) {
  RenderDevice(state, "DAC-Mono");
}
void BM_DacStereo(benchmark::State& state) {
  RenderDevice(state, "DAC-Stereo");
}
void BM_SbMono(benchmark::State& state) {
  RenderDevice(state, "SBlaster-Mono");
}
void BM_DacSb(benchmark::State& state) {
  RenderDevice(state, "DAC-SB");
}
void BM_DmaSbMono(benchmark::State& state) {
  RenderDevice(state, "DMA-SB-Mono");
}
void BM_DmaSbStereo(benchmark::State& state) {
  RenderDevice(state, "DMA-SB-Stereo");
}
BENCHMARK(BM_Speaker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdLib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DacMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DacStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SbMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DacSb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DmaSbMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DmaSbStereo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
