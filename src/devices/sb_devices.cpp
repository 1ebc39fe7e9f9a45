#include "devices/sb_devices.h"

namespace devices {

SbDevices::SbDevices(platform::Platform& platform, output::TimerService& timer,
                     output::DeviceRegistry& registry, SbAccess& sb)
    : dma(platform, timer, registry, sb),
      mono(sb, timer),
      dma_mono("DMA-SB-Mono", 0x221, false, 0, dma, sb),
      dma_stereo("DMA-SB-Stereo", 0x222, true, 0, dma, sb),
      mild_mix("Mix-DMA-SB-Stereo", 0x223, true, 1, dma, sb),
      tough_mix("Mix2-DMA-SB-Stereo", 0x224, true, 2, dma, sb) {}

void SbDevices::Register(output::DeviceRegistry& registry) {
  registry.RegisterDevice(tough_mix);
  registry.RegisterDevice(mild_mix);
  registry.RegisterDevice(dma_stereo);
  registry.RegisterDevice(dma_mono);
  registry.RegisterDevice(mono);
}

}  // namespace devices
