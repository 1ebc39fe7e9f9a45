#pragma once
// One module played on a fresh emulated PC exactly as the disk starts a song, through the same
// door (front::SongStart), with the requested device and rate in place of the configured ones and
// the speakers cabled for the device. The render and play commands run it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "front/program.h"
#include "host/files/scratch_drive.h"
#include "host/pc/dac_pair_cabling.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "player/player.h"
#include "songdata/song_store.h"

namespace host {

struct SongRequest {
  // The module as the emulated DOS opens it, and where in that file it begins.
  std::string dos_name;
  // The file as the user named it, for messages.
  std::string display_name;
  uint32_t offset = 0;
  std::string device_name = "Speaker";
  // The disk's own default when nothing is configured.
  uint16_t rate_hz = 10000;
  // Passes of the song to play: 0 loops it for ever, as the disk does; 1 stops where the song
  // ends by itself or first jumps back to a row it has played; more play the repeating part
  // again that many times less one.
  uint32_t passes = 0;
};

// Where the module comes from: a host file is staged under a DOS name in a scratch directory
// that the emulated drive maps; with --dir, the name is opened on that drive as it stands.
class ModuleSource {
 public:
  // Copies `file` onto a scratch drive; false with `error` set on failure.
  bool StageHostFile(const std::filesystem::path& file, std::string* error);
  void UseDrive(const std::filesystem::path& dir, const std::string& dos_name);

  const std::filesystem::path& drive_root() const { return drive_root_; }
  const std::string& dos_name() const { return dos_name_; }

 private:
  std::filesystem::path drive_root_;
  std::string dos_name_;
  std::unique_ptr<ScratchDrive> scratch_;
};

class SongSession {
 public:
  explicit SongSession(const machine::MachineSettings& settings);
  ~SongSession();
  SongSession(const SongSession&) = delete;
  SongSession& operator=(const SongSession&) = delete;

  // Everything before the first frame: units, configuration, load, start. False with a one-line
  // `error` when the device is unknown or the module does not load; `status` is then the exit
  // status that fits (2 for a name that is no device or a module that does not load).
  bool Start(const SongRequest& request, std::string* error, int* status);
  // Lets the emulated PC run for `clocks` input clocks.
  void Run(uint64_t clocks);
  // The song has reached its end (without looping) and the last block has been played.
  bool Ended();
  // Stops playback and output as the disk does when a song changes.
  void Stop();

  machine::Machine& pc() { return pc_; }
  front::Program& program() { return program_; }
  player::Player& player() { return program_.player(); }
  songdata::SongStore& store() { return program_.song_store(); }
  const output::OutputDevice& device() const { return *device_; }

 private:
  machine::Machine pc_;
  platform::Platform platform_;
  front::Program program_;
  DacPairCabling cabling_{pc_, program_.device_registry()};
  output::OutputDevice* device_ = nullptr;
  bool started_ = false;
};

// The player's tick limit for `passes` passes of its loaded song (0: none, it loops for ever or
// ends by itself).
uint32_t TickLimitForPasses(const player::Player& player, uint32_t passes);

// The device names in registry order, for messages.
std::string DeviceNames(front::Program& program);
// Every device of the registry, in registry order.
std::vector<std::string> AllDeviceNames();

}  // namespace host
