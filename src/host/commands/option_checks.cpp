#include "host/commands/option_checks.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace host {

namespace {
// Every message of ours starts so; CLI11's own do not.
constexpr const char* kOurMessageStart = "must ";

// The text as a finite number, or nothing ("nan", "inf" and "1e999" are refused).
std::optional<double> FiniteNumber(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "12", "2.5", "-30": the shortest form of a limit.
std::string Shortest(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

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
        const std::optional<double> value = FiniteNumber(text);
        if (!value || !(*value > 0)) return std::string(kOurMessageStart) + "be a number above 0";
        return {};
      },
      "");
}

CLI::Validator OneOf(const std::vector<std::string>& choices) {
  std::string list;
  std::string set;
  for (const std::string& choice : choices) {
    list += (list.empty() ? "" : ", ") + choice;
    set += (set.empty() ? "" : ",") + choice;
  }
  const std::string message = std::string(kOurMessageStart) + "be one of " + list;
  return CLI::Validator(
      [choices, message](std::string& text) -> std::string {
        for (const std::string& choice : choices) {
          if (text.size() == choice.size() &&
              std::equal(text.begin(), text.end(), choice.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
              })) {
            text = choice;
            return {};
          }
        }
        return message;
      },
      "{" + set + "}");
}

CLI::Validator NotEmpty() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return text.empty() ? std::string(kOurMessageStart) + "not be empty" : std::string();
      },
      "");
}

CLI::Validator NumberBetween(double low, double high, const std::string& unit) {
  const std::string message = std::string(kOurMessageStart) + "be a number from " + Shortest(low) +
                              " to " + Shortest(high) + unit;
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        const std::optional<double> value = FiniteNumber(text);
        return value && *value >= low && *value <= high ? std::string() : message;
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

std::string UnexpectedArgumentText(const CLI::App& app) {
  const std::vector<std::string> left = app.remaining(true);
  if (left.empty()) return "";
  const std::string& first = left.front();
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  if (chosen.empty() && first.rfind('-', 0) != 0) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
      names += (names.empty() ? "" : ", ") + command->get_name();
    return "\"" + first + "\" is not a command; the commands are " + names +
           ", or none for the disk itself (see harpsbells --help)";
  }
  const std::string help =
      chosen.empty() ? "harpsbells --help" : "harpsbells " + chosen.front()->get_name() + " --help";
  const std::string where = chosen.empty() ? "" : " of \"" + chosen.front()->get_name() + "\"";
  if (first.rfind('-', 0) == 0)
    return "unknown option \"" + first + "\"" + where + " (see " + help + ")";
  return "unexpected argument \"" + first + "\"" + where + " (see " + help + ")";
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
