#pragma once
// Ctrl-C and termination, caught while a command runs so that it can stop at a safe point and
// clean up; the previous handlers come back when the catch ends.
#include <csignal>

namespace host {

class InterruptCatch {
 public:
  InterruptCatch();
  ~InterruptCatch();
  InterruptCatch(const InterruptCatch&) = delete;
  InterruptCatch& operator=(const InterruptCatch&) = delete;

  static bool Interrupted();

 private:
  using Handler = void (*)(int);
  Handler previous_interrupt_ = SIG_DFL;
  Handler previous_terminate_ = SIG_DFL;
};

}  // namespace host
