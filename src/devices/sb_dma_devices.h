#pragma once
// The four DMA devices: the 8237 cycles for ever over the framework's 3500-byte DMA buffer, the
// devices convert whole blocks into it ahead of the card, and the DSP is told block by block how
// many bytes to play; its end-of-block interrupt starts the next. The timer only runs at the
// callback rate, to call the player and to watch for a lost DSP interrupt.
#include <cstdint>
#include <string_view>

#include "devices/sb_access.h"
#include "output/device_registry.h"
#include "output/output_device.h"
#include "output/timer_service.h"
#include "platform/platform.h"

namespace devices {

// The conversion groups words 6 and 7 the other way round from the tick skeleton's sides.
struct DmaSides {
  int16_t p = 0;  // words 0, 3, 4, 6
  int16_t q = 0;  // words 1, 2, 5, 7
};
DmaSides SumDmaSides(const output::SampleFrame& frame);

enum class DmaConversion { kMono, kStereo, kMildMix, kToughMix };

// One frame's bytes in buffer order (`second` unused in mono).
struct DmaFrameBytes {
  uint8_t first = 0x80;
  uint8_t second = 0x80;
  bool operator==(const DmaFrameBytes&) const = default;
};
DmaFrameBytes ConvertDmaFrame(DmaConversion conversion, const output::SampleFrame& frame);

inline constexpr uint8_t kDmaMode = 0x58;  // single transfer, auto-initialise, read, increment
inline constexpr uint8_t kWatchdogLimitTicks = 20;
inline constexpr uint8_t kWatchdogCeilingTicks = 100;

// The state and procedures the four DMA devices share.
class SbDmaOutput {
 public:
  SbDmaOutput(platform::Platform& platform, output::TimerService& timer,
              output::DeviceRegistry& registry, SbAccess& sb);
  SbDmaOutput(const SbDmaOutput&) = delete;
  SbDmaOutput& operator=(const SbDmaOutput&) = delete;

  bool DetectMono();
  bool DetectStereo();
  void DmaStart(uint16_t rate_hz);
  void DmaSetRate(uint16_t rate_hz);
  uint16_t DmaNearestRateMono(uint16_t rate_hz);
  uint16_t DmaNearestRateStereo(uint16_t rate_hz);
  void DmaStop();
  void DmaFill();
  void DmaNextBlock();
  void DspInterruptHandler();
  void DmaTimerHandler();

  platform::InterruptHandler TimerHandler() {
    return platform::MakeHandler<&SbDmaOutput::DmaTimerHandler>(this);
  }

  // Device state.
  uint16_t DmaPendingFrames = 0;
  platform::InterruptHandler SavedIrqVector;
  uint8_t MixMode = 2;
  uint8_t StopRequest = 0;
  uint8_t StopAck = 0;
  uint8_t WatchdogTicks = 0;

 private:
  // The detection steps the DMA devices share before their answers.
  void ProbeCard();
  // Converts `frames` frames from the framework's frame pointer into the ring.
  void ConvertIntoRing(uint16_t frames);

  platform::Platform& platform_;
  output::TimerService& timer_;
  output::DeviceRegistry& registry_;
  SbAccess& sb_;
};

// One DMA device's record.
class DmaSbDevice : public output::OutputDevice {
 public:
  DmaSbDevice(std::string_view name, uint16_t info_message, bool stereo, uint8_t mix_mode,
              SbDmaOutput& dma, SbAccess& sb)
      : OutputDevice(name, true, info_message),
        stereo_(stereo),
        mix_mode_(mix_mode),
        dma_(dma),
        sb_(sb) {}

  bool Detect() override { return stereo_ ? dma_.DetectStereo() : dma_.DetectMono(); }
  void Start(uint16_t rate_hz) override {
    sb_.SbStereo = stereo_ ? 1 : 0;
    if (stereo_) dma_.MixMode = mix_mode_;
    dma_.DmaStart(rate_hz);
  }
  void SetRate(uint16_t rate_hz) override { dma_.DmaSetRate(rate_hz); }
  uint16_t NearestRate(uint16_t rate_hz) override {
    return stereo_ ? dma_.DmaNearestRateStereo(rate_hz) : dma_.DmaNearestRateMono(rate_hz);
  }
  platform::InterruptHandler TimerHandler() override { return dma_.TimerHandler(); }
  void Stop() override { dma_.DmaStop(); }

 private:
  bool stereo_;
  uint8_t mix_mode_;
  SbDmaOutput& dma_;
  SbAccess& sb_;
};

}  // namespace devices
