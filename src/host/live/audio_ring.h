#pragma once
// The bounded queue between the machine thread and the sound card. The machine pushes frames and
// waits while more than the target is queued, so the card's pace is the only clock; the card's
// callback takes frames. When the queue runs dry the last level fades to silence, and playing
// resumes, fading in, once enough is queued again: a short gap is heard as a dip, not a click.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace host {

class AudioRing {
 public:
  explicit AudioRing(uint32_t rate_hz);
  AudioRing(const AudioRing&) = delete;
  AudioRing& operator=(const AudioRing&) = delete;

  // Interleaved stereo frames, full scale +-1. Returns once the queue is back under its target.
  void Push(const float* frames, size_t frame_count);
  // The card's side: always fills `frame_count` frames.
  void Fill(float* out, size_t frame_count);
  // Waits (at most two seconds) until everything pushed has been taken.
  void Drain();

  size_t queued_frames() const;
  uint64_t frames_played() const;
  uint64_t underruns() const;
  size_t target_frames() const { return target_frames_; }
  size_t resume_frames() const { return resume_frames_; }

 private:
  std::vector<float> ring_;
  size_t capacity_frames_ = 0;
  size_t read_ = 0;
  size_t fill_ = 0;
  size_t target_frames_ = 0;
  size_t resume_frames_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  bool starved_ = true;
  float gain_ = 0;
  float fade_step_ = 0;
  float last_[2] = {0, 0};
  uint64_t frames_played_ = 0;
  uint64_t underruns_ = 0;
};

}  // namespace host
