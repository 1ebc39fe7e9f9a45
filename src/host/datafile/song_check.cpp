#include "host/datafile/song_check.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "host/files/staged_file.h"

#include "machine/machine.h"
#include "platform/platform.h"
#include "songdata/song_loader.h"
#include "songdata/song_store.h"

namespace datafile {

namespace {

// A scratch directory holding the data file under its DOS name, removed with the object.
class ScratchDrive {
 public:
  explicit ScratchDrive(std::span<const uint8_t> data_file) {
    std::string pattern = (std::filesystem::temp_directory_path() / "harpsbells-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    ready_ = host::WriteWholeFile(root_ / "SONGS.H&B", data_file, &error_);
  }
  ~ScratchDrive() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  bool ready_ = false;
  std::string error_ = "cannot create a scratch directory";
};

}  // namespace

bool SongLoadsAt(std::span<const uint8_t> data_file, uint32_t offset, std::string* reason,
                 bool* host_failure) {
  ScratchDrive drive(data_file);
  if (host_failure) *host_failure = !drive.ready();
  if (!drive.ready()) {
    *reason = drive.error();
    return false;
  }
  machine::MachineSettings settings;
  settings.drive_root = drive.root();
  machine::Machine pc(settings);
  platform::Platform platform(pc);
  songdata::SongStore store(platform);
  songdata::SongLoader loader(platform, store);
  store.InitSongStore();
  const bool loaded = loader.LoadSong("songs.h&b", offset);
  if (!loaded) *reason = LoadFailureReason(loader);
  store.FreeSong();
  return loaded;
}

}  // namespace datafile
