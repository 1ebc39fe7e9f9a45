#pragma once
// The "DAC-SB" devices play the printer-port DAC and the Sound Blaster as one stereo pair; their
// user cables the DAC to the left speaker and the card to the right. The host cables the
// emulated PC the same way whenever such a device is chosen, and both to both sides otherwise.
#include <string_view>

#include "machine/machine.h"

namespace host {

inline bool IsDacSbPair(std::string_view device_name) {
  return device_name.ends_with("DAC-SB");
}

inline void CableForDevice(machine::Machine& pc, std::string_view device_name) {
  pc.SetDacPairCabling(IsDacSbPair(device_name));
}

}  // namespace host
