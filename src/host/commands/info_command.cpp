// harpsbells info: a module loaded on the emulated PC through LoadSong, and what the song store
// then holds.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "front/program.h"
#include "host/commands/commands.h"
#include "host/commands/exit_status.h"
#include "host/commands/module_file.h"
#include "host/commands/option_checks.h"
#include "host/datafile/layout.h"
#include "host/files/scratch_drive.h"
#include "machine/machine.h"
#include "output/device_registry.h"
#include "output/timer_service.h"
#include "platform/platform.h"
#include "player/player.h"
#include "songdata/song_loader.h"
#include "songdata/song_store.h"

namespace host {

namespace {

struct InfoOptions {
  std::string file;
  uint32_t offset = 0;
  uint32_t free_memory_bytes = machine::MachineSettings{}.free_memory_bytes;
};

// Names and titles are raw bytes: anything outside printable ASCII is shown as \xNN.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u > 0x7E) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The drive that holds the module, and the name the program opens it by.
struct Drive {
  std::filesystem::path root;
  std::string name;
  ScratchDrive scratch;
};

// The file's own directory, unless the DOS name the loader opens there is not the file alone
// (another file with the same 8.3 form, or ".MOD" added to a name without extension): then a
// scratch directory holding only a copy of it.
bool ChooseDrive(const std::filesystem::path& file, Drive& drive, std::string* error) {
  const std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
  const std::string name = file.filename().string();
  machine::MachineSettings settings;
  settings.drive_root = dir;
  machine::Machine pc(settings);
  platform::Platform platform(pc);
  songdata::SongStore store(platform);
  songdata::SongLoader loader(platform, store);
  const std::string wanted = loader.ModulePath(name);
  int matches = 0;
  bool file_matches = false;
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator(dir, failure)) {
    if (loader.ModulePath(entry.path().filename().string()) != wanted) continue;
    ++matches;
    file_matches = file_matches || entry.path().filename() == file.filename();
  }
  if (!failure && matches == 1 && file_matches && pc.drive().ExpandPath(name) == wanted) {
    drive.root = dir;
    drive.name = name;
    return true;
  }
  drive.name = ScratchModuleName(file);
  if (!drive.scratch.Create(error) ||
      !CopyModuleFile(file, drive.scratch.root() / drive.name, error))
    return false;
  drive.root = drive.scratch.root();
  return true;
}

// The length of one pass as M:SS.s, and where the song jumps back to when it does.
std::string DurationLines(platform::Platform& platform, const songdata::SongStore& store) {
  // The player is never started: it only walks the song.
  output::DeviceRegistry registry;
  output::TimerService timer(platform, registry);
  const player::Player player(platform, store, timer, registry);
  const player::SongSpan span = player.WalkSong(/*loop=*/false);
  const uint32_t tenths = (span.ticks * 10 + player::TickRate / 2) / player::TickRate;
  char text[96];
  std::snprintf(text, sizeof text, "duration: %s%u:%02u.%u\n", span.complete ? "" : "over ",
                tenths / 600, tenths / 10 % 60, tenths % 10);
  std::string lines = text;
  if (span.loops) {
    std::snprintf(text, sizeof text, "loops to: order %u row %u\n", span.loop_order, span.loop_row);
    lines += text;
  }
  return lines;
}

// One song of the file loaded as the disk loads it: what the store holds, and why it did not
// load when it did not.
struct SongReport {
  bool loaded = false;
  std::string details;  // the lines of a single module's report
  std::string summary;  // one line: title, format, duration
  std::string failure;  // why it did not load
};

SongReport LoadAndDescribe(const InfoOptions& options, const Drive& drive, uint32_t offset) {
  machine::MachineSettings settings;
  settings.drive_root = drive.root;
  settings.free_memory_bytes = options.free_memory_bytes;
  machine::Machine pc(settings);
  platform::Platform platform(pc);
  // The song loads into the memory the disk, render and play leave it: the sound output has
  // claimed its DMA buffer first, so one --free-memory gives one answer in every command.
  front::Program program(platform);
  program.StartUnits();
  program.timer_service().InitOutput();
  songdata::SongStore& store = program.song_store();
  songdata::SongLoader& loader = program.song_loader();
  store.InitSongStore();
  SongReport report;
  report.loaded = loader.LoadSong(drive.name, offset);

  std::ostringstream out;
  out << "format: " << static_cast<int>(loader.LoadFormat) << " "
      << songdata::FormatName(loader.LoadFormat) << "\n";
  out << "error: " << static_cast<int>(loader.LoadError) << "\n";
  out << "loaded: " << (report.loaded ? "yes" : "no") << "\n";
  out << "channels: " << int{store.ChannelCount} << "\n";
  out << "patterns: " << int{store.PatternCount} << "\n";
  out << "length: " << int{store.SongLength} << "\n";
  out << "restart: " << int{store.RestartPosition} << "\n";
  out << "speed: " << store.InitialSpeed << "\n";
  out << "title: " << Quoted(store.SongTitle) << "\n";
  const std::string duration = report.loaded ? DurationLines(platform, store) : "";
  out << duration;
  for (int q = 1; q <= songdata::kMaxSamples; ++q) {
    const songdata::SampleRecord& sample = store.Samples[q];
    if (sample.Length <= 0) continue;
    out << "sample " << q << ": " << Quoted(sample.Name) << " length " << sample.Length << " loop "
        << sample.LoopStart << " " << sample.LoopLength << " volume " << int{sample.Volume} << "\n";
  }
  report.details = out.str();
  if (report.loaded) {
    // "duration: 3:12.5" without its key, on the summary line.
    const std::string first = duration.substr(0, duration.find('\n'));
    report.summary =
        Quoted(store.SongTitle) + ", " + songdata::FormatName(loader.LoadFormat) + ", " + first;
  } else {
    report.failure = LoadFailureReason(loader);
  }
  store.FreeSong();
  return report;
}

// A data file (songs.h&b, in any case) given without --offset: its nine songs, one a line.
bool IsDataFileName(const std::filesystem::path& file) {
  std::string name = file.filename().string();
  for (char& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "songs.h&b";
}

int InfoDataFile(const InfoOptions& options, const Drive& drive) {
  struct Song {
    std::string name;
    uint32_t offset;
  };
  std::vector<Song> songs;
  for (int item = 1; item <= datafile::kItemCount; ++item) {
    for (const datafile::SongSlot& slot : datafile::kItemSlots) {
      if (slot.item == item) songs.push_back({"item " + std::to_string(item), slot.offset});
    }
  }
  songs.push_back({"hidden song", datafile::kHiddenSongOffset});
  int status = 0;
  for (const Song& song : songs) {
    const SongReport report = LoadAndDescribe(options, drive, song.offset);
    std::cout << song.name << " at offset " << song.offset << ": "
              << (report.loaded ? report.summary : "does not load: " + report.failure) << "\n";
    if (!report.loaded) status = kExitBadInput;
  }
  return status;
}

int Info(const InfoOptions& options, bool offset_given) {
  Drive drive;
  std::string error;
  if (!CheckModuleFile(options.file, &error)) {
    std::cerr << "harpsbells: " << error << "\n";
    return kExitBadInput;
  }
  if (!ChooseDrive(options.file, drive, &error)) {
    std::cerr << "harpsbells: " << error << "\n";
    return kExitHostFailure;
  }
  if (!offset_given && IsDataFileName(options.file)) return InfoDataFile(options, drive);
  const SongReport report = LoadAndDescribe(options, drive, options.offset);
  std::cout << report.details << std::flush;
  if (!report.loaded) {
    std::cerr << "harpsbells: cannot load " << options.file
              << (options.offset != 0 ? " at offset " + std::to_string(options.offset) : "") << ": "
              << report.failure << "\n";
    return kExitBadInput;
  }
  return 0;
}

}  // namespace

void AddInfoCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand(
      "info", "Load a module on the emulated PC and show what the song store holds");
  command->add_option("FILE", options->file, "Module file, or a data file with --offset")
      ->required();
  CLI::Option* offset =
      command
          ->add_option("--offset", options->offset,
                       "Byte offset of the module in the file (without it, a data file named "
                       "songs.h&b lists its nine songs)")
          ->check(WholeNumberBetween(0, UINT32_MAX, " bytes"))
          ->capture_default_str();
  command
      ->add_option("--free-memory", options->free_memory_bytes,
                   "Largest free heap block at start, in bytes")
      ->check(WholeNumberBetween(0, machine::kMaxFreeMemoryBytes, " bytes"))
      ->capture_default_str();
  command->callback([options, offset, &action] {
    action = [options, offset] { return Info(*options, offset->count() > 0); };
  });
}

}  // namespace host
