#include "support/run_command.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "support/test_support.h"

namespace testing_support {

std::string HarpsbellsBinary() {
  return EnvironmentOr("HB_BINARY", HB_DEFAULT_BINARY);
}

CommandResult RunHarpsbells(const std::string& arguments) {
  return RunHarpsbellsAfter("", arguments);
}

CommandResult RunHarpsbellsAfter(const std::string& shell_prefix, const std::string& arguments) {
  return RunCommand(shell_prefix + " '" + HarpsbellsBinary() + "' " + arguments);
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

CommandResult RunShell(const std::string& command) {
  return RunCommand(command + " 2>&1");
}

}  // namespace testing_support
