#pragma once
// A line on the terminal that tells how far a headless run that writes a video has come, in
// emulated seconds (and of how many, with --until), redrawn a few times a second at retraces.
// Nothing is drawn when standard error is no terminal.
#include <chrono>
#include <cstdint>

#include "machine/machine.h"
#include "wiring/hook.h"

namespace host {

class ProgressLine {
 public:
  // `end_clocks` is machine::kNever when the run has no set end.
  ProgressLine(machine::Machine& pc, uint64_t end_clocks);
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Clears the line.
  void Finish();

 private:
  void Draw(uint64_t now_clocks);

  uint64_t end_clocks_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point next_draw_{};
  wiring::Subscription retrace_;
};

}  // namespace host
