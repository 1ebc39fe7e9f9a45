#include "host/commands/option_checks.h"

#include <cerrno>
#include <cstdlib>

namespace host {

namespace {
// Every message of ours starts so; CLI11's own do not.
constexpr const char* kOurMessageStart = "must ";
}  // namespace

CLI::Validator WholeNumberBetween(uint64_t low, uint64_t high, const std::string& unit) {
  const std::string message = std::string(kOurMessageStart) + "be a whole number from " +
                              std::to_string(low) + " to " + std::to_string(high) + unit;
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
          return message;
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
        if (errno == ERANGE || value < low || value > high) return message;
        return {};
      },
      "");
}

CLI::Validator GreaterThanZero() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0') return std::string(kOurMessageStart) + "be a number";
        if (!(value > 0)) return std::string(kOurMessageStart) + "be greater than 0";
        return {};
      },
      "");
}

std::string ParseErrorText(const CLI::ParseError& error) {
  std::string text = error.what();
  const std::string separator = std::string(": ") + kOurMessageStart;
  const size_t at = text.find(separator);
  if (at != std::string::npos) text.replace(at, 2, " ");
  return text;
}

std::string DiskOptionBeforeCommand(const CLI::App& app) {
  const std::vector<CLI::App*> commands = app.get_subcommands();
  if (commands.empty()) return "";
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() == 0) continue;
    return option->get_name() + " before \"" + commands.front()->get_name() +
           "\" is an option of the disk, not of the command; give the command's options after "
           "its name";
  }
  return "";
}

}  // namespace host
