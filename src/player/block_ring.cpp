// The ring of three sample blocks, the periodic entry, the choice of the mixing rate, and the
// player's initialisation, start and stop.
#include <cstring>

#include "player/player.h"
#include "songdata/song_store.h"

namespace player {

namespace {
constexpr uint16_t kLowestMixRate = 1000;
constexpr uint16_t kRateStep = 100;
// Enough 100 Hz steps for a request to pass through every 16-bit rate once.
constexpr int kMaxRateSteps = 65536 / kRateStep + 1;
// Turns of the wait for the device's first frame before the start goes on without it.
constexpr int kMaxFirstFrameWaits = 65535;
constexpr uint8_t kFullLevel = 255;
}  // namespace

Player::Player(platform::Platform& platform, const songdata::SongStore& song,
               output::TimerService& timer, output::DeviceRegistry& registry)
    : platform_(platform), song_(song), timer_(timer), registry_(registry) {}

uint16_t Player::DeviceNearestRate(uint16_t rate_hz) {
  output::OutputDevice* device = registry_.CurrentDevice;
  return device != nullptr ? device->NearestRate(rate_hz) : rate_hz;
}

void Player::RenderBlock() {
  output::SampleBlock& block = Blocks[WriteIndex - 1];
  RenderPending = block.Full;
  if (RenderPending != 0) return;

  const int channels = SongChannels();
  for (int c = 1; c <= channels; ++c) {
    RenderVoice(Voices[c - 1], FramesPerTick, &block.Data->Words[c - 1]);
  }
  block.FrameCount = FramesPerTick;
  block.Rate = RowMixRate;
  block.WordsPerFrame = 8;
  block.WordWidthCode = 1;
  BlockRendered.Raise(block);
  block.Full = 1;
  WriteIndex = WriteIndex == kRingBlocks ? 1 : WriteIndex + 1;
}

output::SampleBlock* Player::NextFullBlock() {
  output::SampleBlock& block = Blocks[ReadIndex - 1];
  if (block.Full == 0) return nullptr;
  ReadIndex = ReadIndex == kRingBlocks ? 1 : ReadIndex + 1;
  return &block;
}

void Player::PlayerTickEntry() {
  if (Playing == 0) return;
  if (TickBusy != 0) return;
  ++TickBusy;
  PlayerTick();
  --TickBusy;
}

void Player::SelectMixRate(uint16_t rate_hz) {
  const uint16_t highest = static_cast<uint16_t>(MaxFramesPerTick * TickRate);
  // Below 1000 Hz the buffers' bound wins over the floor, so the search always has an answer.
  const uint16_t lowest = highest >= kLowestMixRate ? kLowestMixRate : 0;
  uint16_t answer = 0;
  // The step limit only matters for a bound no device rate fits under.
  for (int steps = 0; steps < kMaxRateSteps; ++steps) {
    timer_.SetStartRate(rate_hz);
    answer = DeviceNearestRate(rate_hz);
    if (answer > highest) {
      rate_hz = static_cast<uint16_t>(rate_hz - kRateStep);
    } else if (answer < lowest) {
      rate_hz = static_cast<uint16_t>(rate_hz + kRateStep);
    } else {
      break;
    }
  }
  if (answer != MixRate) {
    MixRate = answer;
    timer_.SetPeriodicCallback([this] { PlayerTickEntry(); }, kCallbacksPerTick * TickRate);
  }
}

void Player::AdaptMixRate() {
  if (RateAdaptation == 0) {
    timer_.ClearUnderruns();
    return;
  }
  if (timer_.state().UnderrunCount == 0) return;
  timer_.ClearUnderruns();
  uint16_t current = MixRate;
  for (int steps = 0; steps < kMaxRateSteps && current == MixRate; ++steps) {
    if (DeviceNearestRate(0) == current) break;
    timer_.SetStartRate(static_cast<uint16_t>(timer_.state().StartRate - kRateStep));
    current = DeviceNearestRate(timer_.state().StartRate);
  }
  SelectMixRate(timer_.state().StartRate);
}

void Player::PlayerInit() {
  Playing = 0;
  LoopIfRestartValid = 0;
  MixRate = 0;
  for (auto& level : ChannelLevel)
    level = kFullLevel;
}

void Player::PlayerStart() {
  const bool interrupts_were_enabled = platform_.InterruptsEnabled();
  platform_.DisableInterrupts();

  ResetSequencer();

  RenderPending = 0;
  FramesPerTick = 1;
  MaxFramesPerTick = static_cast<uint16_t>(MaxMixRate / TickRate);

  buffer_bytes_ = static_cast<uint16_t>(MaxFramesPerTick * sizeof(output::SampleFrame));
  bool buffers_ready = true;
  for (int i = 0; i < kRingBlocks; ++i) {
    Blocks[i] = output::SampleBlock{};
    buffers_[i] = platform_.GetMem(buffer_bytes_);
    if (!buffers_[i]) {
      buffers_ready = false;
      continue;
    }
    std::memset(buffers_[i].bytes, 0, buffer_bytes_);
    Blocks[i].Data = reinterpret_cast<output::SampleFrame*>(buffers_[i].bytes);
  }
  WriteIndex = 1;
  ReadIndex = 1;
  if (!buffers_ready) {
    // Without its three buffers the song cannot play; it stays stopped instead of rendering
    // into memory it does not own.
    ReleaseBuffers();
    platform_.RestoreInterrupts(interrupts_were_enabled);
    return;
  }

  Voices = {};
  SelectMixRate(timer_.state().StartRate);
  platform_.EnableInterrupts();

  timer_.SetBlockProducer([] { return NoBlock(); });
  timer_.StartOutput();
  RateAdaptation = 0;
  Playing = 1;
  for (int i = 0; i < kRingBlocks; ++i)
    PlayerTickEntry();
  timer_.SetBlockProducer([this] { return NextFullBlock(); });

  // A device that never plays its first frame would hold the start for ever; the wait is
  // bounded by a count of turns.
  for (int turns = 0; timer_.state().IdleFlag != 0 && turns < kMaxFirstFrameWaits; ++turns) {
    platform_.Idle();
  }
  timer_.ClearUnderruns();
  RateAdaptation = RateAdaptationDefault;
}

void Player::ResetSequencer() {
  LoopAllowed = (LoopIfRestartValid != 0 && song_.RestartPosition < SongEnd()) || AlwaysLoop != 0;
  TickInRow = 254;
  Speed = static_cast<uint8_t>(song_.InitialSpeed);
  Tempo = TempoBase;
  OrderPos = 0;
  NextRow = 0;
  RowSpeed = 6;
  TicksPlayed = 0;
  RowsFetched = 0;

  for (ChannelState& ch : Channels) {
    ch = ChannelState{};
    ch.Sample = 1;
    ch.Period = 800;
    ch.OutPeriod = 800;
    ch.Effect = songdata::kNoEffect;
  }
}

void Player::ReleaseBuffers() {
  for (int i = 0; i < kRingBlocks; ++i) {
    if (buffers_[i]) platform_.FreeMem(buffers_[i], buffer_bytes_);
    buffers_[i] = {};
    Blocks[i].Data = nullptr;
    Blocks[i].Full = 0;
  }
}

void Player::PlayerStop() {
  Playing = 0;
  // Replacing the producer also makes the framework drop the blocks it holds, so nothing reads
  // the buffers once they are released.
  timer_.SetBlockProducer([] { return NoBlock(); });
  ReleaseBuffers();
}

}  // namespace player
