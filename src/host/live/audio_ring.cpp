#include "host/live/audio_ring.h"

#include <algorithm>
#include <chrono>

namespace host {

namespace {
// The machine stays 30 to 60 ms ahead of the card: it waits above 45 ms of queued sound, and the
// card's own buffer holds about 10 ms more.
constexpr double kTargetSeconds = 0.045;
// After running dry, playing resumes once this much is queued again.
constexpr double kResumeSeconds = 0.030;
constexpr double kRingSeconds = 0.5;
// Fades of 3 ms.
constexpr double kFadeSeconds = 0.003;
}  // namespace

AudioRing::AudioRing(uint32_t rate_hz)
    : capacity_frames_(static_cast<size_t>(rate_hz * kRingSeconds)),
      target_frames_(static_cast<size_t>(rate_hz * kTargetSeconds)),
      resume_frames_(static_cast<size_t>(rate_hz * kResumeSeconds)) {
  ring_.assign(capacity_frames_ * 2, 0.0f);
  fade_step_ = static_cast<float>(1.0 / (rate_hz * kFadeSeconds));
}

void AudioRing::Push(const float* frames, size_t frame_count) {
  std::unique_lock lock(mutex_);
  while (frame_count > 0) {
    room_.wait(lock, [this] { return fill_ < target_frames_; });
    const size_t take = std::min(capacity_frames_ - fill_, frame_count);
    for (size_t i = 0; i < take; ++i) {
      const size_t at = (read_ + fill_ + i) % capacity_frames_;
      ring_[at * 2] = frames[i * 2];
      ring_[at * 2 + 1] = frames[i * 2 + 1];
    }
    fill_ += take;
    frames += take * 2;
    frame_count -= take;
  }
}

void AudioRing::Drain() {
  std::unique_lock lock(mutex_);
  // A tail shorter than the resume level would never start; it plays as it is.
  if (starved_ && fill_ > 0) starved_ = false;
  room_.wait_for(lock, std::chrono::seconds(2), [this] { return fill_ == 0; });
}

size_t AudioRing::queued_frames() const {
  std::lock_guard lock(mutex_);
  return fill_;
}

uint64_t AudioRing::frames_played() const {
  std::lock_guard lock(mutex_);
  return frames_played_;
}

uint64_t AudioRing::underruns() const {
  std::lock_guard lock(mutex_);
  return underruns_;
}

void AudioRing::Fill(float* out, size_t frame_count) {
  std::lock_guard lock(mutex_);
  if (starved_ && fill_ >= resume_frames_) starved_ = false;
  for (size_t i = 0; i < frame_count; ++i) {
    if (!starved_ && fill_ > 0) {
      last_[0] = ring_[read_ * 2];
      last_[1] = ring_[read_ * 2 + 1];
      read_ = (read_ + 1) % capacity_frames_;
      --fill_;
      ++frames_played_;
      gain_ = std::min(1.0f, gain_ + fade_step_);
    } else {
      if (!starved_) {
        starved_ = true;
        ++underruns_;
      }
      // The last level fades to silence rather than stopping dead.
      gain_ = std::max(0.0f, gain_ - fade_step_);
    }
    out[i * 2] = last_[0] * gain_;
    out[i * 2 + 1] = last_[1] * gain_;
  }
  room_.notify_all();
}

}  // namespace host
