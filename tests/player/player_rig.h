#pragma once
// A fresh Program on a fresh PC with its units started and the output framework ready, a
// hand-built song in its song store, and every tick its player runs recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "front/program.h"
#include "player/player.h"
#include "songdata/song_store.h"
#include "support/program_rig.h"
#include "support/test_support.h"

namespace player_rig {

// What one tick left behind, taken after its voices were updated.
struct TickRecord {
  uint16_t order = 0;
  uint8_t row = 0;
  uint8_t tick = 0;
  uint16_t accumulator = 0;
  std::array<player::ChannelState, player::kMaxChannels> channels{};
};

struct Rig : testing_support::ProgramRig {
  explicit Rig(machine::MachineSettings settings = {}) : ProgramRig(settings) {
    store.InitSongStore();
    player.LoopIfRestartValid = 1;
    player.AlwaysLoop = 1;
  }
  ~Rig() {
    player.PlayerStop();
    timer().StopOutput();
    store.ReleaseBlocks();
  }

  // As the disk starts a song: the configured rate as the bound, the rate selected, the start.
  void Start(uint16_t configured_hz = 20000, const char* device = "DAC-Mono") {
    player.MaxMixRate = configured_hz;
    Select(device);
    player.SelectMixRate(configured_hz);
    player.PlayerStart();
  }

  void Stop() {
    player.PlayerStop();
    timer().StopOutput();
  }

  // Lets the machine run until `total` ticks have been recorded or the song has stopped.
  void RunUntilTicks(size_t total) {
    while (ticks.size() < total && player.Playing != 0)
      t.platform->Idle();
  }

  // --- The hand-built song ---
  void SetSong(uint8_t channels, uint8_t length, uint8_t speed = 6, uint8_t restart = 0) {
    store.ChannelCount = channels;
    store.SongLength = length;
    store.InitialSpeed = speed;
    store.RestartPosition = restart;
  }
  // Pattern `number`, all cells empty (no sample, no period, no effect).
  void AddPattern(uint8_t number) {
    platform::HeapBlock& block = store.Patterns[number];
    block = t.platform->GetMem(songdata::kPatternBlockBytes);
    ASSERT_TRUE(block);
    for (int row = 0; row < songdata::kRowsPerPattern; ++row) {
      for (int c = 1; c <= songdata::kMaxChannels; ++c)
        SetCell(number, row, c, 0, 0, 0x20, 0);
    }
    store.PatternCount = std::max<uint8_t>(store.PatternCount, number + 1);
  }
  void SetCell(uint8_t pattern, int row, int channel, uint8_t sample, uint16_t period,
               uint8_t effect, uint8_t param) {
    uint8_t* cell = store.Patterns[pattern].bytes + songdata::CellOffset(row, channel);
    const uint16_t word = static_cast<uint16_t>((sample << 11) | (period & 0x7FF));
    cell[0] = static_cast<uint8_t>(word);
    cell[1] = static_cast<uint8_t>(word >> 8);
    cell[2] = effect;
    cell[3] = param;
  }
  // Sample `number` with bytes from `byte_at(i)`.
  void AddSample(uint8_t number, int32_t length, int32_t loop_start, int32_t loop_length,
                 uint8_t volume, const std::function<int8_t(int32_t)>& byte_at) {
    songdata::SampleRecord& s = store.Samples[number];
    s.Length = length;
    s.LoopStart = loop_start;
    s.LoopLength = loop_length;
    s.Volume = volume;
    s.DataBytes = static_cast<uint16_t>(length);
    s.Data = t.platform->GetMem(s.DataBytes);
    ASSERT_TRUE(s.Data);
    for (int32_t i = 0; i < length; ++i)
      s.Data.bytes[i] = static_cast<uint8_t>(byte_at(i));
  }

  songdata::SongStore& store = program->song_store();
  player::Player& player = program->player();
  std::vector<TickRecord> ticks;
  // A counter for tests that count port writes.
  size_t writes = 0;
  // Every tick recorded, before any listener a test adds.
  const wiring::Subscription record_ticks = player.TickDone.Subscribe([this] {
    ticks.push_back({player.PlayingOrderPos, player.PlayingRow, player.TickInRow,
                     player.TickAccumulator, player.Channels});
  });
};

}  // namespace player_rig
