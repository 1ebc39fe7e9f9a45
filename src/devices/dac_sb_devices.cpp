#include "devices/dac_sb_devices.h"

namespace devices {

DacSbDevices::DacSbDevices(platform::Platform& platform, SbAccess& sb, output::TimerService& timer)
    : plain("DAC-SB", 0x210, platform, sb, timer),
      mild_mix("Mix-DAC-SB", 0x211, platform, sb, timer),
      tough_mix("Mix2-DAC-SB", 0x212, platform, sb, timer) {}

void DacSbDevices::Register(output::DeviceRegistry& registry) {
  registry.RegisterDevice(tough_mix);
  registry.RegisterDevice(mild_mix);
  registry.RegisterDevice(plain);
}

}  // namespace devices
