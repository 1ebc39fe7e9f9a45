#pragma once
// The interval-timer service: timer programming, the interrupt hook, the periodic callback and
// the chaining to the old timer handler, the block queue the devices play from, and the buffer
// the DMA devices play through.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "output/device_registry.h"
#include "output/output_control.h"
#include "output/sample_block.h"
#include "platform/platform.h"

namespace output {

using PeriodicCallbackFn = std::function<void()>;
using BlockProducerFn = std::function<SampleBlock*()>;

inline constexpr uint32_t kPitClockHz = 1193180;
inline constexpr uint8_t kTimerVector = 0x08;
inline constexpr uint16_t kDmaBufferBytes = 3500;

// The two side sums of one frame: channels 1, 4, 5, 8 left and 2, 3, 6, 7 right, each with
// 16-bit wrap-around.
struct SideSums {
  int16_t left = 0;
  int16_t right = 0;
};

inline SideSums SumSides(const SampleFrame& frame) {
  const uint16_t left =
      static_cast<uint16_t>(frame.Words[0]) + static_cast<uint16_t>(frame.Words[3]) +
      static_cast<uint16_t>(frame.Words[4]) + static_cast<uint16_t>(frame.Words[7]);
  const uint16_t right =
      static_cast<uint16_t>(frame.Words[1]) + static_cast<uint16_t>(frame.Words[2]) +
      static_cast<uint16_t>(frame.Words[5]) + static_cast<uint16_t>(frame.Words[6]);
  return {static_cast<int16_t>(left), static_cast<int16_t>(right)};
}

// 16-bit addition saturated to 7FFFh / 8000h on signed overflow.
inline int16_t SaturatingAdd(int16_t a, int16_t b) {
  const int32_t sum = int32_t{a} + int32_t{b};
  if (sum > INT16_MAX) return INT16_MAX;
  if (sum < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(sum);
}

// High byte with its top bit flipped: the unsigned 8-bit sample (80h is silence).
inline uint8_t UnsignedSample(int16_t value) {
  return static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) ^ 0x80);
}

// The timer service's state; the defaults are the values at program load. Only the service
// changes it; everyone else reads it through `TimerService::state()`.
struct TimerState {
  uint8_t Running = 0;
  uint16_t StartRate = 16000;
  uint16_t PitDivisor = 0;
  uint16_t ActualRate = 16000;
  uint8_t CallbackHz = 0;
  uint16_t TicksPerCallback = 1;
  uint16_t CallbackCountdown = 0;
  uint16_t ClocksPerCallback = 0;
  uint16_t ChainAccumulator = 0;
  uint8_t TimerHooked = 0;
  platform::InterruptHandler SavedTimerVector;
  // Held apart, so that a call runs it where it lies, without a copy.
  std::unique_ptr<PeriodicCallbackFn> PeriodicCallback;
  BlockProducerFn BlockProducer;
  SampleBlock* PlayingBlock = nullptr;
  SampleBlock* QueuedBlock = nullptr;
  const SampleFrame* FramePtr = nullptr;
  uint16_t FramesLeft = 0;
  uint16_t DeviceRate = 0;
  uint8_t IdleFlag = 1;
  uint16_t UnderrunCount = 0;
  uint16_t LastBlockFrames = 1;
  uint8_t QueueBusy = 0;
  uint16_t DmaTrim = 1;
  // Physical address of the next byte the DMA devices fill, inside the DMA buffer.
  uint32_t DmaPosition = 0;
  // Offset of the DMA buffer's end (offset of its start plus 3500).
  uint16_t DmaEnd = 0;
  uint8_t DebugOverlay = 1;
};

class TimerService final : public OutputControl {
 public:
  TimerService(platform::Platform& platform, DeviceRegistry& registry);
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // Default callback and producer, and the DMA buffer at the heap top.
  void InitOutput();
  void SetPeriodicCallback(PeriodicCallbackFn callback, uint16_t hz);
  // Calls the periodic callback, if there is one. The callback may replace itself (a
  // mixing-rate change does): the replaced one lives on until every call of it has returned,
  // and a call that comes meanwhile runs the new one.
  void CallPeriodicCallback();
  void SetBlockProducer(BlockProducerFn producer);
  void StartOutput() override;
  void StopOutput() override;
  bool OutputRunning() const override { return state_.Running != 0; }

  // Everything the service keeps, for the devices, the player and tests to read.
  const TimerState& state() const { return state_; }

  static uint16_t NearestTimerRate(uint16_t rate_hz);
  void SetTimerRate(uint16_t rate_hz);
  void HookTimer();
  void UnhookTimer();
  void ProgramTimer(uint16_t divisor);
  void ComputeCallbackRatio();

  // Frame count of the new playing block, 0 if there is none.
  uint16_t NextBlock();

  // What the player, the devices and the song start change; everything else they only read.
  void SetDebugOverlay(bool shown) { state_.DebugOverlay = shown ? 1 : 0; }
  void ResetDmaTrim() { state_.DmaTrim = 1; }
  void SetStartRate(uint16_t rate_hz) { state_.StartRate = rate_hz; }
  void CountUnderrun() { ++state_.UnderrunCount; }
  void ClearUnderruns() { state_.UnderrunCount = 0; }
  void SetIdle(bool idle) { state_.IdleFlag = idle ? 1 : 0; }
  void SetDmaPosition(uint32_t physical_address) { state_.DmaPosition = physical_address; }
  // The program itself only ever resets the trim to 1; tests check other trims.
  void SetDmaTrimForTest(uint16_t frames) { state_.DmaTrim = frames; }
  // The end of a timer interrupt: the standard timer's handler when another 65536 input clocks
  // have passed, else the interrupt controller's acknowledgement.
  void ChainOrAcknowledge();

  // The shared timer tick of every frame-per-tick device: `output_step(sums)` is the device's
  // own part, run only on ticks that play a frame. Called with interrupts disabled (the CPU
  // clears the flag on entry), so it needs no switch of its own.
  template <class OutputStep>
  void RunTick(OutputStep&& output_step) {
    if (const SampleFrame* frame = TakeFrame()) output_step(SumSides(*frame));
    FinishTick();
  }

  // Physical address of the DMA buffer's byte at `offset`, and the page form a DMA controller
  // is given.
  uint32_t DmaBufferAddress() const { return dma_buffer_.address; }
  bool HasDmaBuffer() const { return static_cast<bool>(dma_buffer_); }
  uint8_t DmaPage() const { return static_cast<uint8_t>(dma_buffer_.address >> 16); }
  uint16_t DmaOffset() const { return static_cast<uint16_t>(dma_buffer_.address); }

 private:
  // The first half of a tick: the frame to play, or nothing on an idle tick.
  const SampleFrame* TakeFrame();
  // The end of a tick: acknowledge or chain, and the periodic callback.
  void FinishTick();
  void WriteOverlayNumber(int column, uint16_t value);
  void ReplacePeriodicCallback(PeriodicCallbackFn callback);

  platform::Platform& platform_;
  DeviceRegistry& registry_;
  platform::HeapBlock dma_buffer_;
  TimerState state_;
  // Periodic callback calls under way, and the callbacks replaced during them.
  int periodic_calls_ = 0;
  std::vector<std::unique_ptr<PeriodicCallbackFn>> retired_callbacks_;
};

}  // namespace output
