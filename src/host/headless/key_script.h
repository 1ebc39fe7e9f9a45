#pragma once
// The key script of a headless run. Each line is "SECONDS KEY..." (keys by name, typed at that
// emulated time) or "SECONDS shot NAME" (a PNG of the picture then); blank lines and lines
// starting with '#' are skipped. Times are decimal seconds and never go backwards.
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace host {

// A key script file larger than this is refused unread: a run of hours takes a few hundred
// lines, and the steps of a script within it stay a few megabytes.
inline constexpr uint64_t kLargestKeyScriptBytes = 1 << 20;

struct ScriptStep {
  uint64_t at_clocks = 0;
  std::vector<machine::Key> keys;
  std::string shot_file;  // "NAME.png", empty for a line of keys
};

// Decimal seconds ("12", "0.25", at most six decimals) as timer input clocks.
std::optional<uint64_t> SecondsToClocks(std::string_view text);

// The steps of a script; on a bad line, nothing, with `error` naming the line and the fault
// (quoting at most 40 characters of a bad word).
std::optional<std::vector<ScriptStep>> ParseKeyScript(std::istream& in, std::string* error);

}  // namespace host
