#pragma once
// Whether songs load, tried with the program's own LoadSong on a fresh emulated PC, as the disk
// will load them.
#include <cstdint>
#include <span>
#include <string>

#include "songdata/song_loader.h"

namespace datafile {

struct SongLoad {
  bool loaded = false;
  songdata::LoadErrorCode error = songdata::LoadErrorCode::None;
  std::string reason;     // in words, when not loaded
  std::string song_name;  // the module's own name, when loaded
  // Set when the check could not run at all (no room for its scratch copy): the host's failure,
  // which says nothing about the song.
  std::string check_failure;
};

// Loads the song at `offset` of the data file's bytes.
SongLoad LoadSongAt(std::span<const uint8_t> data_file, uint32_t offset);
// Loads the song from its own bytes alone, as `info` does: a file that ends early is refused
// even where the zeros of a slot would have completed it.
SongLoad LoadSongAlone(std::span<const uint8_t> song);
// Loads the hidden song of a data file as the hidden screen does on the disk's default emulated
// PC, after the song at `previous_offset` played: the menu picture held, the sound buffer
// claimed, the hidden picture taken while the previous song still held its blocks, then that
// song released. `free_bytes` and `largest_free_bytes` tell the heap just before the load.
struct HiddenSongLoad {
  SongLoad load;
  uint32_t free_bytes = 0;
  uint32_t largest_free_bytes = 0;
};
HiddenSongLoad LoadHiddenSongAfter(std::span<const uint8_t> data_file, uint32_t previous_offset,
                                   uint32_t hidden_offset);

}  // namespace datafile
