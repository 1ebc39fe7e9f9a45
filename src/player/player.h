#pragma once
// The player engine: the row sequencer and channel states, the effects, the voices of the mixer
// and the ring of three sample blocks it hands to the output framework.
#include <array>
#include <cstdint>
#include <functional>

#include "output/device_registry.h"
#include "output/sample_block.h"
#include "output/timer_service.h"
#include "platform/platform.h"
#include "player/channel_state.h"
#include "player/voice.h"

namespace songdata {
class SongStore;
}

namespace player {

inline constexpr int kMaxChannels = 8;
inline constexpr int kRingBlocks = 3;
inline constexpr uint16_t TickRate = 50;
inline constexpr uint16_t TempoBase = 125;
inline constexpr uint8_t kCallbacksPerTick = 3;

// First half of a sine wave with amplitude 255, for the vibrato.
inline constexpr std::array<uint8_t, 32> Sine = {
    0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
    255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// One pass of a song as the sequencer plays it: ticks until its end, and whether that end is a
// jump back to a row already started in the same state (the song would repeat from there).
struct SongSpan {
  uint32_t ticks = 0;
  bool loops = false;
  // The first row of the repeating part, and the tick on which it first started.
  uint16_t loop_order = 0;
  uint8_t loop_row = 0;
  uint32_t loop_start_tick = 0;
  // False when the walk gave up at its bound without finding the end.
  bool complete = true;
};

class Player {
 public:
  Player(platform::Platform& platform, const songdata::SongStore& song, output::TimerService& timer,
         output::DeviceRegistry& registry);
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // --- Shell (front end) ---
  void PlayerInit();
  void SelectMixRate(uint16_t rate_hz);
  void PlayerStart();
  void PlayerStop();

  // --- Hand-over to the output framework ---
  void PlayerTickEntry();
  output::SampleBlock* NextFullBlock();
  static output::SampleBlock* NoBlock() { return nullptr; }

  // --- Sequencer, effects, voices ---
  void PlayerTick();
  // Steps 2, 3 and 5 of a tick: the counter, the row fetch and the per-tick effects. False when
  // the song has ended (nothing plays in this call).
  bool SequencerTick();
  void FetchRow();
  void RowEffects(int channel, const NoteCell& cell);
  void TickEffects(int channel);
  void UpdateVoice(int channel);
  void RenderBlock();
  void AdaptMixRate();

  // The state of channel 1..8.
  ChannelState& Channel(int channel) { return Channels[channel - 1]; }
  const ChannelState& Channel(int channel) const { return Channels[channel - 1]; }

  // --- Channel states and song position ---
  std::array<ChannelState, kMaxChannels> Channels = {};
  uint16_t OrderPos = 0;
  uint16_t NextRow = 0;
  uint8_t TickInRow = 0;
  uint16_t TickAccumulator = 0;
  uint16_t Tempo = TempoBase;
  uint8_t Speed = 6;
  uint8_t RowSpeed = 6;
  volatile uint8_t Playing = 0;
  uint8_t LoopIfRestartValid = 0;
  uint8_t AlwaysLoop = 0;
  uint8_t LoopAllowed = 0;

  // --- Mixer ---
  std::array<Voice, kMaxChannels> Voices = {};
  std::array<volatile uint8_t, kMaxChannels> ChannelLevel = {};

  // --- Block ring, rates and sizes ---
  std::array<output::SampleBlock, kRingBlocks> Blocks = {};
  uint16_t WriteIndex = 1;
  uint16_t ReadIndex = 1;
  uint8_t RenderPending = 0;
  uint16_t MaxMixRate = 44000;
  uint16_t MaxFramesPerTick = 880;
  uint16_t MixRate = 0;
  uint16_t RowMixRate = 0;
  uint16_t FramesPerTick = 0;
  uint8_t RateAdaptation = 0;
  uint8_t RateAdaptationDefault = 1;
  uint8_t TickBusy = 0;

  // Ticks played since the start; a limit other than 0, set before `PlayerStart`, ends the song
  // there as its own end would.
  uint32_t TicksPlayed = 0;
  uint32_t TickLimit = 0;
  // Rows fetched since the start.
  uint32_t RowsFetched = 0;

  // One pass of the song from its start, walked on a copy of the sequencer without mixing, with
  // the song's end looping (as the disk plays it) or not.
  SongSpan WalkSong(bool loop) const;
  // Ticks of `passes` passes (at least 1): the first pass, then the repeating part again.
  uint32_t TicksForPasses(uint32_t passes) const;

  // Order position and row of the row being played, for the trace.
  uint16_t PlayingOrderPos = 0;
  uint8_t PlayingRow = 0;

  // Observers for tools and tests: every block as it is rendered (before it is handed out), and
  // every tick after its voices are updated.
  std::function<void(const output::SampleBlock&)> BlockRendered;
  std::function<void()> TickDone;

 private:
  // Songs may name more order positions than the list holds; the list's end is the song's end.
  uint16_t SongEnd() const;
  // Channels of the song, as many as a row and the voices hold.
  int SongChannels() const;
  NoteCell ReadCell(uint8_t order, uint8_t row, int channel) const;
  void ReleaseBuffers();
  // The sequencer's part of the start: position, speed, tempo and channel states.
  void ResetSequencer();
  uint16_t DeviceNearestRate(uint16_t rate_hz);

  // First-tick and per-tick handlers.
  void ArpeggioSetup(ChannelState& ch, bool three_note);
  void TonePortaSetup(ChannelState& ch, const NoteCell& cell);
  void VibratoSetup(ChannelState& ch, const NoteCell& cell);
  static void VolumeSlideSetup(ChannelState& ch);
  void PositionJump(uint8_t param);
  void PatternBreak();
  void SpeedTempo(uint8_t param);
  static void SlideStep(ChannelState& ch);
  static void ArpeggioStep(ChannelState& ch);
  static void TonePortaStep(ChannelState& ch);
  static void VibratoStep(ChannelState& ch);
  static void VolumeSlideStep(ChannelState& ch);

  platform::Platform& platform_;
  const songdata::SongStore& song_;
  output::TimerService& timer_;
  output::DeviceRegistry& registry_;
  std::array<platform::HeapBlock, kRingBlocks> buffers_ = {};
  uint16_t buffer_bytes_ = 0;
};

}  // namespace player
