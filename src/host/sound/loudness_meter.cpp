#include "host/sound/loudness_meter.h"

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <new>

namespace host {

namespace {
ebur128_state* State(void* state) {
  return static_cast<ebur128_state*>(state);
}
}  // namespace

LoudnessMeter::LoudnessMeter(uint32_t rate_hz) : state_(ebur128_init(2, rate_hz, EBUR128_MODE_I)) {
  if (state_ == nullptr) throw std::bad_alloc();
}

LoudnessMeter::~LoudnessMeter() {
  ebur128_state* state = State(state_);
  ebur128_destroy(&state);
}

void LoudnessMeter::Add(const float* frames, size_t frame_count) {
  ebur128_add_frames_float(State(state_), frames, frame_count);
  true_peak_.Add(frames, frame_count);
}

double LoudnessMeter::IntegratedLufs() const {
  double lufs = -std::numeric_limits<double>::infinity();
  if (ebur128_loudness_global(State(state_), &lufs) != EBUR128_SUCCESS) {
    return -std::numeric_limits<double>::infinity();
  }
  return lufs;
}

double LoudnessMeter::TruePeakDbtp() const {
  const double highest = true_peak_.Highest();
  return highest > 0 ? 20 * std::log10(highest) : -std::numeric_limits<double>::infinity();
}

}  // namespace host
