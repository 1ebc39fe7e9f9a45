#pragma once
// The fourteen devices as people type them: the configuration name ("DAC-Mono") or the setup
// dialog's label ("DAC in LPT1"), in any case, blanks and hyphens not counting ("dac mono",
// "dacinlpt1"), or an unambiguous beginning of either.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct DeviceNameLookup {
  std::optional<std::string> name;      // the configuration name, when exactly one device fits
  std::vector<std::string> candidates;  // every device that fits, when more than one does
};

DeviceNameLookup LookUpDevice(std::string_view typed);
// The same, or nothing with a one-line `error` naming the candidates or the devices.
std::optional<std::string> ResolveDeviceName(std::string_view typed, std::string* error);

// The setup dialog's label of a device by its configuration name ("DAC in LPT1"), or the name
// itself for one the dialog does not list.
std::string DeviceLabel(std::string_view name);
// One line per device: configuration name, then the dialog's label.
std::string DeviceTable();
// The dialog's mixing rates, "8000, 10000, ... 20000 Hz".
std::string RateList();
// The index of `rate_hz` among the dialog's rates, or nothing when the dialog does not offer it.
std::optional<int> RateChoiceOf(uint32_t rate_hz);

}  // namespace host
