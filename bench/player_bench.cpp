// The player's speed: the mixer's inner loop in channel-frames per second, and whole ticks of
// real modules (sequencer, effects, voice updates and rendering) in seconds of song per second
// of CPU, at 20000 Hz configured (19886 Hz mixing, 397 frames a tick); and the song walk that
// finds a song's length, in milliseconds per 10 minutes of song.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "front/program.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "player/voice.h"
#include "songdata/song_store.h"

namespace {

constexpr uint16_t kFramesPerTick = 397;
constexpr uint16_t kMixRateHz = 19886;

// Eight voices on one 16000-byte sample at different pitches, rendered into one block.
void RunMixer(benchmark::State& state, bool looped) {
  std::vector<int8_t> bytes(16000);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<int8_t>((i * 7) % 255 - 127);
  songdata::SampleRecord sample;
  sample.Length = static_cast<int32_t>(bytes.size());
  sample.LoopStart = looped ? 4000 : 0;
  sample.LoopLength = looped ? 12000 : 0;
  sample.DataBytes = static_cast<uint16_t>(bytes.size());
  sample.Data = {0x20000, reinterpret_cast<uint8_t*>(bytes.data())};
  const uint16_t periods[8] = {856, 428, 214, 113, 640, 320, 160, 1712};
  player::Voice voices[8];
  std::vector<output::SampleFrame> block(kFramesPerTick);
  for (auto _ : state) {
    for (int c = 0; c < 8; ++c) {
      player::Voice& voice = voices[c];
      if ((voice.Flags & player::kAudible) == 0 || (voice.Flags & player::kEnded) != 0) {
        player::SetupVoice(voice, sample);
        voice.Step = player::VoiceStep(periods[c], kMixRateHz);
        voice.Multiplier = 64;
      }
      player::RenderVoice(voice, kFramesPerTick, &block[0].Words[c]);
    }
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 8 * kFramesPerTick);
  state.SetLabel("items = channel-frames");
}

void BM_MixerLooped(benchmark::State& state) {
  RunMixer(state, true);
}
void BM_MixerUnlooped(benchmark::State& state) {
  RunMixer(state, false);
}
BENCHMARK(BM_MixerLooped);
BENCHMARK(BM_MixerUnlooped);

std::filesystem::path CorpusDir() {
  const char* dir = std::getenv("HB_CORPUS_DIR");
  return dir != nullptr ? dir : HB_BENCH_CORPUS_DIR;
}

// A real module started on the emulated PC as the disk starts it, then ticked with the clock
// held: every tick renders one block, which is handed back at once.
void RunSong(benchmark::State& state, const char* relative_path) {
  const std::filesystem::path module = CorpusDir() / relative_path;
  if (!std::filesystem::is_regular_file(module)) {
    state.SkipWithError("corpus module not found (set HB_CORPUS_DIR)");
    return;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("hb-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(module, dir / "SONG.MOD",
                             std::filesystem::copy_options::overwrite_existing);
  machine::MachineSettings settings;
  settings.drive_root = dir;
  auto pc = std::make_unique<machine::Machine>(settings);
  auto platform = std::make_unique<platform::Platform>(*pc);
  auto program = std::make_unique<front::Program>(*platform);
  program->StartUnits();
  output::TimerService& timer = program->timer_service();
  output::DeviceRegistry& registry = program->device_registry();
  player::Player& player = program->player();
  timer.SetDebugOverlay(false);
  player.LoopIfRestartValid = 1;
  player.AlwaysLoop = 1;
  timer.InitOutput();
  program->song_store().InitSongStore();
  if (!program->song_loader().LoadSong("SONG.MOD", 0)) {
    state.SkipWithError("module did not load");
    return;
  }
  registry.SelectDevice(registry.FindDevice("DAC-Mono"));
  player.MaxMixRate = 20000;
  player.SelectMixRate(20000);
  player.PlayerStart();
  platform->DisableInterrupts();

  uint64_t ticks = 0;
  for (auto _ : state) {
    player.PlayerTickEntry();
    for (auto& block : player.Blocks)
      block.Full = 0;
    ++ticks;
  }
  state.counters["song_s_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(ticks) / 50, benchmark::Counter::kIsRate);
  state.counters["channels"] = program->song_store().ChannelCount;
  state.SetItemsProcessed(static_cast<int64_t>(ticks) * kFramesPerTick *
                          program->song_store().ChannelCount);
  state.SetLabel("items = channel-frames");

  platform->EnableInterrupts();
  player.PlayerStop();
  timer.StopOutput();
  program->song_store().ReleaseBlocks();
  std::filesystem::remove_all(dir);
}

void BM_PlayerFourChannels(benchmark::State& state) {
  RunSong(state, "mk_effects/flowerpower.mod");
}
void BM_PlayerEightChannels(benchmark::State& state) {
  RunSong(state, "chn68/CREWCOMM.MOD");
}
BENCHMARK(BM_PlayerFourChannels);
BENCHMARK(BM_PlayerEightChannels);

// One pass of a shipped song walked without mixing, as info, render and stems walk it.
void RunWalk(benchmark::State& state, const char* file) {
  const std::filesystem::path module = std::filesystem::path(HB_BENCH_DATA_DIR) / file;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("hb-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(module, dir / "SONG.MOD",
                             std::filesystem::copy_options::overwrite_existing);
  machine::MachineSettings settings;
  settings.drive_root = dir;
  auto pc = std::make_unique<machine::Machine>(settings);
  auto platform = std::make_unique<platform::Platform>(*pc);
  auto program = std::make_unique<front::Program>(*platform);
  program->StartUnits();
  program->song_store().InitSongStore();
  if (!program->song_loader().LoadSong("SONG.MOD", 0)) {
    state.SkipWithError("module did not load");
    return;
  }
  uint64_t ticks = 0;
  for (auto _ : state) {
    const player::SongSpan span = program->player().WalkSong(/*loop=*/false);
    benchmark::DoNotOptimize(span);
    ticks += span.ticks;
  }
  const double song_minutes = static_cast<double>(ticks) / 50 / 60;
  // Iteration time is per walk; this counter scales it to a 10-minute song.
  state.counters["walks_of_10_min_per_s"] =
      benchmark::Counter(song_minutes / 10, benchmark::Counter::kIsRate);
  state.counters["song_s"] = static_cast<double>(ticks) / 50 / state.iterations();
  program->song_store().ReleaseBlocks();
  std::filesystem::remove_all(dir);
}

void BM_WalkLongestShippedSong(benchmark::State& state) {
  RunWalk(state, "in-game-music-1_reg.mod");
}
void BM_WalkEightChannelSong(benchmark::State& state) {
  RunWalk(state, "CREWCOMM.MOD");
}
BENCHMARK(BM_WalkLongestShippedSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkEightChannelSong)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
