// What waiting costs the host: a program that does nothing but wait for retraces (the fades and
// the title's pauses), or for a key (the menus), measured in emulated seconds per CPU second;
// and what one displayed frame costs to compute.
#include <benchmark/benchmark.h>

#include "machine/display_frame.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "vga/display.h"

namespace {

constexpr uint64_t kSecondClocks = 1193180;

void ReportEmulatedSeconds(benchmark::State& state, uint64_t clocks) {
  state.counters["emulated_s_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(clocks) / kSecondClocks, benchmark::Counter::kIsRate);
}

void BM_RetraceWaits(benchmark::State& state) {
  machine::Machine pc;
  platform::Platform platform(pc);
  vga::Display display(platform);
  if (state.range(0) == 1) display.InitPlanarMode();
  const uint64_t start = pc.Now();
  for (auto _ : state) {
    const uint64_t end = pc.Now() + kSecondClocks;
    while (pc.Now() < end)
      display.WaitRetrace();
  }
  ReportEmulatedSeconds(state, pc.Now() - start);
}
BENCHMARK(BM_RetraceWaits)->Arg(0)->Arg(1)->ArgNames({"planar"})->Unit(benchmark::kMillisecond);

void BM_KeyPolling(benchmark::State& state) {
  machine::Machine pc;
  platform::Platform platform(pc);
  const uint64_t start = pc.Now();
  for (auto _ : state) {
    const uint64_t end = pc.Now() + kSecondClocks;
    while (pc.Now() < end)
      benchmark::DoNotOptimize(platform.KeyPressed());
  }
  ReportEmulatedSeconds(state, pc.Now() - start);
}
BENCHMARK(BM_KeyPolling)->Unit(benchmark::kMillisecond);

void BM_CaptureDisplay(benchmark::State& state) {
  machine::Machine pc;
  platform::Platform platform(pc);
  vga::Display display(platform);
  if (state.range(0) == 1) display.InitPlanarMode();
  machine::DisplayFrame frame;
  for (auto _ : state) {
    pc.CaptureDisplay(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_CaptureDisplay)->Arg(0)->Arg(1)->ArgNames({"planar"})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
