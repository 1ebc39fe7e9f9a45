#pragma once
// Devices that play two DACs as one stereo pair are heard as their users cabled them: the
// "DAC-SB" devices with the printer-port DAC on the left speaker and the card on the right, the
// parallel-port stereo devices with the DAC on LPT1 on the left and the one on LPT2 on the
// right. The host cables the emulated PC the same way whenever such a device is chosen, and
// every output to both sides otherwise.
#include <optional>
#include <string_view>

#include "machine/machine.h"
#include "output/device_registry.h"
#include "wiring/hook.h"

namespace host {

inline bool IsDacSbPair(std::string_view device_name) {
  return device_name.ends_with("DAC-SB");
}

inline bool IsPrinterDacPair(std::string_view device_name) {
  return device_name.ends_with("DAC-Stereo");
}

inline machine::SpeakerCabling CablingFor(std::string_view device_name) {
  if (IsDacSbPair(device_name)) return machine::SpeakerCabling::kPrinterDacLeftCardRight;
  if (IsPrinterDacPair(device_name)) return machine::SpeakerCabling::kPrinterDacsLeftAndRight;
  return machine::SpeakerCabling::kEachOutputOnBothSides;
}

// Follows the registry's selections for as long as it lives.
class DacPairCabling {
 public:
  DacPairCabling(machine::Machine& pc, output::DeviceRegistry& registry)
      : pc_(pc),
        selected_(registry.device_selected.Subscribe(
            [this](const output::OutputDevice& device) { Follow(device); })) {}

 private:
  // Cabling again only on a change keeps the sound's flushes where a change happens.
  void Follow(const output::OutputDevice& device) {
    const machine::SpeakerCabling cabling = CablingFor(device.Name());
    if (cabling_ == cabling) return;
    cabling_ = cabling;
    pc_.SetSpeakerCabling(cabling);
  }

  machine::Machine& pc_;
  std::optional<machine::SpeakerCabling> cabling_;
  wiring::Subscription selected_;
};

}  // namespace host
