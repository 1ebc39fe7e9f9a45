#pragma once
// The two cascaded Intel 8259A interrupt controllers of the AT: master at 20h/21h with the
// slave on its line 2, slave at A0h/A1h. Edge-triggered, fully nested mode, non-specific and
// specific EOI, as the BIOS leaves them.
#include <cstdint>

namespace machine {

inline constexpr uint16_t kMasterPicCommandPort = 0x20;

class Pic8259 {
 public:
  explicit Pic8259(uint8_t vector_base) : vector_base_(vector_base) {}

  void RaiseLine(int line) { request_ |= static_cast<uint8_t>(1u << line); }
  void LowerLine(int line) { request_ &= static_cast<uint8_t>(~(1u << line)); }

  // Port 20h / A0h; inline, as every interrupt ends with an EOI here.
  void WriteCommand(uint8_t value) {
    if (value & 0x10) {                           // ICW1: start of an initialisation sequence
      init_words_left_ = (value & 0x02) ? 1 : 2;  // single mode skips ICW3
      expect_icw4_ = (value & 0x01) != 0;
      mask_ = 0;
      in_service_ = 0;
      read_in_service_ = false;
      return;
    }
    if (value & 0x08) {  // OCW3
      if (value & 0x02) read_in_service_ = (value & 0x01) != 0;
      return;
    }
    // OCW2
    const uint8_t kind = value >> 5;
    if (kind == 0x1) {  // non-specific EOI
      EndOfInterrupt();
    } else if (kind == 0x3) {  // specific EOI
      in_service_ &= static_cast<uint8_t>(~(1u << (value & 7)));
    }
  }
  void WriteData(uint8_t value);  // port 21h / A1h
  uint8_t ReadCommand() const;    // IRR or ISR, as OCW3 chose
  uint8_t ReadData() const { return mask_; }

  // The highest-priority unmasked request that outranks everything in service, or -1.
  // (Inline, with Acknowledge: both run at every interrupt.)
  int PendingLine() const {
    const int candidate = LowestBit(static_cast<uint8_t>(request_ & ~mask_));
    if (candidate < 0) return -1;
    const int serving = LowestBit(in_service_);
    if (serving >= 0 && serving <= candidate) return -1;
    return candidate;
  }
  // INTA: moves the line from request to in-service and gives its vector.
  uint8_t Acknowledge(int line) {
    request_ &= static_cast<uint8_t>(~(1u << line));
    in_service_ |= static_cast<uint8_t>(1u << line);
    return static_cast<uint8_t>(vector_base_ + line);
  }

  uint8_t Mask() const { return mask_; }
  uint8_t InService() const { return in_service_; }
  uint8_t Request() const { return request_; }

 private:
  static int LowestBit(uint8_t bits) { return bits == 0 ? -1 : __builtin_ctz(bits); }
  void EndOfInterrupt() { in_service_ &= static_cast<uint8_t>(in_service_ - 1); }

  uint8_t vector_base_;
  uint8_t mask_ = 0;
  uint8_t request_ = 0;
  uint8_t in_service_ = 0;
  bool read_in_service_ = false;
  int init_words_left_ = 0;  // during an ICW1..ICW4 sequence
  bool expect_icw4_ = false;
};

// The master/slave pair as the CPU sees it.
class InterruptControllers {
 public:
  Pic8259 master{0x08};
  Pic8259 slave{0x70};

  void RaiseIrq(int irq) {
    if (irq < 8) {
      master.RaiseLine(irq);
    } else {
      slave.RaiseLine(irq - 8);
      UpdateCascade();
    }
  }
  // Vector of the interrupt to take now, or -1; acknowledges it on both chips as INTA does.
  int AcknowledgePending() {
    const int line = master.PendingLine();
    if (line < 0) return -1;
    if (line != 2) return master.Acknowledge(line);
    return AcknowledgeCascaded();
  }
  bool HasPending() const { return master.PendingLine() >= 0; }
  // Re-evaluates the slave's request on master line 2 after the slave's state changed.
  void UpdateCascade();

 private:
  int AcknowledgeCascaded();
};

}  // namespace machine
