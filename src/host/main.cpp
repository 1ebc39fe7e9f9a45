// harpsbells: the music disk on an emulated PC, and its tools.
#include <CLI/CLI.hpp>
#include <csignal>
#include <exception>
#include <iostream>

#include "host/commands/commands.h"
#include "host/commands/exit_status.h"
#include "host/commands/help_text.h"
#include "host/commands/option_checks.h"
#include "machine/machine.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (EFBIG), which the writer reports, instead of killing
  // the process with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"Harps & Bells: a music disk for the DOS PC, on an emulated PC", "harpsbells"};
  app.set_version_flag("--version", std::string("harpsbells ") + HB_VERSION);
  app.require_subcommand(0, 1);
  app.footer(host::HelpFooter());
  host::CommandAction action;
  host::AddDiskCommand(app, action);
  host::AddRenderCommand(app, action);
  host::AddPlayCommand(app, action);
  host::AddInfoCommand(app, action);
  host::AddStemsCommand(app, action);
  host::AddPackCommand(app, action);
  host::AddUnpackCommand(app, action);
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
    std::cerr << "harpsbells: " << host::ParseErrorText(e) << "\n";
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
