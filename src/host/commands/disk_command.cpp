#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "files/same_file.h"
#include "host/commands/commands.h"
#include "host/commands/exit_status.h"
#include "host/commands/level_options.h"
#include "host/commands/machine_options.h"
#include "host/commands/option_checks.h"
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
// What a run reads: the key script, and the disk's data and configuration files on drive C:.
std::vector<files::NamedInput> DiskInputs(const machine::MachineSettings& settings,
                                          const std::string& keys_file) {
  std::vector<files::NamedInput> inputs = {{"the key script", keys_file}};
  for (const std::filesystem::path& root : {settings.drive_root, settings.drive_lower_root}) {
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(root, failure)) {
      std::string name = entry.path().filename().string();
      for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name == "songs.h&b") inputs.push_back({"the disk's data file", entry.path()});
      if (name == "config.h&b") inputs.push_back({"the disk's configuration", entry.path()});
    }
  }
  return inputs;
}

}  // namespace

void AddDiskCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<DiskOptions>();
  options->machine.AddTo(
      app,
      "Folder that drive C: maps to, with songs.h&b and where the configuration is saved "
      "(default: your folder $XDG_CONFIG_HOME/harpsbells, else ~/.config/harpsbells, laid over "
      "the installed data, else over the current folder)");
  options->level.AddTo(app);
  const CLI::Option* dir_option = app.get_option("--dir");
  CLI::Option* headless =
      app.add_flag("--headless", options->headless,
                   "No window or sound; text written to the screen also goes to standard output");
  app.add_option("--keys", options->script.keys_file,
                 "Key script: lines \"SECONDS KEY...\" or \"SECONDS shot NAME\"")
      ->check(CLI::ExistingFile)
      ->needs(headless);
  app.add_option("--wav", options->wav_file, "Record the whole run's sound to this WAV file")
      ->check(NotEmpty());
  options->video.AddTo(app, "the whole run, its screens and sound");
  app.add_option("--shots", options->shots_dir,
                 "Folder for shots and recordings, made when missing (default: the current "
                 "folder headless, the pictures folder's harpsbells folder in the window)")
      ->check(NotEmpty());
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
    if (const std::string clash = files::OutputIsAnInput(
            options->wav_file, DiskInputs(settings, options->script.keys_file));
        !clash.empty()) {
      std::cerr << "harpsbells: --wav " << clash << "\n";
      return kExitBadInput;
    }
    if (!options->video.file.empty() && !options->video.Check(&error)) {
      std::cerr << "harpsbells: " << error << "\n";
      return kExitBadInput;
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
