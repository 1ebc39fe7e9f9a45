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
};

// Loads the song at `offset` of the data file's bytes.
SongLoad LoadSongAt(std::span<const uint8_t> data_file, uint32_t offset);
// Loads the song from its own bytes alone, as `info` does: a file that ends early is refused
// even where the zeros of a slot would have completed it.
SongLoad LoadSongAlone(std::span<const uint8_t> song);
// Loads the hidden song from its own bytes with the heap as the disk has it when the hidden
// screen loads it: the menu picture and the hidden picture held, the sound buffer claimed.
SongLoad LoadHiddenSong(std::span<const uint8_t> song);
// Free heap bytes at that moment, on the disk's default emulated PC.
uint32_t HiddenSongMemory();

}  // namespace datafile
