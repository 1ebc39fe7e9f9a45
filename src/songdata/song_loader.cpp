#include "songdata/song_loader.h"

#include <algorithm>
#include <cstring>

namespace songdata {

namespace {

constexpr size_t kMaxFileNameLength = 79;
constexpr size_t kMaxDirectoryLength = 67;
constexpr size_t kMaxNameLength = 8;
constexpr size_t kMaxExtensionLength = 4;

bool HasBytes(const ModuleHeader& header, size_t at, std::string_view bytes) {
  return std::memcmp(header.data() + at, bytes.data(), bytes.size()) == 0;
}

}  // namespace

const char* FormatName(ModuleFormat format) {
  switch (format) {
    case ModuleFormat::None:
      return "none";
    case ModuleFormat::MK:
      return "M.K.";
    case ModuleFormat::FLT4:
      return "FLT4";
    case ModuleFormat::Soundtracker15:
      return "15-sample";
    case ModuleFormat::Vxtune:
      return "VXTUNE";
    case ModuleFormat::Oktalyzer:
      return "Oktalyzer";
    case ModuleFormat::Composer669:
      return "Composer 669";
    case ModuleFormat::MKWow:
      return "M.K. 8 channels (.WOW)";
    case ModuleFormat::SixChannels:
      return "6CHN";
    case ModuleFormat::EightChannels:
      return "8CHN";
  }
  return "unknown";
}

std::string CopyPaddedName(const uint8_t* source, int n) {
  std::string name;
  for (int i = 0; i < n && source[i] != 0; ++i)
    name.push_back(static_cast<char>(source[i]));
  name.resize(static_cast<size_t>(n), ' ');
  return name;
}

std::string SongLoader::ModulePath(std::string_view file_name, std::string* extension) {
  const std::string full = platform_.ExpandPath(file_name.substr(0, kMaxFileNameLength));
  const size_t name_start = full.find_last_of("\\:") + 1;
  const std::string directory = full.substr(0, std::min(name_start, kMaxDirectoryLength));
  const std::string file_part = full.substr(name_start);
  const size_t dot = file_part.rfind('.');
  const std::string name = file_part.substr(0, std::min(dot, kMaxNameLength));
  std::string ext = dot == std::string::npos ? "" : file_part.substr(dot, kMaxExtensionLength);
  if (ext.empty()) ext = ".MOD";
  if (extension) *extension = ext;
  return (directory + name + ext).substr(0, kMaxFileNameLength);
}

bool SongLoader::LoadSong(std::string_view file_name, uint32_t offset) {
  const std::string name(file_name.substr(0, kMaxFileNameLength));
  LoadError = LoadErrorCode::None;
  store_.FreeSong();
  store_.ResetSongStore();
  LoadFormat = ModuleFormat::None;

  std::string extension;
  const std::string path = ModulePath(name, &extension);
  store_.SongBase = offset;
  const auto file = platform_.OpenFile(path);
  if (!file) {
    LoadError = LoadErrorCode::OpenFailed;
    return false;
  }
  if (!platform_.SeekFile(*file, offset)) {
    platform_.CloseFile(*file);
    LoadError = LoadErrorCode::OpenFailed;
    return false;
  }

  ModuleHeader header{};
  const int32_t got = platform_.ReadFile(*file, header.data(), kHeaderBytes);
  if (got < 0 || got < kHeaderBytes) {
    LoadError = got < 0 ? LoadErrorCode::ReadFailed : LoadErrorCode::FileEndedEarly;
    platform_.CloseFile(*file);
    return false;
  }

  bool loaded = false;
  if (header[0] == 0x69 && header[1] == 0x66) {
    LoadFormat = ModuleFormat::Composer669;
    loaded = RefuseFormat(*file, header);
  } else if (HasBytes(header, 0, "OKTASONG")) {
    LoadFormat = ModuleFormat::Oktalyzer;
    loaded = LoadOktalyzerModule(*file, header);
  } else if (HasBytes(header, 0, "VXTUNE")) {
    LoadFormat = ModuleFormat::Vxtune;
    loaded = RefuseFormat(*file, header);
  } else if (HasBytes(header, 1080, "M.K.")) {
    const bool wow = extension == ".WOW";
    LoadFormat = wow ? ModuleFormat::MKWow : ModuleFormat::MK;
    loaded = LoadTrackerModule(*file, header, wow ? 8 : 4);
  } else if (HasBytes(header, 1080, "FLT4")) {
    LoadFormat = ModuleFormat::FLT4;
    loaded = LoadTrackerModule(*file, header, 4);
  } else if (HasBytes(header, 1080, "6CHN")) {
    LoadFormat = ModuleFormat::SixChannels;
    loaded = LoadTrackerModule(*file, header, 6);
  } else if (HasBytes(header, 1080, "8CHN")) {
    LoadFormat = ModuleFormat::EightChannels;
    loaded = LoadTrackerModule(*file, header, 8);
  } else {
    LoadFormat = ModuleFormat::Soundtracker15;
    loaded = LoadSoundtrackerModule(*file, header);
  }

  // A failed load gives back what it obtained, so failed loads cost no memory.
  if (!loaded) store_.ReleaseBlocks();
  store_.SongLoaded = loaded;
  platform_.CloseFile(*file);
  return loaded;
}

bool SongLoader::RefuseFormat(platform::DosFile, const ModuleHeader&) {
  LoadError = LoadErrorCode::Unsupported;
  return false;
}

SongLoader::ReadOutcome SongLoader::ReadBytes(platform::DosFile file, uint8_t* destination,
                                              uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    const uint16_t part =
        static_cast<uint16_t>(std::min<uint32_t>(count - done, platform::kMaxHeapBlockBytes));
    const int32_t got = platform_.ReadFile(file, destination + done, part);
    if (got < 0) return ReadOutcome::Failed;
    done += static_cast<uint32_t>(got);
    if (got < part) break;
  }
  if (done == count) return ReadOutcome::Complete;
  std::memset(destination + done, 0, count - done);
  return ReadOutcome::Short;
}

void SongLoader::SeekWithin(platform::DosFile file, uint64_t position) {
  const uint32_t size = platform_.FileSize(file).value_or(0);
  platform_.SeekFile(file, static_cast<uint32_t>(std::min<uint64_t>(position, size)));
}

platform::HeapBlock SongLoader::ObtainBlock(uint16_t size_bytes) {
  const platform::HeapBlock block = platform_.GetMem(size_bytes);
  if (block) std::memset(block.bytes, 0, size_bytes);
  return block;
}

std::string LoadFailureReason(const SongLoader& loader) {
  switch (loader.LoadError) {
    case LoadErrorCode::None:
      return "not loaded";
    case LoadErrorCode::OpenFailed:
      return "the file cannot be opened or positioned at the offset";
    case LoadErrorCode::OutOfMemory:
      return "not enough memory for a pattern or sample block";
    case LoadErrorCode::ReadFailed:
      return "a read reported an error";
    case LoadErrorCode::BadHeader:
      return "the header is not a valid module of its kind";
    case LoadErrorCode::FileEndedEarly:
      return "file ended early";
    case LoadErrorCode::Unsupported:
      return std::string("format recognised but not supported: ") + FormatName(loader.LoadFormat);
  }
  return "unknown error";
}

}  // namespace songdata
