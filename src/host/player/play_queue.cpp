/*
 * Keeps a list of song indices (order_) and a cursor (place_) into it. Next, Previous,
 * AfterSongEnd and DropCurrent move the cursor or shrink the list, and each returns whether a song
 * is left to play. The repeat mode decides what happens at either end.
 */
#include "host/player/play_queue.h"

#include "host/player/play_list.h"

namespace host {

std::optional<RepeatMode> RepeatModeByName(std::string_view name) {
  if (name == "none") return RepeatMode::kNone;
  if (name == "one") return RepeatMode::kOne;
  if (name == "all") return RepeatMode::kAll;
  return std::nullopt;
}

PlayQueue::PlayQueue(size_t count, RepeatMode repeat, std::optional<uint64_t> shuffle_seed)
    : repeat_(repeat) {
  if (shuffle_seed) {
    order_ = ShuffledOrder(count, *shuffle_seed);
  } else {
    for (size_t i = 0; i < count; ++i)
      order_.push_back(i);
  }
}

bool PlayQueue::AfterSongEnd() {
  // Under "one" the cursor stays put, so the same song plays again while any song remains.
  if (repeat_ == RepeatMode::kOne) return !order_.empty();
  return Next();
}

bool PlayQueue::Next() {
  if (order_.empty()) return false;
  if (place_ + 1 < order_.size()) {
    ++place_;
    return true;
  }
  if (repeat_ != RepeatMode::kAll) return false;
  place_ = 0;
  return true;
}

bool PlayQueue::Previous() {
  if (order_.empty()) return false;
  if (place_ > 0) {
    --place_;
    return true;
  }
  if (repeat_ != RepeatMode::kAll) return false;
  place_ = order_.size() - 1;
  return true;
}

bool PlayQueue::DropCurrent() {
  if (order_.empty()) return false;
  // Erasing moves the following song into place_, so it becomes current without moving the cursor:
  // {4,7,9} at place 1 becomes {4,9}, with 9 current.
  order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(place_));
  if (order_.empty()) return false;
  if (place_ < order_.size()) return true;
  // The last one went: "all" goes round, otherwise the queue is done.
  place_ = 0;
  return repeat_ == RepeatMode::kAll;
}

}  // namespace host
