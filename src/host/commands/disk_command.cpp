#include <memory>

#include "host/commands/commands.h"
#include "host/commands/machine_options.h"
#include "host/headless/run_program.h"

namespace host {

namespace {
struct DiskOptions {
  MachineOptions machine;
  bool headless = false;
};
}  // namespace

void AddDiskCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<DiskOptions>();
  options->machine.AddTo(app);
  app.add_flag("--headless", options->headless,
               "No window or sound; text written to the screen also goes to standard output");
  action = [options] {
    // The screens are text only so far, so the disk runs headless either way.
    return RunDisk(options->machine.Resolve(), /*echo_text=*/true);
  };
}

}  // namespace host
