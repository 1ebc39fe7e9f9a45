#pragma once
#include <string>

namespace testing_support {

struct CommandResult {
  int exit_status = -1;
  std::string output;  // standard output
};

// The built harpsbells: env HB_BINARY, else the build's own.
std::string HarpsbellsBinary();
// Runs the built harpsbells (env HB_BINARY) with the given argument string through the shell,
// standard error discarded unless redirected in `arguments`.
CommandResult RunHarpsbells(const std::string& arguments);
// The same after a shell prefix (such as "ulimit -f 100;") that sets up the command's
// environment.
CommandResult RunHarpsbellsAfter(const std::string& shell_prefix, const std::string& arguments);
// Any shell command line: its standard output and exit status.
CommandResult RunCommand(const std::string& command);
// The same with standard error joined to standard output.
CommandResult RunShell(const std::string& command);

}  // namespace testing_support
