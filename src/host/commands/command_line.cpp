#include "host/commands/command_line.h"

#include <memory>

#include "host/commands/help_format.h"
#include "host/commands/help_text.h"

namespace host {

void BuildCommandLine(CLI::App& app, CommandAction& action, const std::string& version) {
  app.name("harpsbells");
  app.description("Harps & Bells: a music disk for the DOS PC, on an emulated PC");
  app.set_version_flag("--version", "harpsbells " + version);
  app.require_subcommand(0, 1);
  app.footer(HelpFooter());
  // Set before the commands are added, which take the top level's formatter.
  app.formatter(std::make_shared<HelpFormatter>());
  AddDiskCommand(app, action);
  AddRenderCommand(app, action);
  AddPlayCommand(app, action);
  AddInfoCommand(app, action);
  AddStemsCommand(app, action);
  AddPackCommand(app, action);
  AddUnpackCommand(app, action);
  // A command inherits the top level's footer; each shows only the sections that apply to it.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    command->footer(CommandFooter(command->get_name()));
}

}  // namespace host
