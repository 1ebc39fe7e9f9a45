#pragma once
// A fresh Program on a fresh PC with its devices registered and the output framework
// initialised, a log of port writes with their times, and a small ring of hand-built blocks
// that plays the producer's part.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "front/program.h"
#include "support/program_rig.h"
#include "support/test_support.h"

namespace output_rig {

struct PortWrite {
  uint16_t port = 0;
  uint8_t value = 0;
  uint64_t clocks = 0;
};

struct Rig : testing_support::ProgramRig {
  explicit Rig(machine::MachineSettings settings = {}) : ProgramRig(settings) {
    bios_timer = t.platform->GetVector(8);
    logging = t.pc->port_written.Subscribe([this](uint16_t port, uint8_t value, uint64_t clocks) {
      writes.push_back({port, value, clocks});
    });
  }

  // Lets the emulated clock run with interrupts enabled.
  void Run(uint64_t clocks) { t.pc->AdvanceClocks(clocks); }

  std::vector<PortWrite> WritesTo(uint16_t port) const {
    std::vector<PortWrite> out;
    for (const PortWrite& w : writes) {
      if (w.port == port) out.push_back(w);
    }
    return out;
  }

  platform::InterruptHandler bios_timer;
  std::vector<PortWrite> writes;
  wiring::Subscription logging;
};

// A frame whose eight words come from a simple generator, so that every frame differs.
inline output::SampleFrame MakeFrame(uint32_t index) {
  output::SampleFrame frame;
  uint32_t x = index * 2654435761u + 12345u;
  for (int16_t& word : frame.Words) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    word = static_cast<int16_t>(x);
  }
  return frame;
}

// Three blocks on the emulated heap, rendered in turn whenever one is free and handed out in
// the order rendered, as the player's ring does. Every frame rendered is remembered.
class HandRing {
 public:
  HandRing(platform::Platform& platform, uint16_t frames_per_block, uint16_t rate_hz)
      : platform_(platform), frames_per_block_(frames_per_block), rate_hz_(rate_hz) {
    for (Slot& slot : slots_) {
      slot.memory = platform_.GetMem(static_cast<uint16_t>(frames_per_block * 16));
      slot.block.Data = reinterpret_cast<output::SampleFrame*>(slot.memory.bytes);
    }
  }
  ~HandRing() { Release(); }

  void Release() {
    for (Slot& slot : slots_) {
      if (slot.memory)
        platform_.FreeMem(slot.memory, static_cast<uint16_t>(frames_per_block_ * 16));
      slot.memory = {};
    }
  }

  // Renders into every free block, in ring order; stops when `limit` blocks have been rendered.
  void Render() {
    while (rendered_blocks < block_limit) {
      Slot& slot = slots_[write_index_];
      if (slot.block.Full != 0) return;
      for (uint16_t i = 0; i < frames_per_block_; ++i) {
        slot.block.Data[i] = MakeFrame(next_frame_index_);
        frames.push_back(slot.block.Data[i]);
        ++next_frame_index_;
      }
      slot.block.FrameCount = frames_per_block_;
      slot.block.Rate = rate_hz_;
      slot.block.Full = 1;
      write_index_ = (write_index_ + 1) % 3;
      ++rendered_blocks;
    }
  }

  output::SampleBlock* NextFull() {
    Slot& slot = slots_[read_index_];
    if (slot.block.Full == 0) return nullptr;
    read_index_ = (read_index_ + 1) % 3;
    return &slot.block;
  }

  // Producer and callback for the timer service.
  output::BlockProducerFn Producer() {
    return [this] { return NextFull(); };
  }
  output::PeriodicCallbackFn Callback() {
    return [this] {
      ++callbacks;
      Render();
    };
  }

  output::SampleBlock& block(int i) { return slots_[i].block; }

  std::vector<output::SampleFrame> frames;
  uint32_t block_limit = UINT32_MAX;
  uint32_t rendered_blocks = 0;
  uint32_t callbacks = 0;

 private:
  struct Slot {
    platform::HeapBlock memory;
    output::SampleBlock block;
  };
  platform::Platform& platform_;
  uint16_t frames_per_block_;
  uint16_t rate_hz_;
  Slot slots_[3];
  int write_index_ = 0;
  int read_index_ = 0;
  uint32_t next_frame_index_ = 0;
};

}  // namespace output_rig
