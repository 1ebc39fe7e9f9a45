/*
 * Binds a SongOptions to a CLI11 command. AddSongOptions registers the required module FILE and
 * its byte offset, then hands on to AddSongSettings, which adds the rate and the machine options
 * with a --dir help text saying how FILE is then looked up on the drive.
 */
#include "host/commands/song_option_flags.h"

#include "host/commands/machine_option_flags.h"
#include "host/commands/option_checks.h"

namespace host {

void AddSongOptions(CLI::App& command, SongOptions& options) {
  command
      .add_option("FILE", options.file,
                  "Module file; with --dir, a file name on the emulated drive (such as the "
                  "disk's data file)")
      ->required();
  // The range covers the whole of offset's uint32_t, so any value that passes fits;
  // capture_default_str shows the default of 0 in the help.
  command.add_option("--offset", options.offset, "Byte offset of the module inside FILE")
      ->check(WholeNumberBetween(0, UINT32_MAX, " bytes"))
      ->capture_default_str();
  AddSongSettings(command, options);
}

void AddSongSettings(CLI::App& command, SongOptions& options) {
  command
      .add_option("--rate", options.rate_hz,
                  "Configured mixing rate in Hz, as in the setup dialog (the device rounds it)")
      ->check(WholeNumberBetween(1000, 44000, " Hz"))
      ->capture_default_str();
  AddMachineOptions(command, options.machine,
                    "Folder that drive C: maps to; FILE is then a name on that drive, found as DOS "
                    "finds it, in any case (default: none, FILE is a path on this computer)");
}

}  // namespace host
