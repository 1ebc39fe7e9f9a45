#pragma once
// LoadSong: opens a module at an offset of a file, tells its format from signatures in its
// first 1084 bytes and fills the song store through the loader for that format.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "songdata/song_store.h"

namespace songdata {

// Why the last load failed.
enum class LoadErrorCode : uint16_t {
  None = 0,
  OpenFailed = 1,      // opening the file or positioning it at the offset
  OutOfMemory = 2,     // no block for a pattern or a sample
  ReadFailed = 3,      // a read reported an error
  BadHeader = 4,       // not a valid module of the detected kind
  FileEndedEarly = 5,  // fewer bytes came than were asked for
  Unsupported = 6,     // recognised but not supported
};

// The format detected by the last load.
enum class ModuleFormat : uint16_t {
  None = 0,
  MK = 1,
  FLT4 = 2,
  Soundtracker15 = 3,
  Vxtune = 4,
  Oktalyzer = 5,
  Composer669 = 6,
  MKWow = 7,
  SixChannels = 8,
  EightChannels = 9,
};

const char* FormatName(ModuleFormat format);

inline constexpr uint16_t kHeaderBytes = 1084;
using ModuleHeader = std::array<uint8_t, kHeaderBytes>;

// The name's bytes up to the first zero, at most n of them, blank padded to exactly n.
std::string CopyPaddedName(const uint8_t* source, int n);

// One file cell of a tracker pattern (b0 b1 b2 b3) as a PatternCell.
PatternCell ConvertTrackerCell(const uint8_t* file_cell);
// One Oktalyzer pattern cell (note, sample from 0, effect, data) as a PatternCell.
PatternCell ConvertOktalyzerCell(const uint8_t* file_cell);

class SongLoader {
 public:
  SongLoader(platform::Platform& platform, SongStore& store) : platform_(platform), store_(store) {}
  SongLoader(const SongLoader&) = delete;
  SongLoader& operator=(const SongLoader&) = delete;

  // Frees the previous song and loads the module at `offset` of the file; true when a song is
  // ready for the player.
  bool LoadSong(std::string_view file_name, uint32_t offset);

  // The file LoadSong opens for a name: expanded, upper case, ".MOD" when it has no extension.
  std::string ModulePath(std::string_view file_name, std::string* extension = nullptr);

  // Status of the last LoadSong.
  LoadErrorCode LoadError = LoadErrorCode::None;
  ModuleFormat LoadFormat = ModuleFormat::None;

  // The loaders. Each takes the open file, positioned right behind the 1084-byte header.
  bool LoadTrackerModule(platform::DosFile file, ModuleHeader& header, uint8_t channels);
  bool LoadSoundtrackerModule(platform::DosFile file, ModuleHeader& header);
  bool LoadOktalyzerModule(platform::DosFile file, const ModuleHeader& header);
  bool RefuseFormat(platform::DosFile file, const ModuleHeader& header);

  // Converts pattern block p from Oktalyzer cells to PatternCells with the current ChannelCount.
  void ConvertOktalyzerPattern(int pattern);

  // Oktalyzer loader state: pattern number of the next PBOD, first sample the next SBOD may fill.
  uint16_t NextPatternSlot = 0;
  uint16_t NextSampleSlot = 1;

 private:
  enum class ReadOutcome { Complete, Short, Failed };
  // Reads `count` bytes into `destination`; bytes that did not come are zeros.
  ReadOutcome ReadBytes(platform::DosFile file, uint8_t* destination, uint32_t count);
  // Positions the file at `position`, or at its end when that lies further.
  void SeekWithin(platform::DosFile file, uint64_t position);
  // A zero-filled heap block, or an empty one.
  platform::HeapBlock ObtainBlock(uint16_t size_bytes);

  bool ReadTrackerSample(platform::DosFile file, SampleRecord& sample);
  void ConvertTrackerPattern(int pattern, uint8_t channels);

  // Oktalyzer chunk handlers: the file is positioned at the chunk's body.
  using ChunkHandler = bool (SongLoader::*)(platform::DosFile file, uint32_t length);
  struct ChunkEntry {
    char Id[4];
    ChunkHandler Handler;
  };
  static const std::array<ChunkEntry, 8> ChunkHandlers;
  bool ReadCmod(platform::DosFile file, uint32_t length);
  bool ReadSamp(platform::DosFile file, uint32_t length);
  bool ReadSpee(platform::DosFile file, uint32_t length);
  bool ReadSlen(platform::DosFile file, uint32_t length);
  bool ReadPlen(platform::DosFile file, uint32_t length);
  bool ReadPatt(platform::DosFile file, uint32_t length);
  bool ReadPbod(platform::DosFile file, uint32_t length);
  bool ReadSbod(platform::DosFile file, uint32_t length);
  // Reads min(length, n) bytes of a small chunk and skips the rest of its body.
  uint32_t ReadSmallBody(platform::DosFile file, uint32_t length, uint8_t* destination, uint32_t n);
  // True once every chunk that the module announces has been read.
  bool OktalyzerModuleComplete() const;

  platform::Platform& platform_;
  SongStore& store_;

  // What the Oktalyzer walk has seen, to know where the module ends.
  struct OktalyzerProgress {
    uint8_t ChunksSeen = 0;  // bit per chunk id of ChunkHandlers
    uint16_t AnnouncedPatterns = 0;
    uint16_t PatternChunks = 0;
    bool Failed = false;
  };
  OktalyzerProgress okt_{};
};

// Why the last LoadSong failed, in words, for the host's messages.
std::string LoadFailureReason(const SongLoader& loader);

}  // namespace songdata
