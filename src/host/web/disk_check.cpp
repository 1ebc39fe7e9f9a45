// A data file the visitor brings, checked as pack checks the file it builds: long enough to
// hold every resource, and each song, the hidden one too, loading with the program's own loader.
#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/datafile/layout.h"
#include "host/datafile/song_check.h"

namespace host::web {

namespace {

std::string DiskProblem(const std::vector<uint8_t>& bytes) {
  using namespace datafile;
  if (bytes.size() < kHiddenSongOffset) {
    return "the file is " + std::to_string(bytes.size()) + " bytes; a disk holds at least " +
           std::to_string(kHiddenSongOffset) + " bytes before its hidden song";
  }
  for (const SongSlot& slot : kItemSlots) {
    const SongLoad load = LoadSongAt(bytes, slot.offset);
    if (!load.loaded) {
      return "the song of menu item " + std::to_string(slot.item) +
             " does not load: " + load.reason;
    }
  }
  // The hidden song loads after whichever song played before it, the hidden one included.
  std::vector<uint32_t> previous = {kHiddenSongOffset};
  for (const SongSlot& slot : kItemSlots)
    previous.push_back(slot.offset);
  for (uint32_t offset : previous) {
    const HiddenSongLoad hidden = LoadHiddenSongAfter(bytes, offset, kHiddenSongOffset);
    if (hidden.load.loaded) continue;
    if (hidden.load.error == songdata::LoadErrorCode::OutOfMemory) {
      return "the hidden song does not fit the memory the disk has free when it loads it (" +
             std::to_string(hidden.largest_free_bytes) + " bytes in the largest piece)";
    }
    return "the hidden song does not load: " + hidden.load.reason;
  }
  return "";
}

}  // namespace

}  // namespace host::web

extern "C" {

// Checks the data file at `path`: an empty text when the disk can be played, else why not.
EMSCRIPTEN_KEEPALIVE const char* hb_check_disk(const char* path) {
  static std::string problem;
  try {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    problem = in.bad() ? "the file cannot be read" : host::web::DiskProblem(bytes);
  } catch (const std::exception& e) {
    problem = std::string("the check stopped: ") + e.what();
  }
  return problem.c_str();
}

}  // extern "C"
