// The visitor's own modules in the page, played as the play command plays them: SongPlayer starts
// each through StartSong on a fresh emulated PC, its sound goes through the output path at the
// level render uses, and a change of device, rate or time replays a fresh PC to where the song is
// heard. The page's sound queue paces the machine as it paces the disk.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "front/setup_dialog.h"
#include "host/commands/device_names.h"
#include "host/commands/module_file.h"
#include "host/commands/song_options.h"
#include "host/commands/song_player.h"
#include "host/pc/sb_model_names.h"
#include "host/sound/output_path.h"
#include "host/web/page_bridge.h"
#include "host/web/shown_title.h"
#include "host/web/sound_pacing.h"
#include "machine/constants.h"
#include "player/player.h"
#include "songdata/song_loader.h"

namespace host::web {

namespace {

// Steps of 5 ms between looks at the page's requests, as the play command steps.
constexpr uint64_t kStepClocks = machine::kPitClockHz / 200;
constexpr int32_t kCommandCapacity = 64;
// One pass of the song, as render and play make it by default.
constexpr uint32_t kPasses = 1;
// The song's time goes to the page when it has moved this far either way (five times a second
// as it plays): each message wakes the page's thread, which shows whole seconds and a bar. The
// heard time wavers by a tick as the sound card takes its blocks.
constexpr uint32_t kSongTimeStepTicks = player::TickRate / 5;
constexpr uint32_t kNotShown = UINT32_MAX;

enum PlayResult : int32_t { kSongEnded = 0, kEndedByPage = 1, kDidNotStart = 2 };

// The page's module file and machine, as the play command's options; false with a message on
// stderr for settings the emulated PC does not offer.
bool ReadSongOptions(const char* file, const char* device, uint32_t rate_hz, const char* sb_model,
                     uint32_t free_memory_bytes, SongOptions* options) {
  if (!SbModelByName(sb_model) || free_memory_bytes > machine::kMaxFreeMemoryBytes) {
    std::cerr << "harpsbells: unknown machine settings\n";
    return false;
  }
  options->file = file;
  options->device = device;
  options->rate_hz = static_cast<uint16_t>(std::min<uint32_t>(rate_hz, UINT16_MAX));
  options->machine.sb_model = sb_model;
  options->machine.settings.free_memory_bytes = free_memory_bytes;
  return true;
}

// "3:12.5", with "over " before a song whose walk did not find its end, as info prints it.
std::string DurationText(const player::SongSpan& span) {
  const uint32_t tenths = (span.ticks * 10 + player::TickRate / 2) / player::TickRate;
  char text[32];
  std::snprintf(text, sizeof text, "%s%u:%02u.%u", span.complete ? "" : "over ", tenths / 600,
                tenths / 10 % 60, tenths % 10);
  return text;
}

class ModulePlayer {
 public:
  explicit ModulePlayer(uint32_t capture_frames)
      : capture_frames_(capture_frames),
        player_(path_, [this](const float* frames, size_t count) { OnSound(frames, count); }) {}

  PlayResult Play(const SongOptions& song);
  const std::vector<float>& captured() const { return captured_; }

 private:
  void OnSound(const float* frames, size_t frame_count);
  double QueuedFrames() const;
  uint32_t HeardTicks();
  // Waits while the queue is full, or until the page asks for something; false when it asks.
  bool WaitForQueue();
  // Runs the page's request; false when it ends the song.
  bool Obey(const std::string& command);
  // A fresh start of the page's sound, for a song replayed to another time or device.
  void RestartSound();
  void ShowDevice();

  uint32_t capture_frames_;
  std::vector<float> captured_;
  OutputPath path_;
  SongPlayer player_;
  uint64_t frames_queued_ = 0;
  std::string pending_command_;
  uint32_t shown_ticks_ = kNotShown;
};

PlayResult ModulePlayer::Play(const SongOptions& song) {
  SongStartFailure failure;
  if (!player_.Start(song, kPasses, &failure)) {
    std::cerr << "harpsbells: " << failure.error << "\n";
    return kDidNotStart;
  }
  ShowDevice();
  char text[kCommandCapacity] = {};
  for (;;) {
    if (!pending_command_.empty() || PageTakeSongCommand(text, kCommandCapacity)) {
      const std::string command = pending_command_.empty() ? text : pending_command_;
      pending_command_.clear();
      if (!Obey(command)) return kEndedByPage;
      continue;
    }
    if (player_.Ended()) {
      // The song's last sound is heard before the next song starts.
      if (!WaitForQueue()) continue;
      if (QueuedFrames() > 0) {
        PageWait(kMinWaitMs);
        continue;
      }
      PageShowSongTime(player_.total_ticks(), player_.total_ticks());
      return kSongEnded;
    }
    player_.Run(kStepClocks);
    const uint32_t heard = HeardTicks();
    if (shown_ticks_ == kNotShown || heard + kSongTimeStepTicks <= shown_ticks_ ||
        heard >= shown_ticks_ + kSongTimeStepTicks) {
      shown_ticks_ = heard;
      PageShowSongTime(heard, player_.total_ticks());
    }
    WaitForQueue();
  }
}

void ModulePlayer::OnSound(const float* frames, size_t frame_count) {
  const size_t wanted = size_t{capture_frames_} * 2;
  for (size_t i = 0; i < frame_count * 2 && captured_.size() < wanted; ++i)
    captured_.push_back(frames[i]);
  PageQueueSound(frames, static_cast<uint32_t>(frame_count));
  frames_queued_ += frame_count;
}

double ModulePlayer::QueuedFrames() const {
  return std::max(0.0, static_cast<double>(frames_queued_) - PagePlayedFrames());
}

uint32_t ModulePlayer::HeardTicks() {
  const uint32_t ahead =
      static_cast<uint32_t>(QueuedFrames() * player::TickRate / machine::kHostSampleRateHz);
  const uint32_t made = player_.elapsed_ticks();
  return made - std::min(made, ahead);
}

bool ModulePlayer::WaitForQueue() {
  double queued = QueuedFrames();
  if (queued <= kQueueHighFrames) return true;
  char text[kCommandCapacity] = {};
  while (queued > kQueueLowFrames) {
    // A paused page plays nothing: its requests are still taken.
    if (PageTakeSongCommand(text, kCommandCapacity)) {
      pending_command_ = text;
      return false;
    }
    const double wait_ms = (queued - kQueueLowFrames) * 1000 / machine::kHostSampleRateHz;
    // A request ends the wait at once, so the wait can be as long as the queue lasts.
    PageWait(std::max(kMinWaitMs, wait_ms));
    queued = QueuedFrames();
  }
  return true;
}

bool ModulePlayer::Obey(const std::string& command) {
  const size_t space = command.find(' ');
  const std::string verb = command.substr(0, space);
  const std::string value = space == std::string::npos ? "" : command.substr(space + 1);
  if (verb == "end") return false;
  SongStartFailure failure;
  const uint32_t heard = HeardTicks();
  SongOptions changed = player_.options();
  bool done = false;
  if (verb == "seek") {
    done = player_.Seek(static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10)), &failure);
  } else if (verb == "device") {
    changed.device = value;
    done = player_.ChangeAt(changed, heard, &failure);
  } else if (verb == "rate") {
    changed.rate_hz = static_cast<uint16_t>(std::strtoul(value.c_str(), nullptr, 10));
    done = player_.ChangeAt(changed, heard, &failure);
  } else {
    return true;  // a request this player does not know is left alone
  }
  if (!done) {
    std::cerr << "harpsbells: " << failure.error << "\n";
    return true;
  }
  RestartSound();
  ShowDevice();
  return true;
}

void ModulePlayer::RestartSound() {
  PageRestartSound();
  frames_queued_ = 0;
  shown_ticks_ = kNotShown;
}

void ModulePlayer::ShowDevice() {
  SongSession& session = player_.session();
  PageShowSongDevice(session.device().Name().c_str(), session.player().MixRate);
}

// The browser's C library starts with a umask of 0777, so the module's staged copy would be made
// unreadable; a Unix process starts with 022.
void UseUsualUmask() {
  umask(022);
}

std::unique_ptr<ModulePlayer> last_player;
std::string module_info;
std::string module_link;
std::string device_choices;

}  // namespace

}  // namespace host::web

extern "C" {

// What the page lists for a module file: "title\tformat\tduration" as info prints them, or
// "\t" and why the file does not load.
EMSCRIPTEN_KEEPALIVE const char* hb_module_info(const char* file, const char* sb_model,
                                                uint32_t free_memory_bytes) {
  using namespace host;
  using namespace host::web;
  UseUsualUmask();
  SongOptions options;
  if (!ReadSongOptions(file, "Speaker", front::kDefaultRate, sb_model, free_memory_bytes,
                       &options)) {
    module_info = "\tthe machine settings are unknown";
    return module_info.c_str();
  }
  StartedSong song;
  SongStartFailure failure;
  try {
    if (!StartSong(options, kPasses, nullptr, &song, &failure)) {
      module_info = "\t" + failure.error;
      return module_info.c_str();
    }
  } catch (const std::exception& e) {
    module_info = std::string("\tthe emulated PC stopped: ") + e.what();
    return module_info.c_str();
  }
  SongSession& session = *song.session;
  const std::string title = ShownTitle(session.store().SongTitle);
  module_info = (title.empty() ? "untitled song" : title) + "\t" +
                songdata::FormatName(session.program().song_loader().LoadFormat) + "\t" +
                DurationText(session.player().WalkSong(/*loop=*/false));
  return module_info.c_str();
}

// Plays a module file to its end or until the page ends it: 0 when the song ended, 1 when the page
// ended it, 2 when it did not start (the reason on stderr). `capture_frames` frames of its sound
// from the start are kept for hb_module_sound.
EMSCRIPTEN_KEEPALIVE int32_t hb_play_module(const char* file, const char* device, uint32_t rate_hz,
                                            const char* sb_model, uint32_t free_memory_bytes,
                                            uint32_t capture_frames) {
  using namespace host;
  using namespace host::web;
  UseUsualUmask();
  SongOptions options;
  if (!ReadSongOptions(file, device, rate_hz, sb_model, free_memory_bytes, &options))
    return kDidNotStart;
  last_player.reset();
  last_player = std::make_unique<ModulePlayer>(capture_frames);
  try {
    return last_player->Play(options);
  } catch (const std::exception& e) {
    std::cerr << "harpsbells: the emulated PC stopped: " << e.what() << "\n";
    return kDidNotStart;
  }
}

// The last module's sound from its start, interleaved stereo floats at 48 kHz, as the output path
// gives them (render's --format f32), as far as it was asked for.
EMSCRIPTEN_KEEPALIVE const float* hb_module_sound() {
  return host::web::last_player ? host::web::last_player->captured().data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE uint32_t hb_module_sound_frames() {
  return host::web::last_player
             ? static_cast<uint32_t>(host::web::last_player->captured().size() / 2)
             : 0;
}

// A link's device (as people type it) and rate for a module, checked as a link to the disk checks
// them: "name\trate" with the device's configuration name, or "\t" and why not.
EMSCRIPTEN_KEEPALIVE const char* hb_module_link(const char* device, uint32_t rate_hz) {
  using namespace host;
  using namespace host::web;
  std::string error;
  const auto name = ResolveDeviceName(device, &error);
  if (!name) {
    module_link = "\tthe link's device: " + error;
  } else if (!RateChoiceOf(rate_hz)) {
    module_link =
        "\tthe link's rate is " + std::to_string(rate_hz) + " Hz; the page offers " + RateList();
  } else {
    module_link = *name + "\t" + std::to_string(rate_hz);
  }
  return module_link.c_str();
}

// The largest module file the program loads, in bytes.
EMSCRIPTEN_KEEPALIVE double hb_largest_module_bytes() {
  return static_cast<double>(host::kLargestModuleFileBytes);
}

// The setup dialog's devices, one a line: the name the device registers, a tab, the label.
EMSCRIPTEN_KEEPALIVE const char* hb_device_choices() {
  using namespace host::web;
  device_choices.clear();
  for (const front::DeviceChoice& choice : front::DeviceChoices) {
    std::string label(choice.Description);
    label = ShownTitle(label);
    device_choices += std::string(choice.Device) + "\t" + label + "\n";
  }
  return device_choices.c_str();
}

}  // extern "C"
