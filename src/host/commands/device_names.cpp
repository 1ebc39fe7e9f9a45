#include "host/commands/device_names.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "front/setup_dialog.h"

namespace host {

namespace {

// One blank between words, none around: the dialog's label without the blanks that centre it.
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// What a typed name is matched on: lower case, blanks and hyphens not counting ("dac mono",
// "dacinlpt1").
std::string Normalised(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '-') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string NameList() {
  std::string list;
  for (const front::DeviceChoice& choice : front::DeviceChoices) {
    if (!list.empty()) list += ", ";
    list += choice.Device;
  }
  return list;
}

// The dialog's label in the program's words: blanks collapsed, and the device's name spelled as
// the device spells it (the dialog writes "Adlib FM Sound Card" for "AdLib").
std::string Label(const front::DeviceChoice& choice) {
  std::string label = CollapseBlanks(choice.Description);
  const std::string_view name = choice.Device;
  for (size_t at = 0; at + name.size() <= label.size(); ++at) {
    if (std::equal(name.begin(), name.end(), label.begin() + static_cast<std::ptrdiff_t>(at),
                   [](char a, char b) {
                     return std::tolower(static_cast<unsigned char>(a)) ==
                            std::tolower(static_cast<unsigned char>(b));
                   })) {
      label.replace(at, name.size(), name);
      break;
    }
  }
  return label;
}

}  // namespace

std::string DeviceLabel(std::string_view name) {
  for (const front::DeviceChoice& choice : front::DeviceChoices) {
    if (choice.Device == name) return Label(choice);
  }
  return std::string(name);
}

DeviceNameLookup LookUpDevice(std::string_view typed) {
  const std::string wanted = Normalised(typed);
  DeviceNameLookup lookup;
  if (wanted.empty()) return lookup;
  std::vector<std::string> prefixed;
  for (const front::DeviceChoice& choice : front::DeviceChoices) {
    const std::string name = Normalised(choice.Device);
    const std::string label = Normalised(choice.Description);
    // A whole name or label wins over the longer ones it begins.
    if (wanted == name || wanted == label) {
      lookup.name = std::string(choice.Device);
      return lookup;
    }
    if (name.starts_with(wanted) || label.starts_with(wanted)) prefixed.emplace_back(choice.Device);
  }
  if (prefixed.size() == 1) {
    lookup.name = prefixed.front();
  } else if (prefixed.size() > 1) {
    lookup.candidates = std::move(prefixed);
  }
  return lookup;
}

std::optional<std::string> ResolveDeviceName(std::string_view typed, std::string* error) {
  DeviceNameLookup lookup = LookUpDevice(typed);
  if (lookup.name) return lookup.name;
  if (lookup.candidates.empty()) {
    *error = "no device is called \"" + std::string(typed) + "\" (devices: " + NameList() + ")";
    return std::nullopt;
  }
  std::string list;
  for (const std::string& candidate : lookup.candidates) {
    if (!list.empty()) list += ", ";
    list += candidate;
  }
  *error = "\"" + std::string(typed) + "\" could be any of " + list + "; type more of the name";
  return std::nullopt;
}

std::string DeviceTable() {
  std::string table;
  for (const front::DeviceChoice& choice : front::DeviceChoices) {
    std::string name(choice.Device);
    name.resize(20, ' ');
    table += "  " + name + Label(choice) + "\n";
  }
  return table;
}

std::string RateList() {
  std::string list;
  for (size_t i = 0; i < front::RateChoices.size(); ++i) {
    if (!list.empty()) list += ", ";
    list += std::to_string(front::RateOfChoice(static_cast<int>(i)));
  }
  return list + " Hz";
}

std::optional<int> RateChoiceOf(uint32_t rate_hz) {
  for (size_t i = 0; i < front::RateChoices.size(); ++i) {
    if (front::RateOfChoice(static_cast<int>(i)) == rate_hz) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace host
