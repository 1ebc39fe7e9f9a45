#pragma once
// "DAC-SB", "Mix-DAC-SB" and "Mix2-DAC-SB": a stereo pair of two mono outputs, the left side on
// the parallel port's DAC and the right on the Sound Blaster's direct output, one frame per
// timer tick, in the same three mixes as the parallel-port stereo devices.
#include <cstdint>
#include <string_view>

#include "devices/lpt_dac.h"
#include "devices/sb_timer_device.h"
#include "output/device_registry.h"
#include "platform/platform.h"

namespace devices {

template <LptMix Mix>
class DacSbDevice : public SbTimerDevice {
 public:
  DacSbDevice(std::string_view name, uint16_t info_message, platform::Platform& platform,
              SbAccess& sb, output::TimerService& timer)
      : SbTimerDevice(name, info_message, sb, timer), platform_(platform) {}

  platform::InterruptHandler TimerHandler() override {
    return platform::MakeHandler<&DacSbDevice::Tick>(this);
  }

 private:
  void Tick() {
    timer_.RunTick([this](output::SideSums sums) {
      sb_.DspDirectCommand();
      StereoBytes pair;
      if constexpr (Mix == LptMix::kStereo) pair = StereoPair(sums);
      if constexpr (Mix == LptMix::kMildMix) pair = MildMixPair(sums);
      if constexpr (Mix == LptMix::kToughMix) pair = ToughMixPair(sums);
      platform_.PortOut(LptLeftPort, pair.left);
      sb_.DspDirectSample(pair.right);
    });
  }

  platform::Platform& platform_;
};

// The module's three records.
class DacSbDevices {
 public:
  DacSbDevices(platform::Platform& platform, SbAccess& sb, output::TimerService& timer);
  void Register(output::DeviceRegistry& registry);

  DacSbDevice<LptMix::kStereo> plain;
  DacSbDevice<LptMix::kMildMix> mild_mix;
  DacSbDevice<LptMix::kToughMix> tough_mix;
};

}  // namespace devices
