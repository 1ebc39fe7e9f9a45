// harpsbells pack and unpack: songs.h&b from a manifest of songs and pictures, and back.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "files/input_file.h"
#include "files/interrupt_catch.h"
#include "files/staged_file.h"
#include "host/commands/commands.h"
#include "host/commands/exit_status.h"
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

// Refusals of the inputs exit with 2, as a module that does not load does for `info`.
int Finish(const char* command, const datafile::PackOutcome& outcome) {
  for (const std::string& warning : outcome.warnings)
    std::cerr << "harpsbells " << command << ": warning: " << warning << "\n";
  if (outcome.ok) return 0;
  if (outcome.problems.empty()) {
    std::cerr << "harpsbells " << command << ": " << outcome.error << "\n";
  } else {
    for (const std::string& problem : outcome.problems)
      std::cerr << "harpsbells " << command << ": " << problem << "\n";
    std::cerr << "harpsbells " << command << ": nothing written\n";
  }
  return outcome.refused ? kExitBadInput : kExitHostFailure;
}

int Pack(const PackOptions& options) {
  files::InterruptCatch interrupt(files::InterruptCatch::Stop::kAtOnce);
  datafile::Manifest manifest;
  std::string error;
  if (!datafile::ReadManifest(options.manifest, manifest, &error)) {
    std::istringstream lines(error);
    for (std::string line; std::getline(lines, line);)
      std::cerr << "harpsbells pack: " << line << "\n";
    return kExitBadInput;
  }
  std::vector<uint8_t> bytes;
  const datafile::PackOutcome outcome = datafile::BuildDataFile(manifest, bytes, options.choices);
  if (!outcome.ok || options.check_only) return Finish("pack", outcome);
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
      command->add_option("-o,--output", options->output, "The data file to write");
  CLI::Option* check = command->add_flag(
      "--check", options->check_only, "Check the manifest and everything it names; write nothing");
  output->excludes(check);
  command->add_flag("--reduce-colours", options->choices.reduce_colours,
                    "Reduce a true-colour picture with more colours than its screen has free "
                    "palette entries to those entries");
  command->footer(
      "Every problem is reported in one run, and nothing is written unless all is well. "
      "Slot sizes, picture sizes, palette rules and the manifest's keys are in the README, "
      "section \"Make your own disk\".\n");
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
      ->required();
  command->callback([options, &action] { action = [options] { return Unpack(*options); }; });
}

}  // namespace host
