#pragma once
// How --help and the manual show an option's value: in words ("DB", "FILE", "auto|off", "N")
// rather than the option library's notation ("FLOAT:FLOAT in [-30 - 12]", "TEXT:{s16,f32}"),
// with its default and what it goes with.
#include <CLI/CLI.hpp>
#include <string>

namespace host {

// The value's name: the option's own type name, a list of its choices, or FILE and DIR for
// paths that must exist.
std::string ValueName(const CLI::Option& option);

// "(default: 10000)", "(required)", "(with --headless)", "(not with --seconds)", joined; empty
// when none applies.
std::string OptionNotes(const CLI::Option& option);

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(36); }
  std::string make_option_opts(const CLI::Option* option) const override;
};

}  // namespace host
