#pragma once
// Known frames fed to the output framework as a short run of blocks, each handed out once, as the
// player would hand them: the device under test plays exactly these.
#include <cstdint>
#include <deque>
#include <vector>

#include "output/output_rig.h"

namespace audio_tests {

// A frame whose left sum is `left` and right sum is `right`.
inline output::SampleFrame FrameOfSums(int16_t left, int16_t right) {
  output::SampleFrame frame;
  frame.Words[0] = left;
  frame.Words[1] = right;
  return frame;
}

class FrameScript {
 public:
  FrameScript(const std::vector<output::SampleFrame>& frames, uint16_t frames_per_block,
              uint16_t rate_hz) {
    for (size_t at = 0; at < frames.size(); at += frames_per_block) {
      const size_t end = std::min(frames.size(), at + frames_per_block);
      data_.emplace_back(frames.begin() + static_cast<std::ptrdiff_t>(at),
                         frames.begin() + static_cast<std::ptrdiff_t>(end));
      output::SampleBlock& block = blocks_.emplace_back();
      block.FrameCount = static_cast<uint16_t>(end - at);
      block.Rate = rate_hz;
      block.Data = data_.back().data();
    }
  }

  // A block that carries another rate, as after the player's rate adaptation.
  void SetBlockRate(size_t block, uint16_t rate_hz) { blocks_[block].Rate = rate_hz; }

  output::BlockProducerFn Producer() {
    return [this]() -> output::SampleBlock* {
      if (next_ == blocks_.size()) return nullptr;
      return &blocks_[next_++];
    };
  }

  // Starts `device` as the player does, with these frames queued behind the start.
  void Start(output_rig::Rig& rig, const char* device, uint16_t rate_hz) {
    rig.Select(device);
    rig.timer().SetPeriodicCallback([] {}, 150);
    rig.timer().SetBlockProducer([]() -> output::SampleBlock* { return nullptr; });
    rig.timer().SetStartRate(rate_hz);
    rig.timer().StartOutput();
    rig.timer().SetBlockProducer(Producer());
  }

 private:
  std::deque<std::vector<output::SampleFrame>> data_;
  std::deque<output::SampleBlock> blocks_;
  size_t next_ = 0;
};

}  // namespace audio_tests
