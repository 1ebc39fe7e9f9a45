#include "host/datafile/song_check.h"

#include <filesystem>

#include "front/screen_resources.h"
#include "host/files/scratch_drive.h"
#include "machine/machine.h"
#include "output/timer_service.h"
#include "platform/platform.h"
#include "songdata/song_loader.h"
#include "songdata/song_store.h"

namespace datafile {

namespace {

// The heap as the disk's start leaves it: the title picture's block was taken and given back
// before the sound buffer was claimed at the heap top; the menu picture stays.
void HoldMenuBlocks(platform::Platform& platform) {
  const platform::HeapBlock title = platform.GetMem(front::kTitlePictureBytes);
  platform.GetMem(front::kMenuPictureBytes);
  platform.FreeMem(title, front::kTitlePictureBytes);
  constexpr uint32_t kPageBytes = 0x10000;
  uint32_t start = platform.HeapTop();
  if ((start & 0xFFFF) + output::kDmaBufferBytes > kPageBytes) start = (start | 0xFFFF) + 1;
  platform.ClaimHeapTop(start, output::kDmaBufferBytes);
}

SongLoad Load(std::span<const uint8_t> file_bytes, uint32_t offset) {
  SongLoad outcome;
  host::ScratchDrive drive;
  if (!drive.WriteIn(file_bytes, "SONGS.H&B", &outcome.check_failure)) {
    outcome.reason = outcome.check_failure;
    return outcome;
  }
  machine::MachineSettings settings;
  settings.drive_root = drive.root();
  machine::Machine pc(settings);
  platform::Platform platform(pc);
  songdata::SongStore store(platform);
  songdata::SongLoader loader(platform, store);
  store.InitSongStore();
  outcome.loaded = loader.LoadSong("songs.h&b", offset);
  outcome.error = loader.LoadError;
  if (!outcome.loaded) outcome.reason = LoadFailureReason(loader);
  if (outcome.loaded) outcome.song_name = store.SongTitle;
  store.FreeSong();
  return outcome;
}

}  // namespace

SongLoad LoadSongAt(std::span<const uint8_t> data_file, uint32_t offset) {
  return Load(data_file, offset);
}

SongLoad LoadSongAlone(std::span<const uint8_t> song) {
  return Load(song, 0);
}

HiddenSongLoad LoadHiddenSongAfter(std::span<const uint8_t> data_file, uint32_t previous_offset,
                                   uint32_t hidden_offset) {
  HiddenSongLoad outcome;
  host::ScratchDrive drive;
  if (!drive.WriteIn(data_file, "SONGS.H&B", &outcome.load.check_failure)) {
    outcome.load.reason = outcome.load.check_failure;
    return outcome;
  }
  machine::MachineSettings settings;
  settings.drive_root = drive.root();
  machine::Machine pc(settings);
  platform::Platform platform(pc);
  songdata::SongStore store(platform);
  songdata::SongLoader loader(platform, store);
  store.InitSongStore();
  HoldMenuBlocks(platform);
  loader.LoadSong("songs.h&b", previous_offset);
  platform.GetMem(front::kHiddenPictureBytes);
  store.FreeSong();
  outcome.free_bytes = platform.MemAvail();
  outcome.largest_free_bytes = platform.MaxAvail();
  outcome.load.loaded = loader.LoadSong("songs.h&b", hidden_offset);
  outcome.load.error = loader.LoadError;
  if (!outcome.load.loaded) outcome.load.reason = LoadFailureReason(loader);
  store.FreeSong();
  return outcome;
}

}  // namespace datafile
