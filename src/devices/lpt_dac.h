#pragma once
// The parallel-port DAC devices: every timer tick writes the frame as unsigned 8-bit samples
// to the printer port's data register, mono or as a left and right pair in one of three mixes.
#include <cstdint>

#include "devices/timer_device.h"
#include "output/device_registry.h"
#include "platform/platform.h"

namespace devices {

// Fixed ports of the program's data; nothing looks for printer ports.
inline constexpr uint16_t LptMonoPort = 0x378;
inline constexpr uint16_t LptLeftPort = 0x378;
inline constexpr uint16_t LptRightPort = 0x278;

enum class LptMix { kMono, kStereo, kMildMix, kToughMix };

struct StereoBytes {
  uint8_t left = 0x80;
  uint8_t right = 0x80;
  bool operator==(const StereoBytes&) const = default;
};

// The output steps, from the frame's two side sums.
uint8_t MonoByte(output::SideSums sums);
StereoBytes StereoPair(output::SideSums sums);
StereoBytes MildMixPair(output::SideSums sums);
StereoBytes ToughMixPair(output::SideSums sums);

template <LptMix Mix>
class LptDacDevice : public TimerDevice {
 public:
  LptDacDevice(std::string_view name, uint16_t info_message, platform::Platform& platform,
               output::TimerService& timer)
      : TimerDevice(name, false, info_message, timer), platform_(platform) {}

  platform::InterruptHandler TimerHandler() override {
    return platform::MakeHandler<&LptDacDevice::Tick>(this);
  }

 private:
  void Tick() {
    timer_.RunTick([this](output::SideSums sums) {
      if constexpr (Mix == LptMix::kMono) {
        platform_.PortOut(LptMonoPort, MonoByte(sums));
      } else {
        StereoBytes pair;
        if constexpr (Mix == LptMix::kStereo) pair = StereoPair(sums);
        if constexpr (Mix == LptMix::kMildMix) pair = MildMixPair(sums);
        if constexpr (Mix == LptMix::kToughMix) pair = ToughMixPair(sums);
        platform_.PortOut(LptLeftPort, pair.left);
        platform_.PortOut(LptRightPort, pair.right);
      }
    });
  }

  platform::Platform& platform_;
};

// The parallel-port module's four records.
class LptDacDevices {
 public:
  LptDacDevices(platform::Platform& platform, output::TimerService& timer);
  void Register(output::DeviceRegistry& registry);

  LptDacDevice<LptMix::kMono> mono;
  LptDacDevice<LptMix::kStereo> stereo;
  LptDacDevice<LptMix::kMildMix> mild_mix;
  LptDacDevice<LptMix::kToughMix> tough_mix;
};

}  // namespace devices
