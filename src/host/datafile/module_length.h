#pragma once
// How many bytes a module's own contents say it spans, for cutting a song out of its slot: the
// data file stores no sizes.
#include <cstdint>
#include <span>
#include <string>

namespace datafile {

// The module's length as its header, patterns and samples (or Oktalyzer chunks) add up; 0 when
// the bytes are no module of a known kind.
size_t ModuleLength(std::span<const uint8_t> bytes);
// The file extension a module's signature suggests: ".okt" for Oktalyzer, else ".mod".
std::string ModuleExtension(std::span<const uint8_t> bytes);

}  // namespace datafile
