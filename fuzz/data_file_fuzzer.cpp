// A data file from arbitrary bytes, through unpack and the disk. Unpack writes regular files
// only inside its folder; what it unpacks packs back to the same bytes whenever pack takes it;
// and the disk, given the file, runs its start, a song start and a menu move for a few emulated
// seconds on a fresh PC without reading outside its memory or hanging.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"

#include "host/datafile/data_file.h"
#include "host/datafile/manifest.h"
#include "host/headless/key_script.h"
#include "host/headless/script_player.h"
#include "host/pc/disk_run.h"
#include "machine/machine.h"

namespace {

using fuzz_support::Require;

// Ten emulated seconds: the title, the menu, a song chosen and the cursor moved.
constexpr const char* kKeys = "1 Enter\n4 Enter\n6 Down Enter\n8 Esc\n";
constexpr uint64_t kRunClocks = 1193180ull * 10;

void UnpackAndPackAgain(const std::vector<uint8_t>& bytes, const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  const datafile::PackOutcome unpacked = datafile::UnpackDataFile(bytes, folder);
  if (!unpacked.ok) return;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    Require(entry.is_regular_file() && !entry.is_symlink(), "unpack wrote something not a file");
  datafile::Manifest manifest;
  std::string error;
  Require(datafile::ReadManifest(folder / "manifest", manifest, &error),
          "unpack wrote a manifest pack cannot read");
  std::vector<uint8_t> again;
  if (datafile::BuildDataFile(manifest, again).ok) Require(again == bytes, "pack differs");
}

void RunTheDisk(const std::filesystem::path& drive) {
  machine::MachineSettings settings;
  settings.drive_root = drive;
  host::DiskRun run(settings);
  std::istringstream keys(kKeys);
  std::string error;
  auto script = host::ParseKeyScript(keys, &error);
  Require(script.has_value(), "the fixed key script");
  host::ScriptPlayer player(
      run.pc(), std::move(*script),
      [](const std::string&, const machine::DisplayFrame&, std::string*) { return true; },
      kRunClocks);
  run.Run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path scratch = fuzz_support::MakeScratchDir();
  const std::vector<uint8_t> bytes(data, data + size);
  UnpackAndPackAgain(bytes, scratch / "unpacked");
  const std::filesystem::path drive = scratch / "drive";
  std::filesystem::create_directories(drive);
  std::filesystem::remove(drive / "CONFIG.H&B");
  std::ofstream(drive / "SONGS.H&B", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  RunTheDisk(drive);
  return 0;
}
