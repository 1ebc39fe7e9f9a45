// A key script from arbitrary bytes: parsed without fault, its message shown safely once
// escaped, and a script that parses has its steps in time order with every key and shot of a
// step inside the script's tables.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_support.h"

#include "files/printable_text.h"
#include "host/headless/key_script.h"

using fuzz_support::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in{std::string(files::WithoutByteOrderMark(text))};
  std::string error;
  const auto script = host::ParseKeyScript(in, &error);
  for (const char c : files::PrintableText(error)) {
    const auto byte = static_cast<unsigned char>(c);
    Require(byte >= 0x20 && byte != 0x7F, "a control character reaches the terminal");
  }
  if (!script) return 0;
  uint64_t last = 0;
  for (const host::ScriptStep& step : script->steps) {
    Require(step.at_clocks >= last, "steps out of time order");
    last = step.at_clocks;
    Require(uint64_t{step.first_key} + step.key_count <= script->keys.size(),
            "keys outside the table");
    Require(step.shot == host::kNoShot || step.shot < script->shot_files.size(),
            "a shot outside the table");
  }
  return 0;
}
