#include "host/datafile/song_check.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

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
    std::ofstream out(root_ / "SONGS.H&B", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data_file.data()),
              static_cast<std::streamsize>(data_file.size()));
    ready_ = static_cast<bool>(out);
  }
  ~ScratchDrive() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;

  bool ready() const { return ready_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  bool ready_ = false;
};

}  // namespace

bool SongLoadsAt(std::span<const uint8_t> data_file, uint32_t offset, std::string* reason) {
  ScratchDrive drive(data_file);
  if (!drive.ready()) {
    *reason = "cannot write a scratch copy of the data file";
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
