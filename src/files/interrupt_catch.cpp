#include "files/interrupt_catch.h"

#include <unistd.h>

#include <atomic>

#include "files/staged_file.h"

namespace files {

namespace {

volatile std::sig_atomic_t caught_signal = 0;
volatile std::sig_atomic_t stop_at_once = 0;
std::atomic<void (*)()> last_step{nullptr};

void OnSignal(int signal_number) {
  if (stop_at_once || caught_signal != 0) {
    if (void (*step)() = last_step.load()) step();
    RemoveStagedFiles();
    static const char kMessage[] = "harpsbells: interrupted; files not finished are removed\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(128 + signal_number);
  }
  caught_signal = signal_number;
}

// Signals that end the process when nobody handles them, sent from outside: every one but those
// that stop the process or are ignored by default, those that cannot be caught, the faults of the
// process's own code (left to end it as they do), and SIGXFSZ, which the program ignores so that a
// write over the file-size limit fails with a message instead.
bool EndsTheProcess(int number) {
  switch (number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGXFSZ:
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
      return false;
    default:
      // The C library keeps the numbers between the standard and the real-time signals.
      return number <= SIGSYS || (number >= SIGRTMIN && number <= SIGRTMAX);
  }
}

}  // namespace

InterruptCatch::InterruptCatch(Stop stop) {
  caught_signal = 0;
  stop_at_once = stop == Stop::kAtOnce;
  for (int number = 1; number < kMaxSignal; ++number) {
    if (!EndsTheProcess(number)) continue;
    previous_[number] = std::signal(number, OnSignal);
    // A signal the caller chose to ignore (nohup's hang-up) stays ignored.
    if (previous_[number] == SIG_IGN) std::signal(number, SIG_IGN);
  }
}

InterruptCatch::~InterruptCatch() {
  for (int number = 1; number < kMaxSignal; ++number) {
    if (EndsTheProcess(number) && previous_[number] != SIG_ERR)
      std::signal(number, previous_[number]);
  }
  stop_at_once = 0;
}

bool InterruptCatch::Interrupted() {
  return caught_signal != 0;
}

void InterruptCatch::SetLastStep(void (*step)()) {
  last_step.store(step);
}

int InterruptCatch::ExitStatus() {
  return 128 + caught_signal;
}

}  // namespace files
