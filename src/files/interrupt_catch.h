#pragma once
// Every signal whose default is to end the process (Ctrl-C, termination, hang-up, a closed pipe,
// timers, the user signals, ...), caught while a command runs; the previous handlers come back
// when the catch ends. A command with a loop stops at its next safe point and cleans up; one
// without (pack, unpack, the headless disk) stops at once, its staged files removed. A second
// signal always stops at once.
#include <csignal>

namespace files {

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
  // Room for every signal number, the real-time ones included (up to 64 on Linux): the
  // handler each had before the catch.
  static constexpr int kMaxSignal = 65;
  Handler previous_[kMaxSignal]{};
};

}  // namespace files
