// The song's length: the sequencer walked on a copy of its state, without mixing, until it ends
// or would start a row it has already started in the same state.
#include <algorithm>
#include <unordered_map>

#include "player/player.h"

namespace player {

namespace {

// Eight hours of song: a walk that finds no end by then gives up.
constexpr uint32_t kMaxWalkTicks = 8u * 60 * 60 * TickRate;

// What decides every row after a row start: the row itself, and the speed and tempo in force
// before it is fetched (its own effects may change them). The tempo remainder is left out: it
// only moves a later row start by a call, and would otherwise make a loop repeat exactly only
// after up to 125 passes.
uint64_t RowStartKey(uint16_t order, uint8_t row, uint8_t speed, uint16_t tempo) {
  return (uint64_t{order} << 32) | (uint64_t{row} << 24) | (uint64_t{speed} << 16) | tempo;
}

}  // namespace

SongSpan Player::WalkSong(bool loop) const {
  // A second player on the same song: it is never started, so it touches neither the PC nor the
  // output framework, and this one's state stays as it is.
  Player walker(platform_, song_, timer_, registry_);
  walker.LoopIfRestartValid = loop ? 1 : 0;
  walker.AlwaysLoop = loop ? 1 : 0;
  walker.ResetSequencer();
  walker.Playing = 1;

  std::unordered_map<uint64_t, uint32_t> first_start;
  SongSpan span;
  for (uint32_t tick = 0; tick < kMaxWalkTicks; ++tick) {
    const uint8_t speed = walker.Speed;
    const uint16_t tempo = walker.Tempo;
    const uint32_t rows = walker.RowsFetched;
    if (!walker.SequencerTick()) {
      span.ticks = tick;
      return span;
    }
    if (walker.RowsFetched == rows) continue;
    const uint64_t key = RowStartKey(walker.PlayingOrderPos, walker.PlayingRow, speed, tempo);
    const auto [seen, inserted] = first_start.emplace(key, tick);
    if (!inserted) {
      span.ticks = tick;
      span.loops = true;
      span.loop_order = walker.PlayingOrderPos;
      span.loop_row = walker.PlayingRow;
      span.loop_start_tick = seen->second;
      return span;
    }
  }
  span.ticks = kMaxWalkTicks;
  span.complete = false;
  return span;
}

uint32_t Player::TicksForPasses(uint32_t passes) const {
  const SongSpan first = WalkSong(/*loop=*/false);
  if (passes <= 1 || !first.complete) return first.ticks;
  // Later passes repeat what the disk repeats: the looping part, or the song again from its
  // restart position.
  const SongSpan looping = WalkSong(/*loop=*/true);
  if (!looping.loops) return looping.ticks;
  const uint64_t repeat = looping.ticks - looping.loop_start_tick;
  const uint64_t total = first.ticks + uint64_t{passes - 1} * repeat;
  return static_cast<uint32_t>(std::min<uint64_t>(total, kMaxWalkTicks));
}

}  // namespace player
