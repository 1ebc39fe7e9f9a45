#pragma once
// What the render and play commands share: the module, its offset, the device and rate, the
// emulated PC's settings, and turning them into a started song (song_option_flags.h binds them
// to the command line).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/same_file.h"
#include "host/commands/machine_options.h"
#include "host/commands/song_session.h"

namespace host {

struct SongOptions {
  std::string file;
  uint32_t offset = 0;
  std::string device = "Speaker";
  uint16_t rate_hz = 10000;
  MachineOptions machine;

  // FILE is a name on the drive machine.dir maps to, rather than a path on this computer.
  bool on_drive() const { return !machine.dir.empty(); }

  bool operator==(const SongOptions&) const = default;
};

// The files the song is read from: FILE, or with --dir each file of DIR that the drive could
// take for FILE (it matches names in any case).
std::vector<files::NamedInput> SongInputs(const SongOptions& options);
// False, with the message said, when `output` would replace one of the song's inputs.
bool OutputIsNoInput(const SongOptions& options, const std::filesystem::path& output);

// A song started from the options, or nothing with a one-line `error` and the exit status it
// calls for.
struct StartedSong {
  std::unique_ptr<ModuleSource> source;
  std::unique_ptr<SongSession> session;
};
struct SongStartFailure {
  std::string error;
  int status = 1;
};

// Builds the machine; `before_start` runs on it before the song starts (to attach the sound).
// `passes` as in SongRequest: 0 loops for ever, 1 plays the song once.
bool StartSong(const SongOptions& options, uint32_t passes,
               const std::function<void(SongSession&)>& before_start, StartedSong* started,
               SongStartFailure* failure);

}  // namespace host
