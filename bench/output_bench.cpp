// The cost of the shared timer tick: emulated seconds of "DAC-Mono" and "Mix2-DAC-Stereo" at
// 19886 Hz, fed from a ring of three blocks, measured against the bare interrupt delivery of
// bench_machine.
#include <benchmark/benchmark.h>

#include <memory>

#include "front/program.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kFrames = 400;

// Three blocks of fixed frames, refilled by the periodic callback as the player does.
struct Ring {
  output::SampleBlock blocks[3];
  output::SampleFrame frames[3][kFrames];
  int write = 0;
  int read = 0;
  void Render() {
    while (blocks[write].Full == 0) {
      blocks[write].Data = frames[write];
      blocks[write].FrameCount = kFrames;
      blocks[write].Rate = 20000;
      blocks[write].Full = 1;
      write = (write + 1) % 3;
    }
  }
  output::SampleBlock* Next() {
    if (blocks[read].Full == 0) return nullptr;
    output::SampleBlock* block = &blocks[read];
    read = (read + 1) % 3;
    return block;
  }
};

void RunDevice(benchmark::State& state, const char* name) {
  machine::Machine pc;
  platform::Platform platform(pc);
  front::Program program(platform);
  program.StartUnits();
  output::TimerService& timer = program.timer_service();
  timer.InitOutput();
  timer.SetDebugOverlay(false);
  auto ring = std::make_unique<Ring>();
  for (int b = 0; b < 3; ++b) {
    for (int f = 0; f < kFrames; ++f) {
      for (int w = 0; w < 8; ++w)
        ring->frames[b][f].Words[w] = static_cast<int16_t>(f * 37 + w);
    }
  }
  program.device_registry().SelectDevice(program.device_registry().FindDevice(name));
  timer.SetPeriodicCallback([&] { ring->Render(); }, 150);
  timer.SetStartRate(20000);
  timer.StartOutput();
  ring->Render();
  timer.SetBlockProducer([&] { return ring->Next(); });
  uint64_t ticks = 0;
  for (auto _ : state) {
    const uint64_t end = pc.Now() + 1193180;
    while (pc.Now() < end)
      platform.Idle();
    ticks += timer.state().ActualRate;
  }
  timer.StopOutput();
  state.counters["ticks_per_s"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
  state.counters["ns_per_tick"] = benchmark::Counter(
      static_cast<double>(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DacMonoTicks(benchmark::State& state) {
  RunDevice(state, "DAC-Mono");
}
void BM_ToughMixTicks(benchmark::State& state) {
  RunDevice(state, "Mix2-DAC-Stereo");
}
BENCHMARK(BM_DacMonoTicks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToughMixTicks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
