/*
 * Turns SongOptions into a running song and lists the files it reads. SongInputs and
 * OutputIsNoInput let a command refuse an output that would overwrite the module. StartSong
 * resolves the device name, either uses the --dir folder as the drive or copies the host file onto
 * a scratch drive, builds a SongSession from the resolved machine settings, and starts it. On
 * success the ModuleSource is moved out with the session, since the session's drive root comes
 * from it.
 */
#include "host/commands/song_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>

#include "host/commands/device_names.h"
#include "host/commands/exit_status.h"
#include "host/commands/module_file.h"

namespace host {

std::vector<files::NamedInput> SongInputs(const SongOptions& options) {
  if (!options.on_drive()) return {{"the module being read", options.file}};
  std::vector<files::NamedInput> inputs;
  std::error_code failure;
  // With the error_code overload, a missing or unreadable DIR gives no entries instead of
  // throwing, so the result can be empty.
  for (const auto& entry : std::filesystem::directory_iterator(options.machine.dir, failure)) {
    const std::string name = entry.path().filename().string();
    // Compares byte by byte, ignoring case: FILE "SONG.MOD" matches "song.mod". On a
    // case-sensitive host several entries can match, and each one is returned.
    const bool same =
        name.size() == options.file.size() &&
        std::equal(name.begin(), name.end(), options.file.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        });
    if (same) inputs.push_back({"the module being read", entry.path()});
  }
  return inputs;
}

bool OutputIsNoInput(const SongOptions& options, const std::filesystem::path& output) {
  const std::string clash = files::OutputIsAnInput(output, SongInputs(options));
  if (clash.empty()) return true;
  std::cerr << "harpsbells: " << clash << "\n";
  return false;
}

bool StartSong(const SongOptions& options, uint32_t passes,
               const std::function<void(SongSession&)>& before_start, StartedSong* started,
               SongStartFailure* failure) {
  std::string device_error;
  const std::optional<std::string> device = ResolveDeviceName(options.device, &device_error);
  if (!device) {
    *failure = {device_error, kExitBadInput};
    return false;
  }
  auto source = std::make_unique<ModuleSource>();
  if (options.on_drive()) {
    source->UseDrive(options.machine.dir, options.file);
  } else {
    std::string error;
    // A module file that fails the check is bad input; a failed copy onto the scratch drive is a
    // host failure, and each maps to its own exit status.
    if (!CheckModuleFile(options.file, &error)) {
      *failure = {error, kExitBadInput};
      return false;
    }
    if (!source->StageHostFile(options.file, &error)) {
      *failure = {error, kExitHostFailure};
      return false;
    }
  }
  machine::MachineSettings settings = options.machine.Resolve();
  // This overrides any drive root from Resolve, so DOS sees either DIR or the scratch copy.
  settings.drive_root = source->drive_root();
  auto session = std::make_unique<SongSession>(settings);
  // This runs before Start, so a sink attached here hears the song from its first block.
  if (before_start) before_start(*session);
  SongRequest request;
  request.dos_name = source->dos_name();
  request.display_name = options.file;
  request.offset = options.offset;
  request.device_name = *device;
  request.rate_hz = options.rate_hz;
  request.passes = passes;
  std::string error;
  // Start replaces this default on its failure paths.
  int status = 1;
  if (!session->Start(request, &error, &status)) {
    *failure = {error, status};
    return false;
  }
  started->source = std::move(source);
  started->session = std::move(session);
  return true;
}

}  // namespace host
