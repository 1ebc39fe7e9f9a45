#include "host/commands/interrupt_catch.h"

namespace host {

namespace {
volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) {
  interrupted = 1;
}
}  // namespace

InterruptCatch::InterruptCatch() {
  interrupted = 0;
  previous_interrupt_ = std::signal(SIGINT, OnInterrupt);
  previous_terminate_ = std::signal(SIGTERM, OnInterrupt);
}

InterruptCatch::~InterruptCatch() {
  std::signal(SIGINT, previous_interrupt_);
  std::signal(SIGTERM, previous_terminate_);
}

bool InterruptCatch::Interrupted() {
  return interrupted != 0;
}

}  // namespace host
