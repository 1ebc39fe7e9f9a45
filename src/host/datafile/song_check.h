#pragma once
// Whether each song of a data file loads, tried with the program's own LoadSong on a fresh
// emulated PC, as the disk will load it.
#include <cstdint>
#include <span>
#include <string>

namespace datafile {

// Loads the song at `offset` of the data file's bytes; false with the reason in `reason`, and
// `host_failure` set when the host could not try (no scratch copy could be written).
bool SongLoadsAt(std::span<const uint8_t> data_file, uint32_t offset, std::string* reason,
                 bool* host_failure = nullptr);

}  // namespace datafile
