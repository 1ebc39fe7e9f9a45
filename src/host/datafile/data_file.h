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
  std::string error;     // the refusal or failure in one line
  // Every problem found with the inputs, each naming its item and file, what is wrong and,
  // where there is one, what would fit.
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
};

struct PackChoices {
  // True-colour pictures with more colours than their screen's free entries are reduced to
  // them rather than refused.
  bool reduce_colours = false;
};

// The data file's bytes: every song at its slot, every picture within its budget and in the
// palette entries its screen shows, each song loading with the program's own loader. All
// inputs are checked before any refusal, so that one run reports every problem.
PackOutcome BuildDataFile(const Manifest& manifest, std::vector<uint8_t>& bytes,
                          const PackChoices& choices = {});

// Writes the songs, PNGs and a manifest named "manifest" into `folder` (created when missing);
// packing that manifest gives back `bytes` exactly.
PackOutcome UnpackDataFile(const std::vector<uint8_t>& bytes, const std::filesystem::path& folder);

// Writes a file of unpack's through files::StagedFile as a regular file that replaces whatever
// had the name (a link or a pipe is never written through).
bool WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                    std::string* error);

}  // namespace datafile
