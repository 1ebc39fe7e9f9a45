#include <iostream>
#include <memory>
#include <optional>

#include "host/commands/commands.h"
#include "host/commands/level_options.h"
#include "host/commands/machine_options.h"
#include "host/commands/video_options.h"
#include "host/datafile/disk_location.h"
#include "host/headless/headless_run.h"
#include "host/live/live_run.h"
#include "host/live/shots_folder.h"

namespace host {

namespace {
struct DiskOptions {
  MachineOptions machine;
  LevelOptions level;
  VideoOptions video;
  bool headless = false;
  HeadlessOptions script;
  std::string wav_file;
  std::string shots_dir;
  std::string until;
};
}  // namespace

void AddDiskCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<DiskOptions>();
  options->machine.AddTo(app);
  options->level.AddTo(app);
  const CLI::Option* dir_option = app.get_option("--dir");
  CLI::Option* headless =
      app.add_flag("--headless", options->headless,
                   "No window or sound; text written to the screen also goes to standard output");
  app.add_option("--keys", options->script.keys_file,
                 "Key script: lines \"SECONDS KEY...\" or \"SECONDS shot NAME\"")
      ->check(CLI::ExistingFile)
      ->needs(headless);
  app.add_option("--wav", options->wav_file, "Record the whole run's sound to this WAV file");
  options->video.AddTo(app, "the whole run, its screens and sound");
  app.add_option("--shots", options->shots_dir,
                 "Folder for shots and recordings, made when missing (default: the current "
                 "folder headless, the pictures folder's harpsbells folder in the window)");
  app.add_option("--until", options->until,
                 "End the run at this emulated time in seconds, as closing the window would")
      ->needs(headless);
  action = [options, dir_option] {
    machine::MachineSettings settings = options->machine.Resolve();
    std::string error;
    // Without --dir the disk reads the installed data and keeps the user's files apart.
    if (dir_option->count() == 0 && !datafile::UseUserOverlay(settings, &error)) {
      std::cerr << "harpsbells: " << error << "\n";
      return 1;
    }
    if (!options->video.file.empty() && !options->video.Check(&error)) {
      std::cerr << "harpsbells: " << error << "\n";
      return 2;
    }
    if (!options->shots_dir.empty() && !MakeFolder(options->shots_dir, &error)) {
      std::cerr << "harpsbells: " << error << "\n";
      return 1;
    }
    if (!options->headless) {
      return RunLive(settings, {options->wav_file, options->video.file, options->video.settings(),
                                options->shots_dir, options->level.setting()});
    }
    HeadlessOptions script = options->script;
    script.wav_file = options->wav_file;
    script.video_file = options->video.file;
    script.video = options->video.settings();
    script.level = options->level.setting();
    if (!options->shots_dir.empty()) script.shots_dir = options->shots_dir;
    if (!options->until.empty()) script.until_seconds = options->until;
    return RunHeadless(settings, script);
  };
}

}  // namespace host
