// The whole emulated PC rendering a real song through each device family at 20000 Hz, as
// `harpsbells render` runs it: the timer and the card, the devices' port writes, the capture at
// 48 kHz and the output path to 16-bit samples (the loudness meter and the file left out).
// Then the host's stages alone on 20 s of that song's "DAC-Mono" sound: the output path (gain,
// dither, 16-bit samples), the loudness meter with its true-peak meter, and the true-peak meter
// alone. Reported as seconds of audio per CPU second: a stage's share of a render is the
// render's figure over the stage's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <vector>

#include "host/commands/song_options.h"
#include "host/sound/loudness_meter.h"
#include "host/sound/output_path.h"
#include "host/sound/true_peak_meter.h"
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
  RenderDevice(state, "AdLib");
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
// The capture's frames of the song's first kSongSeconds through "DAC-Mono", in the sizes the
// capture hands them over.
struct CapturedSound {
  std::vector<float> frames;
  std::vector<size_t> call_frames;
};

const CapturedSound& DacMonoSound() {
  static const CapturedSound sound = [] {
    CapturedSound captured;
    host::SongOptions options;
    options.file = SongPath();
    options.device = "DAC-Mono";
    options.rate_hz = kRateHz;
    auto attach = [&](host::SongSession& session) {
      session.pc().audio().set_sink([&](const float* levels, size_t count) {
        captured.frames.insert(captured.frames.end(), levels, levels + 2 * count);
        captured.call_frames.push_back(count);
      });
    };
    host::StartedSong song;
    host::SongStartFailure failure;
    if (host::StartSong(options, 0, attach, &song, &failure)) {
      for (uint64_t step = 0; step < kSongSeconds * 100; ++step)
        song.session->Run(kStepClocks);
      song.session->pc().FlushAudio();
    }
    return captured;
  }();
  return sound;
}

// Runs a fresh stage from `make_stage` over the captured sound in each iteration, call by call,
// as the render's sink does (a meter measures a song once, from its start).
template <typename MakeStage>
void RunStage(benchmark::State& state, MakeStage make_stage) {
  const CapturedSound& sound = DacMonoSound();
  if (sound.frames.empty()) {
    state.SkipWithError("the song did not start");
    return;
  }
  uint64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto stage = make_stage();
    state.ResumeTiming();
    const float* at = sound.frames.data();
    for (const size_t count : sound.call_frames) {
      stage->Add(at, count);
      at += 2 * count;
    }
    benchmark::DoNotOptimize(stage->Result());
    frames += sound.frames.size() / 2;
  }
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      static_cast<double>(frames) / machine::kHostSampleRateHz, benchmark::Counter::kIsRate);
}

struct OutputPathStage {
  host::OutputPath path;
  uint64_t checksum = 0;
  void Add(const float* frames, size_t count) {
    benchmark::DoNotOptimize(path.ToFloat(frames, count));
    checksum += static_cast<uint16_t>(path.ToPcm16(frames, count)[0]);
  }
  uint64_t Result() const { return checksum; }
};
struct LoudnessStage {
  host::LoudnessMeter meter{machine::kHostSampleRateHz};
  void Add(const float* frames, size_t count) { meter.Add(frames, count); }
  double Result() const { return meter.IntegratedLufs() + meter.TruePeakDbtp(); }
};
struct TruePeakStage {
  host::TruePeakMeter meter;
  void Add(const float* frames, size_t count) { meter.Add(frames, count); }
  double Result() const { return meter.Highest(); }
};

void BM_OutputPathToPcm16(benchmark::State& state) {
  RunStage(state, [] {
    auto stage = std::make_unique<OutputPathStage>();
    stage->path.SetDevice("DAC-Mono");
    return stage;
  });
}
void BM_LoudnessMeter(benchmark::State& state) {
  RunStage(state, [] { return std::make_unique<LoudnessStage>(); });
}
void BM_TruePeakMeter(benchmark::State& state) {
  RunStage(state, [] { return std::make_unique<TruePeakStage>(); });
}

BENCHMARK(BM_Speaker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdLib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DacMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DacStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SbMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DacSb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DmaSbMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DmaSbStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputPathToPcm16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoudnessMeter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TruePeakMeter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
