#include "host/live/picture_pacer.h"

namespace host {

void PicturePacer::Add(const machine::DisplayFrame& picture, uint64_t audio_frame) {
  if (held_.size() == kMaxHeld) {
    window_.Show(held_.front().picture);
    held_.pop_front();
  }
  held_.push_back({audio_frame, picture});
}

void PicturePacer::ShowDue(uint64_t frames_played) {
  const Held* newest_due = nullptr;
  size_t due_count = 0;
  for (const Held& held : held_) {
    if (held.audio_frame > frames_played) break;
    newest_due = &held;
    ++due_count;
  }
  if (newest_due == nullptr) return;
  window_.Show(newest_due->picture);
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(due_count));
}

}  // namespace host
