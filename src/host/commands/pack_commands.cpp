// harpsbells pack and unpack: songs.h&b from a manifest of songs and pictures, and back.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/input_file.h"
#include "files/interrupt_catch.h"
#include "files/printable_text.h"
#include "files/same_file.h"
#include "files/staged_file.h"
#include "host/commands/commands.h"
#include "host/commands/exit_status.h"
#include "host/commands/option_checks.h"
#include "host/datafile/data_file.h"
#include "host/datafile/layout.h"
#include "host/datafile/manifest.h"
#include "machine/constants.h"

namespace host {

namespace {

struct PackOptions {
  std::string manifest;
  std::string output;
  bool check_only = false;
  datafile::PackChoices choices;
};

struct UnpackOptions {
  std::string data_file;
  std::string folder;
};

// One line of a message, which may quote a file's text, on standard error.
void Say(const char* command, const std::string& line) {
  std::cerr << "harpsbells " << command << ": " << files::PrintableText(line) << "\n";
}

// Refusals of the inputs exit with 2, as a module that does not load does for `info`.
int Finish(const char* command, const datafile::PackOutcome& outcome) {
  for (const std::string& warning : outcome.warnings)
    Say(command, "warning: " + warning);
  if (outcome.ok) return 0;
  if (outcome.problems.empty()) {
    Say(command, outcome.error);
  } else {
    for (const std::string& problem : outcome.problems)
      Say(command, problem);
    Say(command, "nothing written");
  }
  return outcome.refused ? kExitBadInput : kExitHostFailure;
}

// Every file a manifest names, and the manifest itself.
std::vector<files::NamedInput> PackInputs(const std::string& manifest_path,
                                          const datafile::Manifest& manifest) {
  std::vector<files::NamedInput> inputs = {{"the manifest", manifest_path}};
  for (size_t i = 0; i < manifest.items.size(); ++i)
    inputs.push_back({"item" + std::to_string(i + 1) + " of the manifest", manifest.items[i]});
  const std::pair<const char*, const std::filesystem::path*> named[] = {
      {"hidden-song", &manifest.hidden_song},
      {"title", &manifest.title},
      {"menu", &manifest.menu},
      {"hidden-picture", &manifest.hidden_picture},
      {"sprites", &manifest.sprites},
      {"title-stored", &manifest.title_stored},
      {"menu-stored", &manifest.menu_stored},
      {"hidden-picture-stored", &manifest.hidden_picture_stored},
  };
  for (const auto& [key, path] : named)
    inputs.push_back({std::string(key) + " of the manifest", *path});
  return inputs;
}

// unpack writes entries named so (item1.mod, title.png, title.stored, manifest, ...), replacing
// what is there: the data file itself at such a name would be lost.
bool UnpackMayWriteOver(const std::filesystem::path& entry) {
  const std::string stem = entry.stem().string();
  static const std::set<std::string> kStems = {"item1", "item2",   "item3",   "item4",  "item5",
                                               "item6", "item7",   "item8",   "hidden", "title",
                                               "menu",  "sprites", "manifest"};
  return kStems.count(stem) != 0;
}

// Whether the manifest names every song, so that its contents can be checked even when some of
// its lines are wrong.
bool NamesEverySong(const datafile::Manifest& manifest) {
  return !manifest.hidden_song.empty() &&
         std::none_of(manifest.items.begin(), manifest.items.end(),
                      [](const std::filesystem::path& item) { return item.empty(); });
}

int Pack(const PackOptions& options) {
  files::InterruptCatch interrupt(files::InterruptCatch::Stop::kAtOnce);
  datafile::Manifest manifest;
  std::string error;
  const bool well_formed = datafile::ReadManifest(options.manifest, manifest, &error);
  std::vector<std::string> manifest_problems;
  std::istringstream lines(error);
  for (std::string line; std::getline(lines, line);)
    manifest_problems.push_back(line);
  if (!well_formed && !NamesEverySong(manifest)) {
    for (const std::string& problem : manifest_problems)
      Say("pack", problem);
    return kExitBadInput;
  }
  if (!options.check_only) {
    const std::string clash =
        files::OutputIsAnInput(options.output, PackInputs(options.manifest, manifest));
    if (!clash.empty()) {
      Say("pack", clash);
      return kExitBadInput;
    }
  }
  // Every problem in one round: the manifest's lines first, then what the files it names hold.
  std::vector<uint8_t> bytes;
  datafile::PackOutcome outcome = datafile::BuildDataFile(manifest, bytes, options.choices);
  if (!well_formed) {
    outcome.problems.insert(outcome.problems.begin(), manifest_problems.begin(),
                            manifest_problems.end());
    outcome.ok = false;
    outcome.refused = outcome.error.empty() || !outcome.problems.empty();
  }
  if (!outcome.ok) return Finish("pack", outcome);
  if (options.check_only) {
    std::cout << options.manifest << " packs into a data file of " << bytes.size()
              << " bytes: eight songs, the hidden song of "
              << bytes.size() - datafile::kHiddenSongOffset
              << " bytes and the pictures; nothing written (--check)\n";
    return Finish("pack", outcome);
  }
  if (!files::WriteWholeFile(options.output, bytes, &error)) {
    std::cerr << "harpsbells pack: " << error << "\n";
    return kExitHostFailure;
  }
  return Finish("pack", outcome);
}

int Unpack(const UnpackOptions& options) {
  files::InterruptCatch interrupt(files::InterruptCatch::Stop::kAtOnce);
  // A data file holds the item songs and pictures and a hidden song no larger than memory.
  constexpr uint64_t kLargestDataFile =
      datafile::kHiddenSongOffset + machine::kConventionalEndAddress;
  std::vector<uint8_t> bytes;
  const files::InputRead read =
      files::ReadInputFile(options.data_file, {kLargestDataFile, "a data file"}, bytes);
  if (!read.ok) {
    std::cerr << "harpsbells unpack: " << read.error << "\n";
    return read.unfit ? kExitBadInput : kExitHostFailure;
  }
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator(options.folder, failure)) {
    if (entry.is_symlink() || !UnpackMayWriteOver(entry.path())) continue;
    const std::string clash =
        files::OutputIsAnInput(entry.path(), {{"the data file being read", options.data_file}});
    if (!clash.empty()) {
      Say("unpack", clash);
      return kExitBadInput;
    }
  }
  return Finish("unpack", datafile::UnpackDataFile(bytes, options.folder));
}

}  // namespace

void AddPackCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<PackOptions>();
  CLI::App* command = app.add_subcommand(
      "pack", "Build a data file from a manifest of eight songs, the hidden song and pictures");
  command->add_option("MANIFEST", options->manifest, "The manifest (as unpack writes it)")
      ->required()
      ->check(CLI::ExistingFile);
  CLI::Option* output =
      command->add_option("-o,--output", options->output, "The data file to write")
          ->check(NotEmpty());
  CLI::Option* check = command->add_flag(
      "--check", options->check_only, "Check the manifest and everything it names; write nothing");
  output->excludes(check);
  command->add_flag("--reduce-colours", options->choices.reduce_colours,
                    "Reduce a true-colour picture with more colours than its screen has free "
                    "palette entries to those entries");
  command->callback([options, output, &action] {
    if (!options->check_only && output->count() == 0)
      throw CLI::RequiredError("-o,--output (or --check)");
    action = [options] { return Pack(*options); };
  });
}

void AddUnpackCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<UnpackOptions>();
  CLI::App* command = app.add_subcommand(
      "unpack", "Write a data file's songs, pictures and manifest into a folder");
  command->add_option("DATAFILE", options->data_file, "The data file (songs.h&b)")
      ->required()
      ->check(CLI::ExistingFile);
  command->add_option("DIR", options->folder, "Folder for the songs, PNGs and manifest")
      ->required()
      ->check(NotEmpty());
  command->callback([options, &action] { action = [options] { return Unpack(*options); }; });
}

}  // namespace host
