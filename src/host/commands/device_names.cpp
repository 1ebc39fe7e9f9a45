#include "host/commands/device_names.h"

#include <cctype>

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
    list += choice.Name;
  }
  return list;
}

}  // namespace

std::string DeviceLabel(std::string_view name) {
  for (const front::DeviceChoice& choice : front::DeviceChoices) {
    if (choice.Name == name) return CollapseBlanks(choice.Description);
  }
  return std::string(name);
}

DeviceNameLookup LookUpDevice(std::string_view typed) {
  const std::string wanted = Normalised(typed);
  DeviceNameLookup lookup;
  if (wanted.empty()) return lookup;
  std::vector<std::string> prefixed;
  for (const front::DeviceChoice& choice : front::DeviceChoices) {
    const std::string name = Normalised(choice.Name);
    const std::string label = Normalised(choice.Description);
    // A whole name or label wins over the longer ones it begins.
    if (wanted == name || wanted == label) {
      lookup.name = std::string(choice.Name);
      return lookup;
    }
    if (name.starts_with(wanted) || label.starts_with(wanted)) prefixed.emplace_back(choice.Name);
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
    std::string name(choice.Name);
    name.resize(20, ' ');
    table += "  " + name + CollapseBlanks(choice.Description) + "\n";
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

}  // namespace host
