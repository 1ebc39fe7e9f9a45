#pragma once
// Checks of option values whose messages read as a person would write them. The command line
// prints them after the option's name: "--rate must be between 1000 and 44000 Hz".
#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace host {

// A whole number from `low` to `high`; `unit` follows the numbers in the message (" Hz").
CLI::Validator WholeNumberBetween(uint64_t low, uint64_t high, const std::string& unit);
// A number above zero (the length of a recording).
CLI::Validator GreaterThanZero();

// The disk's own options given before a command's name would be ignored by the command: the
// message that says so, or an empty text when there are none.
std::string DiskOptionBeforeCommand(const CLI::App& app);

// CLI11 reports a failed check as "NAME: MESSAGE"; ours read as one sentence without the colon.
std::string ParseErrorText(const CLI::ParseError& error);

}  // namespace host
