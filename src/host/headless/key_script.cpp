#include "host/headless/key_script.h"

#include <sstream>

#include "host/console/bios_keys.h"
#include "machine/constants.h"

namespace host {

namespace {

constexpr size_t kMaxSecondsDigits = 7;
constexpr size_t kMaxDecimals = 6;
constexpr uint64_t kMicrosPerSecond = 1000000;

bool IsDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Shot names stay inside the shot directory: letters, digits, '-', '_' and inner dots.
bool IsShotName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// A bad token as the message quotes it: at most 40 characters, so a runaway line stays short.
std::string Quoted(const std::string& token) {
  constexpr size_t kShown = 40;
  if (token.size() <= kShown) return "\"" + token + "\"";
  return "\"" + token.substr(0, kShown) + "...\"";
}

std::string ShotFile(const std::string& name) {
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0) return name;
  return name + ".png";
}

}  // namespace

std::optional<uint64_t> SecondsToClocks(std::string_view text) {
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() || whole.size() > kMaxSecondsDigits || !IsDigits(whole)) return std::nullopt;
  if (dot != std::string_view::npos && (fraction.empty() || fraction.size() > kMaxDecimals))
    return std::nullopt;
  if (!IsDigits(fraction)) return std::nullopt;
  uint64_t micros = std::stoull(std::string(whole)) * kMicrosPerSecond;
  uint64_t scale = kMicrosPerSecond / 10;
  for (char c : fraction) {
    micros += static_cast<uint64_t>(c - '0') * scale;
    scale /= 10;
  }
  return micros * machine::kPitClockHz / kMicrosPerSecond;
}

std::optional<KeyScript> ParseKeyScript(std::istream& in, std::string* error) {
  KeyScript script;
  std::string line;
  int line_number = 0;
  uint64_t last_clocks = 0;
  auto refuse = [&](const std::string& reason) {
    *error = "line " + std::to_string(line_number) + ": " + reason;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++line_number;
    std::istringstream words(line);
    std::string seconds;
    if (!(words >> seconds) || seconds.front() == '#') continue;
    ScriptStep step;
    const auto clocks = SecondsToClocks(seconds);
    if (!clocks) return refuse(Quoted(seconds) + " is not a time in seconds");
    if (*clocks < last_clocks) return refuse("the time goes backwards");
    step.at_clocks = last_clocks = *clocks;
    step.first_key = static_cast<uint32_t>(script.keys.size());
    std::string word;
    while (words >> word) {
      if (word == "shot") {
        std::string name;
        if (!(words >> name) || !IsShotName(name))
          return refuse("\"shot\" needs a file name of letters, digits, '-', '_' and '.'");
        if (words >> word) return refuse("\"shot\" takes one name");
        if (step.key_count != 0) return refuse("a line has keys or a shot, not both");
        step.shot = static_cast<uint32_t>(script.shot_files.size());
        script.shot_files.push_back(ShotFile(name));
        break;
      }
      const auto key = KeyByName(word);
      if (!key)
        return refuse(Quoted(word) +
                      " is not a key (Enter, Esc, Up, Down, Left, Right, a letter or a digit)");
      script.keys.push_back(*key);
      ++step.key_count;
    }
    if (step.key_count == 0 && step.shot == kNoShot) return refuse("no keys after the time");
    script.steps.push_back(step);
  }
  script.steps.shrink_to_fit();
  script.keys.shrink_to_fit();
  return script;
}

}  // namespace host
