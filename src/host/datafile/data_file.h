#pragma once
// songs.h&b built from a manifest, and split back into songs, PNGs and a manifest.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/datafile/manifest.h"

namespace datafile {

struct PackOutcome {
  bool ok = false;
  bool refused = false;  // the inputs do not make a data file (as opposed to a file error)
  std::string error;
  std::vector<std::string> warnings;
};

// The data file's bytes: every song at its slot, every picture within its budget, each song
// loading with the program's own loader.
PackOutcome BuildDataFile(const Manifest& manifest, std::vector<uint8_t>& bytes);

// Writes the songs, PNGs and a manifest named "manifest" into `folder` (created when missing),
// each as a regular file that replaces whatever had its name; packing that manifest gives back
// `bytes` exactly.
PackOutcome UnpackDataFile(const std::vector<uint8_t>& bytes, const std::filesystem::path& folder);

}  // namespace datafile
