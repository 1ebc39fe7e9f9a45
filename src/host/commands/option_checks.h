#pragma once
// Checks of option values whose messages read as a person would write them. The command line
// prints them after the option's name: "--rate must be between 1000 and 44000 Hz".
#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// A whole number from `low` to `high`; `unit` follows the numbers in the message (" Hz").
CLI::Validator WholeNumberBetween(uint64_t low, uint64_t high, const std::string& unit);
// A number above zero (the length of a recording); infinity and NaN are no numbers here.
CLI::Validator GreaterThanZero();
// One of `choices`, in any case; --help shows them as "a|b|c".
CLI::Validator OneOf(const std::vector<std::string>& choices);
// A path that names something: an empty one is a mistake of the command line.
CLI::Validator NotEmpty();
// A finite number from `low` to `high`; `unit` follows the numbers in the message (" dB").
CLI::Validator NumberBetween(double low, double high, const std::string& unit);

// The disk's own options given before a command's name would be ignored by the command: the
// message that says so, or an empty text when there are none.
std::string DiskOptionBeforeCommand(const CLI::App& app);

// Arguments the command line took for no command or option (a misspelt command, an unknown
// option, a stray word): a message naming the first and pointing to what there is, or an empty
// text when every argument was taken. Said before any other problem of the same command line.
std::string UnexpectedArgumentText(const CLI::App& app);

// CLI11 reports a failed check as "NAME: MESSAGE"; ours read as one sentence without the colon.
std::string ParseErrorText(const CLI::ParseError& error);

}  // namespace host
