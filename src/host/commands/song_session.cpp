#include "host/commands/song_session.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "host/commands/exit_status.h"
#include "host/commands/module_file.h"
#include "host/dac_pair_cabling.h"

namespace host {

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

uint32_t TickLimitForPasses(const player::Player& player, uint32_t passes) {
  if (passes == 0) return 0;
  if (passes == 1) {
    // A song that ends by itself keeps its own end, tick for tick.
    const player::SongSpan span = player.WalkSong(/*loop=*/false);
    return span.loops || !span.complete ? span.ticks : 0;
  }
  return player.TicksForPasses(passes);
}

ModuleSource::~ModuleSource() {
  if (!scratch_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
}

bool ModuleSource::StageHostFile(const std::filesystem::path& file, std::string* error) {
  std::string pattern = (std::filesystem::temp_directory_path() / "harpsbells-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    *error = "cannot create a scratch directory";
    return false;
  }
  scratch_ = pattern;
  // The loader reads ".WOW" as an 8-channel module; every other name is an ordinary module.
  dos_name_ = Upper(file.extension().string()) == ".WOW" ? "SONG.WOW" : "SONG.MOD";
  if (!CopyModuleFile(file, scratch_ / dos_name_, error)) return false;
  drive_root_ = scratch_;
  return true;
}

void ModuleSource::UseDrive(const std::filesystem::path& dir, const std::string& dos_name) {
  drive_root_ = dir;
  dos_name_ = dos_name;
}

SongSession::SongSession(const machine::MachineSettings& settings)
    : pc_(settings), platform_(pc_), program_(platform_) {}

SongSession::~SongSession() {
  if (started_) Stop();
  program_.song_store().ReleaseBlocks();
}

bool SongSession::Start(const SongRequest& request, std::string* error, int* status) {
  output::TimerService& timer = program_.timer_service();
  output::DeviceRegistry& registry = program_.device_registry();
  songdata::SongLoader& loader = program_.song_loader();
  player::Player& player = program_.player();
  // The units' start-up: devices registered, the player reset.
  program_.StartUnits();

  output::OutputDevice* device = registry.FindDevice(request.device_name);
  if (device == nullptr) {
    *error = "no device is called \"" + request.device_name +
             "\" (devices: " + DeviceNames(program_) + ")";
    *status = kExitBadInput;
    return false;
  }

  // PrepareAudio's steps, with the configuration step taking the requested device and rate.
  timer.DebugOverlay = 0;
  // One pass ends through the player's own end; more passes loop as the disk does.
  const bool loop = request.passes != 1;
  player.LoopIfRestartValid = loop ? 1 : 0;
  player.AlwaysLoop = loop ? 1 : 0;
  timer.InitOutput();
  program_.song_store().InitSongStore();
  if (!device->Detect()) device = registry.FindDevice("Speaker");
  registry.SelectDevice(device);
  player.MaxMixRate = request.rate_hz;
  CableForDevice(pc_, device->Name());

  // PlaySelectedSong.
  if (!loader.LoadSong(request.dos_name, request.offset)) {
    const std::string& name =
        request.display_name.empty() ? request.dos_name : request.display_name;
    *error = "cannot load " + name +
             (request.offset != 0 ? " at offset " + std::to_string(request.offset) : "") + ": " +
             LoadFailureReason(loader);
    *status = kExitBadInput;
    return false;
  }
  registry.SelectDevice(device);
  player.SelectMixRate(request.rate_hz);
  player.TickLimit = TickLimitForPasses(player, request.passes);
  player.PlayerStart();
  timer.DmaTrim = 1;
  for (auto& level : player.ChannelLevel)
    level = 255;
  device_ = device;
  started_ = true;
  return true;
}

void SongSession::Run(uint64_t clocks) {
  pc_.AdvanceClocks(clocks);
}

bool SongSession::Ended() {
  const player::Player& player = program_.player();
  if (!started_ || player.Playing != 0) return false;
  // Every rendered block has gone through the device and the queue has found nothing more.
  const output::TimerService& timer = program_.timer_service();
  if (timer.IdleFlag == 0 || timer.PlayingBlock != nullptr) return false;
  return std::none_of(player.Blocks.begin(), player.Blocks.end(),
                      [](const output::SampleBlock& block) { return block.Full != 0; });
}

void SongSession::Stop() {
  if (!started_) return;
  program_.player().PlayerStop();
  program_.timer_service().StopOutput();
  started_ = false;
}

std::string DeviceNames(front::Program& program) {
  std::string names;
  for (output::OutputDevice* d = program.device_registry().DeviceList; d != nullptr;
       d = d->Next()) {
    if (!names.empty()) names += ", ";
    names += d->Name();
  }
  return names;
}

}  // namespace host

namespace host {

std::vector<std::string> AllDeviceNames() {
  machine::Machine pc;
  platform::Platform platform(pc);
  front::Program program(platform);
  program.StartUnits();
  std::vector<std::string> names;
  for (output::OutputDevice* d = program.device_registry().DeviceList; d != nullptr;
       d = d->Next()) {
    names.push_back(d->Name());
  }
  return names;
}

}  // namespace host
