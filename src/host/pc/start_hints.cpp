/*
 * Turns the settings behind a failed start check into one hint line. It checks the VGA first, then
 * free memory against front::MinimumFreeMemory, then whether the data file opens on the emulated
 * drive. It returns the first failure's text, or an empty string when all three pass.
 */
#include "host/pc/start_hints.h"

#include "front/start_checks.h"
#include "machine/dos_drive.h"

namespace host {

namespace {

// Builds a DosDrive over both roots and tries to open the data file on it, closing it again at
// once; only whether it opened counts.
bool DataFileFound(const machine::MachineSettings& settings) {
  machine::DosDrive drive(settings.drive_root, settings.drive_lower_root);
  const std::optional<int> file = drive.Open("songs.h&b");
  if (file) drive.Close(*file);
  return file.has_value();
}

}  // namespace

std::string StartCheckHint(const machine::MachineSettings& settings) {
  if (!settings.has_vga) return "the emulated PC has no VGA because of --no-vga; leave it out";
  if (settings.free_memory_bytes < static_cast<uint32_t>(front::MinimumFreeMemory)) {
    return "--free-memory " + std::to_string(settings.free_memory_bytes) +
           " is less than the disk needs: give at least " +
           std::to_string(front::MinimumFreeMemory) + " (the default is " +
           std::to_string(machine::MachineSettings{}.free_memory_bytes) + ")";
  }
  if (DataFileFound(settings)) return "";
  // With no lower root, only the --dir folder was searched, so the hint names that folder alone.
  if (settings.drive_lower_root.empty()) {
    return "no songs.h&b in " + settings.drive_root.string() +
           " (--dir): give --dir the folder that holds the disk's data file, or make one there "
           "with harpsbells pack";
  }
  return "no songs.h&b in " + settings.drive_root.string() + " nor in " +
         settings.drive_lower_root.string() +
         ": install the disk's data, or give --dir the folder that holds songs.h&b";
}

}  // namespace host
