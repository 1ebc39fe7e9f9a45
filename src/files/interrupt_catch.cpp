#include "files/interrupt_catch.h"

#include <unistd.h>

#include "files/staged_file.h"

namespace files {

namespace {

volatile std::sig_atomic_t caught_signal = 0;
volatile std::sig_atomic_t stop_at_once = 0;

void OnSignal(int signal_number) {
  if (stop_at_once || caught_signal != 0) {
    RemoveStagedFiles();
    static const char kMessage[] = "harpsbells: interrupted; files not finished are removed\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(128 + signal_number);
  }
  caught_signal = signal_number;
}

}  // namespace

InterruptCatch::InterruptCatch(Stop stop) {
  caught_signal = 0;
  stop_at_once = stop == Stop::kAtOnce;
  for (int i = 0; i < 3; ++i)
    previous_[i] = std::signal(kSignals[i], OnSignal);
}

InterruptCatch::~InterruptCatch() {
  for (int i = 0; i < 3; ++i)
    std::signal(kSignals[i], previous_[i]);
  stop_at_once = 0;
}

bool InterruptCatch::Interrupted() {
  return caught_signal != 0;
}

int InterruptCatch::ExitStatus() {
  return 128 + caught_signal;
}

}  // namespace files
