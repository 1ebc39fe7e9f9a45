#pragma once
// The "DAC-SB" devices play the printer-port DAC and the Sound Blaster as one stereo pair; their
// user cables the DAC to the left speaker and the card to the right. The host cables the
// emulated PC the same way whenever such a device is selected, and both to both sides otherwise.
#include <optional>
#include <string_view>

#include "machine/machine.h"
#include "output/device_registry.h"
#include "wiring/hook.h"

namespace host {

inline bool IsDacSbPair(std::string_view device_name) {
  return device_name.ends_with("DAC-SB");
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
    const bool pair = IsDacSbPair(device.Name());
    if (paired_ == pair) return;
    paired_ = pair;
    pc_.SetDacPairCabling(pair);
  }

  machine::Machine& pc_;
  std::optional<bool> paired_;
  wiring::Subscription selected_;
};

}  // namespace host
