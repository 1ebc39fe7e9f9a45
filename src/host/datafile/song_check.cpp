#include "host/datafile/song_check.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "front/screen_resources.h"
#include "host/files/scratch_drive.h"
#include "machine/machine.h"
#include "output/timer_service.h"
#include "platform/platform.h"
#include "songdata/song_loader.h"
#include "songdata/song_store.h"

namespace datafile {

namespace {

// The heap as the hidden screen leaves it before it loads its song. The title picture's block
// was taken and given back before the sound buffer was claimed at the heap top, as the disk's
// start does; the song before has been released by then.
void HoldHiddenScreenBlocks(platform::Platform& platform) {
  const platform::HeapBlock title = platform.GetMem(front::kTitlePictureBytes);
  platform.GetMem(front::kMenuPictureBytes);
  platform.FreeMem(title, front::kTitlePictureBytes);
  constexpr uint32_t kPageBytes = 0x10000;
  uint32_t start = platform.HeapTop();
  if ((start & 0xFFFF) + output::kDmaBufferBytes > kPageBytes) start = (start | 0xFFFF) + 1;
  platform.ClaimHeapTop(start, output::kDmaBufferBytes);
  platform.GetMem(front::kHiddenPictureBytes);
}

SongLoad Load(std::span<const uint8_t> file_bytes, uint32_t offset,
              const std::function<void(platform::Platform&)>& prepare_heap) {
  SongLoad outcome;
  host::ScratchDrive drive;
  if (!drive.WriteIn(file_bytes, "SONGS.H&B")) {
    outcome.reason = "cannot write a scratch copy of the song";
    return outcome;
  }
  machine::MachineSettings settings;
  settings.drive_root = drive.root();
  machine::Machine pc(settings);
  platform::Platform platform(pc);
  songdata::SongStore store(platform);
  songdata::SongLoader loader(platform, store);
  store.InitSongStore();
  prepare_heap(platform);
  outcome.loaded = loader.LoadSong("songs.h&b", offset);
  outcome.error = loader.LoadError;
  if (!outcome.loaded) outcome.reason = LoadFailureReason(loader);
  if (outcome.loaded) outcome.song_name = store.SongTitle;
  store.FreeSong();
  return outcome;
}

}  // namespace

SongLoad LoadSongAt(std::span<const uint8_t> data_file, uint32_t offset) {
  return Load(data_file, offset, [](platform::Platform&) {});
}

SongLoad LoadSongAlone(std::span<const uint8_t> song) {
  return Load(song, 0, [](platform::Platform&) {});
}

SongLoad LoadHiddenSong(std::span<const uint8_t> song) {
  return Load(song, 0, HoldHiddenScreenBlocks);
}

uint32_t HiddenSongMemory() {
  machine::MachineSettings settings;
  machine::Machine pc(settings);
  platform::Platform platform(pc);
  HoldHiddenScreenBlocks(platform);
  return platform.MemAvail();
}

}  // namespace datafile
