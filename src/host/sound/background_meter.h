#pragma once
// A LoudnessMeter on a thread of its own, so that a render measures its frames beside the
// emulated PC that makes them and one song uses a second core. The frames are copied and
// measured in the order they came: the figures are those the meter gives fed directly.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "host/sound/loudness_meter.h"

namespace host {

class BackgroundMeter {
 public:
  explicit BackgroundMeter(uint32_t rate_hz);
  // Stops the thread; what was not measured yet is dropped.
  ~BackgroundMeter();
  BackgroundMeter(const BackgroundMeter&) = delete;
  BackgroundMeter& operator=(const BackgroundMeter&) = delete;

  // Interleaved stereo frames, copied.
  void Add(const float* frames, size_t frame_count);
  // Waits until every frame added is measured; the meter's figures are then final.
  const LoudnessMeter& Finish();

 private:
  void Measure(std::stop_token stop);
  void HandOver();

  LoudnessMeter meter_;
  // Frames added since the last hand-over; only the adding thread touches them.
  std::vector<float> filling_;
  std::mutex mutex_;
  std::condition_variable_any handed_over_;
  // Guarded by mutex_: the stretches waiting to be measured, and whether more will come.
  std::vector<std::vector<float>> waiting_;
  bool finished_ = false;
  std::jthread thread_;
};

}  // namespace host
