// harpsbells: the music disk on an emulated PC, and its tools.
#include <CLI/CLI.hpp>
#include <csignal>
#include <exception>
#include <iostream>

#include "host/commands/command_line.h"
#include "host/commands/exit_status.h"
#include "host/commands/option_checks.h"
#include "machine/machine.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (EFBIG), which the writer reports, instead of killing
  // the process with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app;
  host::CommandAction action;
  host::BuildCommandLine(app, action, HB_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::Success&) {
    return 0;  // an option that did its work while parsing (render --device list)
  } catch (const CLI::ParseError& e) {
    const std::string unexpected = host::UnexpectedArgumentText(app);
    std::cerr << "harpsbells: " << (unexpected.empty() ? host::ParseErrorText(e) : unexpected)
              << "\n";
    return host::kExitBadInput;
  }
  if (const std::string stray = host::DiskOptionBeforeCommand(app); !stray.empty()) {
    std::cerr << "harpsbells: " << stray << "\n";
    return host::kExitBadInput;
  }
  try {
    return action();
  } catch (const machine::MachineStalled& e) {
    std::cerr << "harpsbells: the emulated PC stopped: " << e.what() << "\n";
    return host::kExitHostFailure;
  } catch (const std::exception& e) {
    std::cerr << "harpsbells: " << e.what() << "\n";
    return host::kExitHostFailure;
  }
}
