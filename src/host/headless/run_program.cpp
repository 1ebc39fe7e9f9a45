#include "host/headless/run_program.h"

#include <iostream>
#include <string>

#include "front/program.h"
#include "platform/platform.h"

namespace host {

int RunDisk(const machine::MachineSettings& settings, bool echo_text) {
  machine::Machine pc(settings);
  if (echo_text) {
    pc.console().echo = [](std::string_view text) {
      for (char c : text) {
        if (c != '\r') std::cout.put(c);
      }
      std::cout.flush();
    };
  }
  platform::Platform platform(pc);
  front::Program program(platform);
  return platform::RunProgram(platform, [&program] { program.Main(); });
}

}  // namespace host
