#pragma once
// The Sound Blaster module's five records: "SBlaster-Mono", which hands the DSP one sample per
// timer tick through its direct-output command, and the four DMA devices.
#include <cstdint>

#include "devices/sb_access.h"
#include "devices/sb_dma_devices.h"
#include "devices/sb_timer_device.h"
#include "output/device_registry.h"
#include "output/timer_service.h"
#include "platform/platform.h"

namespace devices {

class SbMonoDevice : public SbTimerDevice {
 public:
  SbMonoDevice(SbAccess& sb, output::TimerService& timer)
      : SbTimerDevice("SBlaster-Mono", 0x220, sb, timer) {}

  platform::InterruptHandler TimerHandler() override {
    return platform::MakeHandler<&SbMonoDevice::SbMonoHandler>(this);
  }

 private:
  void SbMonoHandler() {
    timer_.RunTick([this](output::SideSums sums) {
      sb_.DspDirectCommand();
      sb_.DspDirectSample(output::UnsignedSample(output::SaturatingAdd(sums.left, sums.right)));
    });
  }
};

class SbDevices {
 public:
  SbDevices(platform::Platform& platform, output::TimerService& timer,
            output::DeviceRegistry& registry, SbAccess& sb);
  void Register(output::DeviceRegistry& registry);

  SbDmaOutput dma;
  SbMonoDevice mono;
  DmaSbDevice dma_mono;
  DmaSbDevice dma_stereo;
  DmaSbDevice mild_mix;
  DmaSbDevice tough_mix;
};

}  // namespace devices
