#include "devices/sb_dma_devices.h"

#include "devices/lpt_dac.h"

namespace devices {

namespace {

constexpr uint16_t kLowestRate = 4000;
constexpr uint16_t kNormalModeCeiling = 21800;

int Distance(uint16_t a, uint16_t b) {
  const int16_t difference = static_cast<int16_t>(static_cast<uint16_t>(a - b));
  return difference < 0 ? -int{difference} : int{difference};
}

// Of the two rates next to the time constant's, the one closer to `rate` (a tie gives the
// lower): the DSP plays `numerator` div (256 - tc).
uint16_t NearestDspRate(uint16_t rate, uint32_t clock_base, uint32_t numerator) {
  const uint8_t tc = TimeConstantFor(rate, clock_base);
  // tc stays below 249 for every 16-bit rate at either clock base, so neither divisor is 0.
  const uint16_t a = static_cast<uint16_t>(numerator / (256u - tc));
  const uint16_t b = static_cast<uint16_t>(numerator / (255u - tc));
  return Distance(b, rate) < Distance(a, rate) ? b : a;
}

template <DmaConversion Conversion>
DmaFrameBytes Convert(const output::SampleFrame& frame) {
  const DmaSides sides = SumDmaSides(frame);
  if constexpr (Conversion == DmaConversion::kMono) {
    return {MonoByte({sides.p, sides.q}), 0x80};
  } else if constexpr (Conversion == DmaConversion::kStereo) {
    const StereoBytes pair = StereoPair({sides.q, sides.p});
    return {pair.left, pair.right};
  } else if constexpr (Conversion == DmaConversion::kMildMix) {
    const StereoBytes pair = MildMixPair({sides.q, sides.p});
    return {pair.left, pair.right};
  } else {
    // The tough mix writes the P side first.
    const StereoBytes pair = ToughMixPair({sides.p, sides.q});
    return {pair.left, pair.right};
  }
}

// Writes `frames` frames into the ring from `position` on, wrapping at its end; returns the
// position after the last byte.
template <DmaConversion Conversion>
uint16_t ConvertFrames(const output::SampleFrame* frames, uint16_t count, uint8_t* ring,
                       uint16_t position) {
  for (uint16_t i = 0; i < count; ++i) {
    const DmaFrameBytes bytes = Convert<Conversion>(frames[i]);
    ring[position] = bytes.first;
    if (++position == output::kDmaBufferBytes) position = 0;
    if constexpr (Conversion != DmaConversion::kMono) {
      ring[position] = bytes.second;
      if (++position == output::kDmaBufferBytes) position = 0;
    }
  }
  return position;
}

}  // namespace

DmaSides SumDmaSides(const output::SampleFrame& frame) {
  const auto word = [&frame](int k) { return static_cast<uint16_t>(frame.Words[k]); };
  return {static_cast<int16_t>(word(0) + word(3) + word(4) + word(6)),
          static_cast<int16_t>(word(1) + word(2) + word(5) + word(7))};
}

DmaFrameBytes ConvertDmaFrame(DmaConversion conversion, const output::SampleFrame& frame) {
  switch (conversion) {
    case DmaConversion::kMono:
      return Convert<DmaConversion::kMono>(frame);
    case DmaConversion::kStereo:
      return Convert<DmaConversion::kStereo>(frame);
    case DmaConversion::kMildMix:
      return Convert<DmaConversion::kMildMix>(frame);
    case DmaConversion::kToughMix:
      break;
  }
  return Convert<DmaConversion::kToughMix>(frame);
}

SbDmaOutput::SbDmaOutput(platform::Platform& platform, output::TimerService& timer,
                         output::DeviceRegistry& registry, SbAccess& sb)
    : platform_(platform), timer_(timer), registry_(registry), sb_(sb) {}

void SbDmaOutput::ProbeCard() {
  sb_.DspInit();
  sb_.CheckSbPro();
  if (sb_.CheckSb16()) sb_.DspReadIdText();
}

bool SbDmaOutput::DetectMono() {
  ProbeCard();
  return sb_.SbDetect();
}

bool SbDmaOutput::DetectStereo() {
  ProbeCard();
  return sb_.CheckSbPro() || sb_.CheckSb16();
}

uint16_t SbDmaOutput::DmaNearestRateMono(uint16_t rate_hz) {
  uint16_t rate = rate_hz < kLowestRate ? kLowestRate : rate_hz;
  const bool normal_mode = sb_.HighSpeed == 0 || (sb_.SbStereo != 0 && sb_.Sb16 == 0);
  if (normal_mode && rate > kNormalModeCeiling) rate = kNormalModeCeiling;
  return NearestDspRate(rate, kMonoClockBase, 1000000);
}

uint16_t SbDmaOutput::DmaNearestRateStereo(uint16_t rate_hz) {
  if (sb_.Sb16 != 0) return DmaNearestRateMono(rate_hz);
  uint16_t rate = rate_hz < kLowestRate ? kLowestRate : rate_hz;
  const bool normal_mode = sb_.HighSpeed == 0 || sb_.SbStereo != 0;
  if (normal_mode && rate > kNormalModeCeiling) rate = kNormalModeCeiling;
  return NearestDspRate(rate, kProStereoClockBase, 500000);
}

void SbDmaOutput::DmaSetRate(uint16_t rate_hz) {
  timer_.SetTimerRate(timer_.state().CallbackHz);
  output::OutputDevice* device = registry_.CurrentDevice;
  const uint16_t rate = device != nullptr ? device->NearestRate(rate_hz) : rate_hz;
  const bool pro_stereo = sb_.SbStereo != 0 && sb_.Sb16 == 0;
  sb_.PendingTimeConstant =
      TimeConstantFor(rate, pro_stereo ? kProStereoClockBase : kMonoClockBase);
}

void SbDmaOutput::DmaStart(uint16_t rate_hz) {
  ProbeCard();
  if (!SavedIrqVector.IsSet()) {
    SavedIrqVector = sb_.SwapIrqVector(
        sb_.SbIrq, platform::MakeHandler<&SbDmaOutput::DspInterruptHandler>(this));
    sb_.IrqUnmask(sb_.SbIrq);
  }
  sb_.DmaProgram(static_cast<uint8_t>(sb_.SbDmaChannel), kDmaMode, timer_.DmaPage(),
                 timer_.DmaOffset(), output::kDmaBufferBytes);
  sb_.SbSetStereo(sb_.SbStereo);
  DmaSetRate(rate_hz);
  timer_.HookTimer();
  sb_.FlushTimeConstant();
  StopAck = 0;
  StopRequest = 0;
}

void SbDmaOutput::DmaFill() {
  const uint16_t frames_in_block = timer_.NextBlock();
  DmaPendingFrames = static_cast<uint16_t>(DmaPendingFrames + frames_in_block);
  if (frames_in_block < 10 || !timer_.HasDmaBuffer()) return;
  const bool stereo = sb_.SbStereo != 0;
  const int32_t want = stereo ? 2 * frames_in_block : frames_in_block;
  const uint16_t read_position =
      static_cast<uint16_t>(timer_.DmaOffset() + output::kDmaBufferBytes - 1 - sb_.DmaReadCount());
  int32_t room =
      int32_t{read_position} - int32_t{static_cast<uint16_t>(timer_.state().DmaPosition)};
  if (room < 0) room += output::kDmaBufferBytes;
  // A room of 0 is an empty ring, not a full one.
  const int32_t bytes = room > 0 && room < want ? room : want;
  ConvertIntoRing(static_cast<uint16_t>(stereo ? bytes / 2 : bytes));
}

void SbDmaOutput::ConvertIntoRing(uint16_t frames) {
  uint8_t* ring = platform_.Memory(timer_.DmaBufferAddress());
  const uint16_t start =
      static_cast<uint16_t>(timer_.state().DmaPosition - timer_.DmaBufferAddress());
  const output::SampleFrame* from = timer_.state().FramePtr;
  uint16_t end = start;
  if (sb_.SbStereo == 0) {
    end = ConvertFrames<DmaConversion::kMono>(from, frames, ring, start);
  } else if (MixMode == 0) {
    end = ConvertFrames<DmaConversion::kStereo>(from, frames, ring, start);
  } else if (MixMode == 1) {
    end = ConvertFrames<DmaConversion::kMildMix>(from, frames, ring, start);
  } else {
    end = ConvertFrames<DmaConversion::kToughMix>(from, frames, ring, start);
  }
  timer_.SetDmaPosition(timer_.DmaBufferAddress() + end);
}

void SbDmaOutput::DmaNextBlock() {
  if (DmaPendingFrames == 0) {
    timer_.CountUnderrun();
    DmaFill();
    DmaFill();
    if (DmaPendingFrames == 0) {
      timer_.SetIdle(true);
      return;
    }
  }
  timer_.SetIdle(false);
  sb_.FlushTimeConstant();
  sb_.StartDmaBlock(DmaPendingFrames, true);
  DmaPendingFrames = 0;
  // The next one or two blocks go into the ring before the card reaches them.
  DmaFill();
  DmaFill();
}

void SbDmaOutput::DspInterruptHandler() {
  sb_.AcknowledgeDsp();
  WatchdogTicks = 0;
  if (StopRequest != 0) {
    StopAck = 1;
    timer_.SetIdle(true);
  } else {
    DmaNextBlock();
  }
  sb_.SbIrqEoi();
}

void SbDmaOutput::DmaTimerHandler() {
  bool restart = false;
  if (WatchdogTicks >= kWatchdogLimitTicks) {
    // No DSP interrupt for 20 ticks: acknowledge the card and go on as if it had come.
    sb_.AcknowledgeDsp();
    restart = true;
  } else if (timer_.state().IdleFlag != 0) {
    timer_.HookTimer();
    restart = true;
  }
  if (restart) {
    if (StopRequest != 0) {
      StopAck = 1;
      timer_.SetIdle(true);
    } else {
      timer_.SetIdle(false);
      DmaNextBlock();
      WatchdogTicks = 0;
    }
  }
  if (WatchdogTicks < kWatchdogCeilingTicks) ++WatchdogTicks;
  timer_.ChainOrAcknowledge();

  platform_.EnableInterrupts();
  if (StopRequest != 0) {
    StopAck = 1;
    timer_.SetIdle(true);
    return;
  }
  timer_.CallPeriodicCallback();
  if (DmaPendingFrames == 0) {
    platform_.DisableInterrupts();
    DmaFill();
    platform_.EnableInterrupts();
  }
}

void SbDmaOutput::DmaStop() {
  if (SavedIrqVector.IsSet()) {
    StopAck = 0;
    StopRequest = 1;
    // The handlers answer on their next interrupt; the timer's comes within a tick.
    const bool enabled = platform_.InterruptsEnabled();
    platform_.EnableInterrupts();
    while (StopAck == 0 && timer_.state().IdleFlag == 0)
      platform_.Idle();
    platform_.RestoreInterrupts(enabled);
    sb_.SwapIrqVector(sb_.SbIrq, SavedIrqVector);
    SavedIrqVector = {};
  }
  sb_.IrqMask(sb_.SbIrq);
}

}  // namespace devices
