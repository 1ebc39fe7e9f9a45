/*
 * Drives sample output off the PC interval timer. It rounds a requested rate to one the timer can
 * produce, programs channel 0, and installs the current device's handler on the timer interrupt
 * while keeping the old handler for chaining. On each tick, `RunTick` takes one frame from a
 * two-block queue that the block producer fills. `FinishTick` then counts down to the periodic
 * callback, on which the tick chains or acknowledges. `HookTimer` programs whatever divisor
 * `SetTimerRate` last stored, and `StartOutput`/`StopOutput` bracket a device's run with
 * interrupts off.
 */
#include "output/timer_service.h"

#include <cstring>

namespace output {

namespace {
constexpr uint16_t kPitCommandPort = 0x43;
constexpr uint16_t kPitChannel0Port = 0x40;
constexpr uint8_t kChannel0SquareWave = 0x36;  // channel 0, low then high byte, mode 3, binary
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kSilentByte = 0x80;
constexpr uint32_t kPageBytes = 0x10000;
constexpr uint32_t kOverlayAddress = 0xB8000;
constexpr uint8_t kOverlayAttribute = 0x70;
constexpr int kOverlayFramesColumn = 20;

// The difference is taken in 16 bits and read as signed, e.g. a=3, b=5 gives 65534, read as -2, so
// the result is 2.
int Distance(uint16_t a, uint16_t b) {
  const int16_t difference = static_cast<int16_t>(static_cast<uint16_t>(a - b));
  return difference < 0 ? -int{difference} : int{difference};
}
}  // namespace

TimerService::TimerService(platform::Platform& platform, DeviceRegistry& registry)
    : platform_(platform), registry_(registry) {
  // Registering here lets `SelectDevice` stop and restart output through this service.
  registry_.AttachOutput(*this);
}

void TimerService::InitOutput() {
  // The default callback is an empty function, and the default producer hands out no blocks, so
  // `NextBlock` finds nothing to play.
  ReplacePeriodicCallback([] {});
  state_.BlockProducer = []() -> SampleBlock* { return nullptr; };
  uint32_t start = platform_.HeapTop();
  // Keeps the buffer inside one 64 KiB page so its 16-bit offsets never wrap, e.g. a top at 1FA00h
  // has low part FA00h (64000); 64000 + 3500 exceeds 65536, so the buffer moves to 20000h.
  if ((start & 0xFFFF) + kDmaBufferBytes > kPageBytes) start = (start | 0xFFFF) + 1;
  dma_buffer_ = platform_.ClaimHeapTop(start, kDmaBufferBytes);
  // Without room for the buffer it stays empty and nothing is ever written through it.
  state_.DmaPosition = dma_buffer_.address;
  state_.DmaEnd = static_cast<uint16_t>(dma_buffer_.address + kDmaBufferBytes);
}

void TimerService::SetPeriodicCallback(PeriodicCallbackFn callback, uint16_t hz) {
  // The flag is saved and put back, so this works whether the caller had interrupts on or off; a
  // tick never sees a half-replaced callback.
  const bool enabled = platform_.InterruptsEnabled();
  platform_.DisableInterrupts();
  ReplacePeriodicCallback(std::move(callback));
  platform_.RestoreInterrupts(enabled);
  state_.CallbackHz = static_cast<uint8_t>(hz);
  ComputeCallbackRatio();
}

void TimerService::ReplacePeriodicCallback(PeriodicCallbackFn callback) {
  auto replacement = std::make_unique<PeriodicCallbackFn>(std::move(callback));
  // A callback that is running may be replacing itself, so the old one is parked in
  // `retired_callbacks_` instead of being destroyed under its own call.
  if (periodic_calls_ > 0 && state_.PeriodicCallback) {
    retired_callbacks_.push_back(std::move(state_.PeriodicCallback));
  }
  state_.PeriodicCallback = std::move(replacement);
}

void TimerService::CallPeriodicCallback() {
  const PeriodicCallbackFn* callback = state_.PeriodicCallback.get();
  // A default-constructed, empty function is skipped as well as a missing one.
  if (callback == nullptr || !*callback) return;
  ++periodic_calls_;
  // Also when the program's exit unwinds through the callback.
  struct CallEnd {
    TimerService& service;
    ~CallEnd() {
      // Only the outermost call frees the parked callbacks, because a nested tick's call may still
      // be inside one of them.
      if (--service.periodic_calls_ == 0) service.retired_callbacks_.clear();
    }
  } call_end{*this};
  (*callback)();
}

void TimerService::SetBlockProducer(BlockProducerFn producer) {
  // Interrupts are turned on afterwards whatever their state was before.
  platform_.DisableInterrupts();
  state_.BlockProducer = std::move(producer);
  // Blocks taken from the old producer may be released by their owner as soon as it is
  // replaced; the tick must not read them any more.
  state_.PlayingBlock = nullptr;
  state_.QueuedBlock = nullptr;
  state_.FramesLeft = 0;
  platform_.EnableInterrupts();
}

uint16_t TimerService::NearestTimerRate(uint16_t rate_hz) {
  // A rate of 0 is treated as 1 so that the division cannot fail.
  const uint16_t rate = rate_hz == 0 ? 1 : rate_hz;
  const uint16_t divisor = static_cast<uint16_t>(kPitClockHz / rate);
  // A divisor that is 0 in 16 bits would fault; no rate from 1 to 65535 produces one.
  const uint32_t below = divisor == 0 ? kPageBytes : divisor;
  // The two rates around the request are compared, with ties going to the higher one. For 16000
  // Hz, the divisor is 74; divisor 74 gives 16124 and divisor 75 gives 15909, and 15909 is closer.
  const uint16_t high = static_cast<uint16_t>(kPitClockHz / below);
  const uint16_t low = static_cast<uint16_t>(kPitClockHz / (below + 1));
  return Distance(high, rate) <= Distance(low, rate) ? high : low;
}

void TimerService::SetTimerRate(uint16_t rate_hz) {
  const uint16_t rate = NearestTimerRate(rate_hz);
  // The divisor is recomputed from the rounded rate, e.g. 15909 gives 75 again, so `ActualRate` is
  // the rate the timer really runs at.
  state_.PitDivisor = rate == 0 ? 0xFFFF : static_cast<uint16_t>(kPitClockHz / rate);
  // Divisor 0 is 65536 to the timer.
  state_.ActualRate = static_cast<uint16_t>(
      kPitClockHz / (state_.PitDivisor == 0 ? kPageBytes : state_.PitDivisor));
}

void TimerService::ComputeCallbackRatio() {
  if (state_.CallbackHz == 0) {
    state_.TicksPerCallback = 0;
    state_.CallbackCountdown = 0;
    state_.ClocksPerCallback = state_.PitDivisor;
    return;
  }
  // For example, `ActualRate` 15909 with `CallbackHz` 50 gives 318 ticks and 75 × 318 = 23850
  // clocks per callback. A callback rate above the timer rate still gets one tick.
  state_.TicksPerCallback = static_cast<uint16_t>(state_.ActualRate / state_.CallbackHz);
  if (state_.TicksPerCallback == 0) state_.TicksPerCallback = 1;
  // A countdown of 1 makes the very next tick call back.
  state_.CallbackCountdown = 1;
  state_.ClocksPerCallback = static_cast<uint16_t>(state_.PitDivisor * state_.TicksPerCallback);
}

void TimerService::ProgramTimer(uint16_t divisor) {
  // The mode byte comes first, then the divisor low byte, then the high byte, in that order;
  // divisor 0 runs the timer at 65536 clocks.
  platform_.PortOut(kPitCommandPort, kChannel0SquareWave);
  platform_.PortOut(kPitChannel0Port, static_cast<uint8_t>(divisor));
  platform_.PortOut(kPitChannel0Port, static_cast<uint8_t>(divisor >> 8));
}

void TimerService::HookTimer() {
  ComputeCallbackRatio();
  // The old vector is saved only on the first hook, so hooking again never saves this service's
  // own handler as the one to chain to.
  if (state_.TimerHooked == 0 && registry_.CurrentDevice != nullptr) {
    state_.TimerHooked = 1;
    state_.SavedTimerVector = platform_.GetVector(kTimerVector);
    platform_.SetVector(kTimerVector, registry_.CurrentDevice->TimerHandler());
  }
  ProgramTimer(state_.PitDivisor);
}

void TimerService::UnhookTimer() {
  // Only a hooked timer is put back, with the standard divisor 0.
  if (state_.TimerHooked != 1) return;
  platform_.SetVector(kTimerVector, state_.SavedTimerVector);
  ProgramTimer(0);
  state_.TimerHooked = 0;
}

void TimerService::StartOutput() {
  // A hook left without a running device is removed before the queue is reset.
  if (state_.Running == 0) UnhookTimer();
  state_.PlayingBlock = nullptr;
  state_.QueuedBlock = nullptr;
  state_.FramesLeft = 0;
  state_.UnderrunCount = 0;
  state_.IdleFlag = 1;
  state_.DmaPosition = dma_buffer_.address;
  // The buffer is filled with 80h, which is silence, so DMA devices start silent.
  if (dma_buffer_) std::memset(dma_buffer_.bytes, kSilentByte, kDmaBufferBytes);
  if (registry_.CurrentDevice != nullptr && state_.Running == 0) {
    platform_.DisableInterrupts();
    // `Running` is set and the device is started within one interrupts-off stretch, so no tick
    // sees one without the other.
    state_.Running = 1;
    registry_.CurrentDevice->Start(state_.StartRate);
    platform_.EnableInterrupts();
  }
}

void TimerService::StopOutput() {
  if (registry_.CurrentDevice == nullptr || state_.Running != 1) return;
  platform_.DisableInterrupts();
  // The device is silenced before the vector and the timer rate are put back.
  registry_.CurrentDevice->Stop();
  UnhookTimer();
  platform_.EnableInterrupts();
  state_.Running = 0;
}

uint16_t TimerService::NextBlock() {
  // A nested call returns 0 frames, which the tick treats as idle, instead of touching the queue
  // halfway through an update.
  if (state_.QueueBusy != 0) return 0;
  ++state_.QueueBusy;
  OutputDevice* const device = registry_.CurrentDevice;
  const bool is_dma = device != nullptr && device->IsDma();

  if (state_.PlayingBlock != nullptr) {
    state_.LastBlockFrames = state_.PlayingBlock->FrameCount;
    // Clearing `Full` hands the finished block back to the player; its frame count is kept for the
    // underrun test below.
    state_.PlayingBlock->Full = 0;
  }
  // The queued block moves up to play. If nothing was queued, the fresh block plays at once and
  // another is requested, so both slots refill after a stall.
  state_.PlayingBlock = state_.QueuedBlock;
  state_.QueuedBlock = state_.BlockProducer ? state_.BlockProducer() : nullptr;
  if (state_.PlayingBlock == nullptr) {
    state_.PlayingBlock = state_.QueuedBlock;
    if (state_.PlayingBlock != nullptr) {
      state_.PlayingBlock->Full = 1;
      state_.QueuedBlock = state_.BlockProducer();
    }
  }
  if (state_.QueuedBlock != nullptr) state_.QueuedBlock->Full = 1;

  if (state_.PlayingBlock == nullptr) {
    // A shortfall after a one-frame block is not counted, and DMA devices never count here.
    if (state_.LastBlockFrames != 1 && !is_dma) ++state_.UnderrunCount;
    state_.FramesLeft = 0;
    if (!is_dma) {
      // Nothing to play: the timer slows to the callback rate, which calls back on every tick.
      state_.CallbackCountdown = 1;
      state_.DeviceRate = state_.CallbackHz;
      if (device != nullptr) device->SetRate(state_.DeviceRate);
    }
  } else {
    if (state_.PlayingBlock->Rate != state_.DeviceRate) {
      state_.DeviceRate = state_.PlayingBlock->Rate;
      if (device != nullptr) device->SetRate(state_.DeviceRate);
    }
    state_.FramePtr = state_.PlayingBlock->Data;
    state_.FramesLeft = state_.PlayingBlock->FrameCount;
    if (is_dma) {
      // Trim example: 100 frames with trim 1 play 99, 7 frames play 6, and 6 or fewer frames play
      // 5.
      if (state_.DmaTrim + 5 < state_.FramesLeft) {
        state_.FramesLeft = static_cast<uint16_t>(state_.FramesLeft - state_.DmaTrim);
      } else {
        state_.FramesLeft = 5;
      }
    }
  }

  if (state_.DebugOverlay != 0) WriteOverlayNumber(kOverlayFramesColumn, state_.FramesLeft);
  --state_.QueueBusy;
  return state_.FramesLeft;
}

const SampleFrame* TimerService::TakeFrame() {
  uint16_t frames = state_.FramesLeft;
  if (frames == 0) {
    frames = NextBlock();
    if (frames == 0) {
      // Ticks with nothing to play mark the output idle.
      state_.IdleFlag = 1;
      return nullptr;
    }
  }
  state_.FramesLeft = static_cast<uint16_t>(frames - 1);
  state_.IdleFlag = 0;
  return state_.FramePtr++;
}

void TimerService::ChainOrAcknowledge() {
  const uint16_t before = state_.ChainAccumulator;
  // The sum wraps in 16 bits. With 23850 per callback it goes 23850, 47700, then 6014, which is
  // below 47700, so the old handler runs about once per 65536 clocks.
  state_.ChainAccumulator =
      static_cast<uint16_t>(state_.ChainAccumulator + state_.ClocksPerCallback);
  if (state_.ChainAccumulator < before) {
    // Another 65536 input clocks have passed: one tick of the standard timer is due.
    platform_.CallAsInterrupt(state_.SavedTimerVector);
  } else {
    // Without chaining, this handler must acknowledge the interrupt controller itself.
    platform_.PortOut(kPicCommandPort, kEndOfInterrupt);
  }
}

void TimerService::FinishTick() {
  // Ticks between callbacks only acknowledge.
  if (--state_.CallbackCountdown != 0) {
    platform_.PortOut(kPicCommandPort, kEndOfInterrupt);
    return;
  }
  state_.CallbackCountdown = state_.TicksPerCallback;
  ChainOrAcknowledge();
  // Interrupts are enabled before the callback so ticks keep playing during a long callback; this
  // is why `CallPeriodicCallback` must allow nesting.
  platform_.EnableInterrupts();
  CallPeriodicCallback();
}

void TimerService::WriteOverlayNumber(int column, uint16_t value) {
  // Text-screen cells are character then attribute, 2 bytes each, so column 20 starts at B8028h.
  uint8_t* cell = platform_.Memory(kOverlayAddress + static_cast<uint32_t>(column) * 2);
  char digits[6];
  std::memset(digits, ' ', sizeof digits);
  int position = 5;
  // Right-aligns the value in 6 cells, e.g. 312 becomes "   312"; 65535 has 5 digits, so the value
  // always fits.
  do {
    digits[position--] = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0 && position >= 0);
  for (int i = 0; i < 6; ++i) {
    cell[i * 2] = static_cast<uint8_t>(digits[i]);
    cell[i * 2 + 1] = kOverlayAttribute;
  }
}

}  // namespace output
