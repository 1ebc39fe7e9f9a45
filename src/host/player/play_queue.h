#pragma once
// The order songs play in: the list as given or shuffled, what comes after a song ends or after
// "next" and "previous", and songs dropped from it when they do not load.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

enum class RepeatMode { kNone, kOne, kAll };

// "none", "one" or "all".
std::optional<RepeatMode> RepeatModeByName(std::string_view name);

class PlayQueue {
 public:
  // `count` songs; with a seed, in the order ShuffledOrder draws from it.
  PlayQueue(size_t count, RepeatMode repeat, std::optional<uint64_t> shuffle_seed);

  bool empty() const { return order_.empty(); }
  // The song's index in the list, and its place in the queue (0-based) of size().
  size_t current() const { return order_[place_]; }
  size_t place() const { return place_; }
  size_t size() const { return order_.size(); }

  // After the song ended by itself: the same song again under "one", the next, or the first
  // again under "all". False when the queue is done.
  bool AfterSongEnd();
  // The next or the previous song at the user's word ("one" does not hold them); under "all"
  // they go round. False at the end (or the start) of the queue.
  bool Next();
  bool Previous();
  // Drops the current song (it does not load); the next one takes its place. False when no
  // song remains after it (or none at all).
  bool DropCurrent();

 private:
  std::vector<size_t> order_;
  size_t place_ = 0;
  RepeatMode repeat_;
};

}  // namespace host
