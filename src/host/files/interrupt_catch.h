#pragma once
// Ctrl-C, termination and hang-up, caught while a command runs; the previous handlers come back
// when the catch ends. A command with a loop stops at its next safe point and cleans up; one
// without (pack, unpack, the headless disk) stops at once, its staged files removed. A second
// signal always stops at once.
#include <csignal>

namespace host {

class InterruptCatch {
 public:
  enum class Stop { kAtSafePoint, kAtOnce };

  explicit InterruptCatch(Stop stop = Stop::kAtSafePoint);
  ~InterruptCatch();
  InterruptCatch(const InterruptCatch&) = delete;
  InterruptCatch& operator=(const InterruptCatch&) = delete;

  static bool Interrupted();
  // 128 + the caught signal's number, as shells report a process ended by it.
  static int ExitStatus();
  // A step for a signal that stops the process at once to take first (such as giving the
  // terminal its settings back); async-signal-safe; nullptr for none.
  static void SetLastStep(void (*step)());

 private:
  using Handler = void (*)(int);
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  Handler previous_[3] = {SIG_DFL, SIG_DFL, SIG_DFL};
};

}  // namespace host
