#include "host/headless/progress_line.h"

#include <unistd.h>

#include <cstdio>

#include "machine/constants.h"

namespace host {

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
}

ProgressLine::ProgressLine(machine::Machine& pc, uint64_t end_clocks) : end_clocks_(end_clocks) {
  if (!isatty(STDERR_FILENO)) return;
  retrace_ = pc.retrace_started.Subscribe([this](uint64_t now_clocks) { Draw(now_clocks); });
}

void ProgressLine::Draw(uint64_t now_clocks) {
  const auto now = std::chrono::steady_clock::now();
  if (now < next_draw_) return;
  next_draw_ = now + kRedrawEvery;
  const double seconds = static_cast<double>(now_clocks) / machine::kPitClockHz;
  if (end_clocks_ == machine::kNever) {
    std::fprintf(stderr, "\rharpsbells: video %.1f s\033[K", seconds);
  } else {
    const double end_seconds = static_cast<double>(end_clocks_) / machine::kPitClockHz;
    std::fprintf(stderr, "\rharpsbells: video %.1f s of %.1f s (%.0f%%)\033[K", seconds,
                 end_seconds, 100.0 * seconds / end_seconds);
  }
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressLine::Finish() {
  retrace_.Reset();
  if (!drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace host
