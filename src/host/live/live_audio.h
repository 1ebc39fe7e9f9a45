#pragma once
// Live sound through SDL2: the card's callback drains an AudioRing that the machine thread fills.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/live/audio_ring.h"

namespace host {

class LiveAudio {
 public:
  // Nothing, with `error` set, when there is no audio device to open.
  static std::unique_ptr<LiveAudio> Open(uint32_t rate_hz, std::string* error);
  ~LiveAudio();
  LiveAudio(const LiveAudio&) = delete;
  LiveAudio& operator=(const LiveAudio&) = delete;

  // Interleaved stereo frames, full scale +-1; waits while the ring is above its target.
  void Push(const float* frames, size_t frame_count) { ring_.Push(frames, frame_count); }
  // Waits until everything pushed has been played.
  void Drain() { ring_.Drain(); }
  const AudioRing& ring() const { return ring_; }
  // The listening volume in dB (0: the PC's own level), applied on the way to the card.
  void set_volume_db(double db);
  const std::string& driver_name() const { return driver_name_; }

 private:
  explicit LiveAudio(uint32_t rate_hz) : ring_(rate_hz) {}
  static void Callback(void* self, uint8_t* stream, int bytes);

  AudioRing ring_;
  std::atomic<float> volume_{1.0f};
  uint32_t device_ = 0;
  std::string driver_name_;
};

}  // namespace host
