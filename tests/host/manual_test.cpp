// The manual is written from the command line's own tables: every option of every command is in
// its section, and each command's --help shows only the sections that apply to it.
#include "host/manual/manual_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/commands/command_line.h"
#include "support/run_command.h"

namespace {

// An option's name as the page writes it: "\-\-device".
std::string InRoff(const std::string& name) {
  std::string out;
  for (char c : name)
    out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// The part of the page from `start` to the next heading of the same or a higher level.
std::string PartOf(const std::string& page, const std::string& start) {
  const size_t from = page.find(start);
  if (from == std::string::npos) return "";
  const size_t next_sub = page.find("\n.SS ", from + 1);
  const size_t next_section = page.find("\n.SH ", from + 1);
  return page.substr(from, std::min(next_sub, next_section) - from);
}

TEST(Manual, EveryOptionOfEveryCommandIsInItsSection) {
  CLI::App app;
  host::CommandAction action;
  host::BuildCommandLine(app, action, "test");
  const std::string page = host::ManualPage(app, "test");
  std::vector<std::pair<const CLI::App*, std::string>> sections = {{&app, ".SH OPTIONS"}};
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
    sections.push_back({command, ".SS " + command->get_name()});
  ASSERT_GE(sections.size(), 7u);  // the disk and its six commands
  for (const auto& [command, heading] : sections) {
    const std::string part = PartOf(page, heading + "\n");
    ASSERT_FALSE(part.empty()) << heading;
    for (const CLI::Option* option : command->get_options()) {
      std::string names = option->get_name(true, true);
      for (size_t at = 0; at <= names.size();) {
        const size_t comma = std::min(names.find(',', at), names.size());
        const std::string name = names.substr(at, comma - at);
        EXPECT_NE(part.find("\\fB" + InRoff(name)), std::string::npos)
            << heading << " lacks " << name;
        at = comma + 1;
      }
    }
  }
  for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH EXAMPLES",
                              ".SH FILES", ".SH ENVIRONMENT", ".SH EXIT STATUS", ".SH SEE ALSO",
                              ".SH DEVICES", ".SH MIXING RATES", ".SH KEYS IN THE WINDOW"})
    EXPECT_NE(page.find(std::string(section) + "\n"), std::string::npos) << section;
  for (const char* status : {"128+N", "130", "141", "143", "129"})
    EXPECT_NE(PartOf(page, ".SH EXIT STATUS").find(status), std::string::npos) << status;
  for (const char* variable : {"XDG_CONFIG_HOME", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "TMPDIR"})
    EXPECT_NE(PartOf(page, ".SH ENVIRONMENT").find(variable), std::string::npos) << variable;
}

TEST(Manual, EachCommandsHelpShowsOnlyWhatAppliesToIt) {
  struct Case {
    const char* command;
    bool devices;  // the device table and the rates
    bool keys;     // the window's keys
  };
  const Case cases[] = {
      {"", false, true},        {"render", true, false}, {"play", true, false},
      {"info", false, false},   {"stems", false, false}, {"pack", false, false},
      {"unpack", false, false},
  };
  for (const Case& c : cases) {
    const auto help = testing_support::RunHarpsbells(std::string(c.command) + " --help");
    EXPECT_EQ(help.exit_status, 0) << c.command;
    EXPECT_EQ(help.output.find("DEVICES") != std::string::npos, c.devices) << c.command;
    EXPECT_EQ(help.output.find("MIXING RATES") != std::string::npos, c.devices) << c.command;
    EXPECT_EQ(help.output.find("KEYS IN THE WINDOW") != std::string::npos, c.keys) << c.command;
    EXPECT_NE(help.output.find("EXIT STATUS"), std::string::npos) << c.command;
    // Value ranges in words, not the option library's notation.
    EXPECT_EQ(help.output.find(" in ["), std::string::npos) << c.command << help.output;
  }
}

}  // namespace
