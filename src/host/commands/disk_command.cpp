#include <iostream>
#include <memory>

#include "host/commands/commands.h"
#include "host/commands/machine_options.h"
#include "host/datafile/disk_location.h"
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
  const CLI::Option* dir_option = app.get_option("--dir");
  app.add_flag("--headless", options->headless,
               "No window or sound; text written to the screen also goes to standard output");
  action = [options, dir_option] {
    machine::MachineSettings settings = options->machine.Resolve();
    std::string error;
    // Without --dir the disk reads the installed data and keeps the user's files apart.
    if (dir_option->count() == 0 && !datafile::UseUserOverlay(settings, &error)) {
      std::cerr << "harpsbells: " << error << "\n";
      return 1;
    }
    // The screens are text only so far, so the disk runs headless either way.
    return RunDisk(settings, /*echo_text=*/true);
  };
}

}  // namespace host
