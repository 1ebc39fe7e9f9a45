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
  CommandResult result;
  const std::string binary = HarpsbellsBinary();
  const std::string command = shell_prefix + " '" + binary + "' " + arguments;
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

}  // namespace testing_support
