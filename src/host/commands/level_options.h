#pragma once
// --level and --gain, for every command that makes sound, and the output path they set up.
#include <CLI/CLI.hpp>
#include <string>

#include "host/sound/output_path.h"

namespace host {

struct LevelOptions {
  std::string level = "matched";
  double gain_db = 0;

  void AddTo(CLI::App& command);
  LevelMode mode() const { return LevelModeByName(level).value_or(LevelMode::kMatched); }
  LevelSetting setting() const { return {mode(), gain_db}; }
};

}  // namespace host
