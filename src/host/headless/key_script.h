#pragma once
// The key script of a headless run. Each line is "SECONDS KEY..." (keys by name, typed at that
// emulated time) or "SECONDS shot NAME" (a PNG of the picture then); blank lines and lines
// starting with '#' are skipped. Times are decimal seconds and never go backwards.
#include <cstdint>
#include <istream>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace host {

// A key script file larger than this is refused unread: a run of hours takes a few hundred
// lines, and the steps of a script within it stay a few megabytes.
inline constexpr uint64_t kLargestKeyScriptBytes = 1 << 20;

inline constexpr uint32_t kNoShot = std::numeric_limits<uint32_t>::max();

// One line of a script, kept small since a script may have many lines: its keys are a range of
// the script's one list of keys, its shot an entry of the script's list of shot files.
struct ScriptStep {
  uint64_t at_clocks = 0;
  uint32_t first_key = 0;
  uint32_t key_count = 0;
  uint32_t shot = kNoShot;
};

struct KeyScript {
  std::vector<ScriptStep> steps;
  std::vector<machine::Key> keys;
  std::vector<std::string> shot_files;  // "NAME.png"

  bool empty() const { return steps.empty(); }
  std::span<const machine::Key> KeysOf(const ScriptStep& step) const {
    return std::span<const machine::Key>(keys).subspan(step.first_key, step.key_count);
  }
  // The step's shot file, or null for a line of keys.
  const std::string* ShotOf(const ScriptStep& step) const {
    return step.shot == kNoShot ? nullptr : &shot_files[step.shot];
  }
};

// Decimal seconds ("12", "0.25", at most six decimals) as timer input clocks.
std::optional<uint64_t> SecondsToClocks(std::string_view text);

// The steps of a script; on a bad line, nothing, with `error` naming the line and the fault
// (quoting at most 40 characters of a bad word).
std::optional<KeyScript> ParseKeyScript(std::istream& in, std::string* error);

}  // namespace host
