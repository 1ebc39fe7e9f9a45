// The row sequencer: the tempo accumulator, the row fetch with its note starts, and the order of
// work in one tick.
#include <algorithm>

#include "player/player.h"
#include "songdata/song_store.h"

namespace player {

namespace {
constexpr uint8_t kPastEnd = 255;
constexpr uint8_t kLastRow = 63;
}  // namespace

uint16_t Player::SongEnd() const {
  return std::min<uint16_t>(song_.SongLength, static_cast<uint16_t>(song_.OrderList.size()));
}

int Player::SongChannels() const {
  return std::min<int>(song_.ChannelCount, kMaxChannels);
}

NoteCell Player::ReadCell(uint8_t order, uint8_t row, int channel) const {
  const uint8_t pattern = song_.OrderList[order];
  // A pattern that was never loaded plays as empty rows.
  if (pattern >= song_.Patterns.size() || !song_.Patterns[pattern])
    return {0, 0, songdata::kNoEffect, 0};
  const songdata::DecodedCell decoded = songdata::DecodeCell(song_.Cell(pattern, row, channel));
  return {decoded.Sample, decoded.Period, decoded.Effect, decoded.Parameter};
}

void Player::PlayerTick() {
  if (RenderPending != 0) {
    RenderBlock();
    if (RenderPending != 0) return;
  }

  if (TickLimit != 0 && TicksPlayed >= TickLimit) {
    Playing = 0;
    return;
  }
  if (!SequencerTick()) return;
  ++TicksPlayed;

  // The rate adaptation reads and writes nothing the per-tick effects touch, so it may follow
  // them; the song walk runs the sequencer's part alone.
  AdaptMixRate();

  const int channels = SongChannels();
  for (int c = 1; c <= channels; ++c)
    UpdateVoice(c);
  if (TickDone) TickDone();
  RenderBlock();
}

bool Player::SequencerTick() {
  TickAccumulator = static_cast<uint16_t>(TickAccumulator + Tempo);
  TickInRow = static_cast<uint8_t>(TickInRow + TickAccumulator / TempoBase);
  TickAccumulator = static_cast<uint16_t>(TickAccumulator % TempoBase);

  if (TickInRow >= RowSpeed) {
    FetchRow();
    if (Playing == 0) return false;
    TickInRow = 0;
  }

  if (TickInRow != 0) {
    const int channels = SongChannels();
    for (int c = 1; c <= channels; ++c)
      TickEffects(c);
  }
  return true;
}

void Player::FetchRow() {
  if (NextRow == kPastEnd) {
    if (LoopAllowed == 0) {
      Playing = 0;
      return;
    }
    OrderPos = song_.RestartPosition < SongEnd() ? song_.RestartPosition : 0;
    NextRow = 0;
  }

  const auto row = static_cast<uint8_t>(NextRow);
  const auto order = static_cast<uint8_t>(OrderPos);
  ++RowsFetched;
  PlayingOrderPos = OrderPos;
  PlayingRow = row;

  if (NextRow < kLastRow) {
    ++NextRow;
  } else {
    ++OrderPos;
    NextRow = OrderPos < SongEnd() ? 0 : kPastEnd;
  }

  const int channels = SongChannels();
  for (int c = 1; c <= channels; ++c) {
    const NoteCell cell = ReadCell(order, row, c);
    ChannelState& ch = Channel(c);
    const bool new_sample = cell.Sample != 0 && cell.Sample != ch.Sample;
    const bool new_note = cell.Period != 0 && cell.Effect != 0x03 && cell.Effect != 0x05;
    if (new_sample || new_note) {
      if (cell.Sample != 0) ch.Sample = cell.Sample;
      SetupVoice(Voices[c - 1], song_.Samples[ch.Sample]);
    }
    RowEffects(c, cell);
    RowSpeed = Speed;
  }

  RowMixRate = MixRate;
  // A rate above the buffers' size never gets more frames than a buffer holds.
  FramesPerTick = std::min<uint16_t>(MixRate / TickRate, MaxFramesPerTick);
}

void Player::UpdateVoice(int channel) {
  Voice& voice = Voices[channel - 1];
  ChannelState& ch = Channel(channel);
  voice.Flags |= kAudible;
  voice.Multiplier = VoiceMultiplier(ch.Volume, ChannelLevel[channel - 1], song_.ChannelCount);
  if (ch.OutPeriod == 0) ch.OutPeriod = 1;
  if (RowMixRate == 0) RowMixRate = 1;
  voice.Step = VoiceStep(ch.OutPeriod, RowMixRate);
}

}  // namespace player
