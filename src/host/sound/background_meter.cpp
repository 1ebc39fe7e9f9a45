#include "host/sound/background_meter.h"

#include <utility>

namespace host {

namespace {
// Frames handed to the thread at once: a sixth of a second at 48 kHz, few enough locks.
constexpr size_t kHandOverFrames = 8192;
}  // namespace

BackgroundMeter::BackgroundMeter(uint32_t rate_hz)
    : meter_(rate_hz), thread_([this](std::stop_token stop) { Measure(stop); }) {}

BackgroundMeter::~BackgroundMeter() {
  thread_.request_stop();
  handed_over_.notify_all();
}

void BackgroundMeter::Add(const float* frames, size_t frame_count) {
  filling_.insert(filling_.end(), frames, frames + 2 * frame_count);
  if (filling_.size() >= 2 * kHandOverFrames) HandOver();
}

void BackgroundMeter::HandOver() {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(filling_));
  }
  filling_ = {};
  filling_.reserve(2 * kHandOverFrames);
  handed_over_.notify_one();
}

const LoudnessMeter& BackgroundMeter::Finish() {
  if (!filling_.empty()) HandOver();
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  handed_over_.notify_one();
  if (thread_.joinable()) thread_.join();
  return meter_;
}

void BackgroundMeter::Measure(std::stop_token stop) {
  std::vector<std::vector<float>> taken;
  for (;;) {
    bool last = false;
    {
      std::unique_lock lock(mutex_);
      handed_over_.wait(lock, stop, [this] { return !waiting_.empty() || finished_; });
      if (stop.stop_requested()) return;
      taken.swap(waiting_);
      last = finished_;
    }
    for (const std::vector<float>& frames : taken)
      meter_.Add(frames.data(), frames.size() / 2);
    taken.clear();
    // The finish hands over its last stretch before it says so: everything is taken.
    if (last) return;
  }
}

}  // namespace host
