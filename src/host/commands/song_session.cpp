/*
 * Runs one song on an emulated PC. ModuleSource settles which folder the drive maps to and the
 * module's DOS name. SongSession builds the machine, platform and program, then drives the disk's
 * own start-up, device choice, load and play, and Ended decides when all sound has drained. Start
 * must succeed before Run and Ended mean anything, and the destructor stops a started song and
 * releases the song store's blocks. DeviceNames and AllDeviceNames list the registered devices,
 * the latter from a throwaway machine.
 */
#include "host/commands/song_session.h"

#include <algorithm>

#include "host/commands/exit_status.h"
#include "host/commands/module_file.h"

namespace host {

uint32_t TickLimitForPasses(const player::Player& player, uint32_t passes) {
  // No limit at all: the song loops for ever.
  if (passes == 0) return 0;
  if (passes == 1) {
    // A song that ends by itself keeps its own end, tick for tick.
    const player::SongSpan span = player.WalkSong(/*loop=*/false);
    // A looping or incomplete walk is cut at its walked ticks; for example, {ticks 3000, loops
    // true} gives 3000. A song that ends by itself gets 0, no limit, so it stops at its own end.
    return span.loops || !span.complete ? span.ticks : 0;
  }
  return player.TicksForPasses(passes);
}

bool ModuleSource::StageHostFile(const std::filesystem::path& file, std::string* error) {
  // Any earlier scratch drive is replaced, and drive_root_ is set only once the copy has
  // succeeded.
  scratch_ = std::make_unique<ScratchDrive>();
  dos_name_ = ScratchModuleName(file);
  if (!scratch_->Create(error) || !CopyModuleFile(file, scratch_->root() / dos_name_, error))
    return false;
  drive_root_ = scratch_->root();
  return true;
}

void ModuleSource::UseDrive(const std::filesystem::path& dir, const std::string& dos_name) {
  drive_root_ = dir;
  dos_name_ = dos_name;
}

SongSession::SongSession(const machine::MachineSettings& settings)
    : pc_(settings), platform_(pc_), program_(platform_) {}

SongSession::~SongSession() {
  // The song is stopped first, so its blocks are released only after it no longer plays.
  if (started_) Stop();
  program_.song_store().ReleaseBlocks();
}

bool SongSession::Start(const SongRequest& request, std::string* error, int* status) {
  output::DeviceRegistry& registry = program_.device_registry();
  songdata::SongLoader& loader = program_.song_loader();
  front::SongStart& song_start = program_.song_start();
  // The units' start-up: devices registered, the player reset.
  program_.StartUnits();

  output::OutputDevice* device = registry.FindDevice(request.device_name);
  if (device == nullptr) {
    *error = "no device is called \"" + request.device_name +
             "\" (devices: " + DeviceNames(program_) + ")";
    *status = kExitBadInput;
    return false;
  }

  // The disk's preparation, with the requested device and rate in place of the configured ones.
  // One pass ends through the player's own end; more passes loop as the disk does.
  song_start.PrepareOutput(/*loop=*/request.passes != 1);
  // A device whose Detect fails falls back to Speaker, which is what ChooseDevice and
  // StartLoadedSong then get.
  if (!device->Detect()) device = registry.FindDevice("Speaker");
  song_start.ChooseDevice(device, request.rate_hz);

  if (!loader.LoadSong(request.dos_name, request.offset)) {
    const std::string& name =
        request.display_name.empty() ? request.dos_name : request.display_name;
    *error = "cannot load " + name +
             (request.offset != 0 ? " at offset " + std::to_string(request.offset) : "") + ": " +
             LoadFailureReason(loader);
    *status = kExitBadInput;
    return false;
  }
  // This is set after LoadSong, since the walk needs the loaded song.
  program_.player().TickLimit = TickLimitForPasses(program_.player(), request.passes);
  song_start.StartLoadedSong({device, request.rate_hz});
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
  if (timer.state().IdleFlag == 0 || timer.state().PlayingBlock != nullptr) return false;
  return std::none_of(player.Blocks.begin(), player.Blocks.end(),
                      [](const output::SampleBlock& block) { return block.Full != 0; });
}

void SongSession::Stop() {
  if (!started_) return;
  program_.song_start().StopSong();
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

// A separate machine with its units started has every device registered, so names can be listed
// before any song is loaded.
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
