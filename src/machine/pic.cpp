#include "machine/pic.h"

namespace machine {

void Pic8259::WriteData(uint8_t value) {
  if (init_words_left_ > 0) {
    if (init_words_left_ == 2 || (init_words_left_ == 1 && !expect_icw4_)) {
      // ICW2 (vector base) comes first; the base the BIOS chose stays what the board wires.
      vector_base_ = static_cast<uint8_t>(value & 0xF8);
    }
    --init_words_left_;
    if (init_words_left_ == 0 && expect_icw4_) {
      expect_icw4_ = false;
      init_words_left_ = 1;  // ICW4 is read and ignored
    }
    return;
  }
  mask_ = value;  // OCW1
}

uint8_t Pic8259::ReadCommand() const {
  return read_in_service_ ? in_service_ : request_;
}

void InterruptControllers::UpdateCascade() {
  if (slave.PendingLine() >= 0) {
    master.RaiseLine(2);
  } else {
    master.LowerLine(2);
  }
}

int InterruptControllers::AcknowledgeCascaded() {
  const int slave_line = slave.PendingLine();
  if (slave_line < 0) {
    // The slave withdrew its request: the master answers with a spurious IRQ 2.
    master.LowerLine(2);
    return -1;
  }
  master.Acknowledge(2);
  const uint8_t vector = slave.Acknowledge(slave_line);
  UpdateCascade();
  return vector;
}

}  // namespace machine
