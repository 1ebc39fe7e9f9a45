// The music disk in a browser page: the same run as the native window, with the page in place of
// SDL. The program runs in a Web Worker of its own (pc-worker.js). When the sound queue holds
// enough, the machine waits on the worker's thread until the AudioWorklet has played some of it,
// so the audio clock paces the machine as the sound card does natively: no catch-up, a bounded
// queue.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "front/selection_screen.h"
#include "front/setup_dialog.h"
#include "host/commands/device_names.h"
#include "host/console/bios_keys.h"
#include "host/console/text_echo.h"
#include "host/headless/key_script.h"
#include "host/headless/script_player.h"
#include "host/pc/disk_run.h"
#include "host/pc/display_watch.h"
#include "host/pc/sb_model_names.h"
#include "host/web/disk_menu.h"
#include "host/web/page_bridge.h"
#include "host/web/shown_title.h"
#include "host/web/sound_pacing.h"
#include "machine/constants.h"
#include "output/output_device.h"
#include "wiring/hook.h"

namespace host::web {

namespace {

// The page's files: the disk's data below, the user's configuration (kept by the page) above.
constexpr const char* kUserDirectory = "/user";
constexpr const char* kDiskDirectory = "/disk";
constexpr const char* kDiskFile = "/disk/songs.h&b";
// An unpaced run sends the picture of its moment this often.
constexpr double kUnpacedPictureMs = 200;
constexpr uint32_t kBlocksPerClockRead = 16;
// Room for a key's name and for a tap ("tap 0.123456 0.123456").
constexpr int32_t kKeyNameCapacity = 32;
constexpr const char* kTapPrefix = "tap ";

void ToRgba(const machine::DisplayFrame& frame, std::vector<uint8_t>& rgba) {
  rgba.resize(frame.pixels.size() * 4);
  uint8_t* out = rgba.data();
  for (uint8_t index : frame.pixels) {
    const uint8_t* colour = &frame.palette_rgb[index * 3];
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    out[3] = 0xFF;
    out += 4;
  }
}

// What a link asks for: a song of the menu, a device and rate chosen in the setup dialog (and
// not saved), and whether the start runs unpaced until the song plays.
struct LinkRequest {
  int song_item = 0;       // 1..8; 0 for the song the menu starts with
  int device_choice = -1;  // index into the dialog's devices; -1 for none
  int rate_choice = -1;    // index into the dialog's rates
  bool skip = false;

  bool empty() const { return song_item == 0 && device_choice < 0 && !skip; }
};

struct RunOptions {
  machine::MachineSettings settings;
  std::string key_script;
  uint64_t end_clocks = machine::kNever;
  uint32_t capture_frames = 0;
  bool paced = true;
  LinkRequest link;
};

// The keys a user presses for a link: the dialog's choice without saving it, Start, then the
// menu's cursor to the song and Enter.
std::vector<std::string> LinkKeys(const LinkRequest& link) {
  std::vector<std::string> keys;
  if (link.device_choice >= 0) {
    keys = {"Down", "Enter"};  // Configure
    keys.insert(keys.end(), static_cast<size_t>(link.device_choice), "Down");
    keys.push_back("Enter");
    keys.insert(keys.end(), static_cast<size_t>(link.rate_choice), "Down");
    keys.insert(keys.end(), {"Enter", "n"});
  }
  keys.push_back("Enter");  // Start
  if (link.song_item != 0 && link.song_item != front::kFirstItem) {
    const std::vector<std::string> moves = KeysToItem(front::kFirstItem, link.song_item);
    keys.insert(keys.end(), moves.begin(), moves.end());
    keys.push_back("Enter");
  }
  return keys;
}

// One run of the disk and what the page may read after it: the sound captured from its start.
class WebRun {
 public:
  explicit WebRun(const RunOptions& options) : options_(options), run_(options.settings) {}

  int Run();
  const std::vector<int16_t>& captured() const { return captured_; }
  double emulated_seconds() const {
    return static_cast<double>(run_.pc().Now()) / machine::kPitClockHz;
  }

 private:
  void OnSound(const float* frames, size_t frame_count);
  void OnRetrace(uint64_t now_clocks);
  void Send(const machine::DisplayFrame& picture, uint64_t audio_frame);
  void Capture(const float* frames, size_t frame_count);
  void TakeKeys();
  // A tap at (x, y), fractions of the picture: on a title of the menu, the keys that play its
  // song; anywhere else Enter.
  void Tap(double x, double y);
  // Once a link's keys are taken and its song plays on the menu, an unpaced start turns paced.
  void FinishSkipWhenThere();
  std::string ShownSongTitle();
  // The menu's item (1..8) whose song plays; 0 for none or the hidden song.
  int PlayingItem();
  void ReportNowPlaying();

  RunOptions options_;
  DiskRun run_;
  uint64_t frames_queued_ = 0;
  std::vector<int16_t> captured_;
  std::vector<uint8_t> rgba_;
  machine::DisplayFrame frame_;
  machine::DisplayFrame sent_;
  double last_picture_ms_ = 0;
  uint32_t blocks_since_clock_ = 0;
  bool picture_wanted_ = true;
  uint64_t frames_made_ = 0;
  // Frames made while a link's start ran unpaced: the page's sound starts after them.
  uint64_t skipped_frames_ = 0;
  bool skipping_ = false;
  std::string pending_tap_;
  MenuTitles titles_;
  bool reported_ = false;
  std::string reported_title_;
  const output::OutputDevice* reported_device_ = nullptr;
  int reported_item_ = 0;
  uint16_t reported_rate_ = 0;
};

int WebRun::Run() {
  KeyScript steps;
  if (!options_.key_script.empty()) {
    std::istringstream in(options_.key_script);
    std::string error;
    auto parsed = ParseKeyScript(in, &error);
    if (!parsed) {
      std::cerr << "harpsbells: key script: " << error << "\n";
      return 2;
    }
    steps = std::move(*parsed);
  }
  machine::Machine& pc = run_.pc();
  // The program's text, as the native program echoes it, reaches the page's message.
  TextEcho echo(stdout, /*keep_bell=*/false);
  echo.Follow(pc.console());
  titles_ = ReadDiskMenuTitles(kDiskFile);
  if (!options_.link.empty()) {
    for (const std::string& name : LinkKeys(options_.link)) {
      if (const auto key = KeyByName(name)) pc.PushKey(*key);
    }
    skipping_ = options_.link.skip;
    if (skipping_) options_.paced = false;
  }
  wiring::Subscription key_wait = pc.waiting_for_key.Subscribe([this] { FinishSkipWhenThere(); });
  DisplayWatch watch(pc);
  pc.audio().set_sink([this](const float* frames, size_t count) { OnSound(frames, count); });
  wiring::Subscription retrace = pc.retrace_started.Subscribe([this, &watch](uint64_t now_clocks) {
    // Unpaced, a picture is sent a few times a second only.
    const bool wanted = options_.paced || picture_wanted_;
    if (wanted && watch.MayHaveChanged(frame_.width_px)) OnRetrace(now_clocks);
    TakeKeys();
    ReportNowPlaying();
  });
  std::unique_ptr<ScriptPlayer> script;
  if (!steps.empty() || options_.end_clocks != machine::kNever) {
    auto show_shot = [this](const std::string& file, const machine::DisplayFrame& frame,
                            std::string*) {
      ToRgba(frame, rgba_);
      PageTakeShot(file.c_str(), rgba_.data(), frame.width_px, frame.height_px);
      return true;
    };
    script = std::make_unique<ScriptPlayer>(pc, std::move(steps), show_shot, options_.end_clocks);
  }
  last_picture_ms_ = PageNowMs();
  const int exit_code = run_.Run();
  pc.FlushAudio();
  echo.Finish();
  std::fflush(stdout);
  key_wait.Reset();
  retrace.Reset();
  pc.audio().set_sink(nullptr);
  return exit_code;
}

void WebRun::OnSound(const float* frames, size_t frame_count) {
  Capture(frames, frame_count);
  frames_made_ += frame_count;
  if (!options_.paced) {
    // The clock is read every few blocks only: asking the page costs more than a block.
    if (++blocks_since_clock_ % kBlocksPerClockRead == 0 &&
        PageNowMs() - last_picture_ms_ >= kUnpacedPictureMs) {
      last_picture_ms_ = PageNowMs();
      picture_wanted_ = true;
    }
    return;
  }
  PageQueueSound(run_.output().ToFloat(frames, frame_count), static_cast<uint32_t>(frame_count));
  frames_queued_ += frame_count;
  // Past the high mark the machine waits until the queue is down to the low mark, so it wakes
  // some thirty times a second rather than at every block.
  double queued = static_cast<double>(frames_queued_) - PagePlayedFrames();
  if (queued <= kQueueHighFrames) return;
  while (queued > kQueueLowFrames) {
    const double wait_ms = (queued - kQueueLowFrames) * 1000 / machine::kHostSampleRateHz;
    PageWait(std::max(kMinWaitMs, wait_ms));
    queued = static_cast<double>(frames_queued_) - PagePlayedFrames();
  }
}

void WebRun::Capture(const float* frames, size_t frame_count) {
  const size_t wanted = size_t{options_.capture_frames} * 2;
  const size_t samples = frame_count * 2;
  if (captured_.size() >= wanted) return;
  const int16_t* pcm = run_.output().ToPcm16(frames, frame_count);
  for (size_t i = 0; i < samples && captured_.size() < wanted; ++i)
    captured_.push_back(pcm[i]);
}

void WebRun::OnRetrace(uint64_t now_clocks) {
  picture_wanted_ = false;
  run_.pc().CaptureDisplay(frame_);
  // Unpaced, a picture is shown as soon as the page has its thread.
  const uint64_t at_frame = now_clocks * machine::kHostSampleRateHz / machine::kPitClockHz;
  const uint64_t audio_frame = options_.paced ? at_frame - std::min(at_frame, skipped_frames_) : 0;
  Send(frame_, audio_frame);
}

void WebRun::Send(const machine::DisplayFrame& picture, uint64_t audio_frame) {
  // A picture like the last one is not sent again: the page's drawing costs far more than the
  // comparison.
  if (picture.width_px == sent_.width_px && picture.height_px == sent_.height_px &&
      picture.palette_rgb == sent_.palette_rgb && picture.pixels == sent_.pixels) {
    return;
  }
  sent_ = picture;
  ToRgba(picture, rgba_);
  PageShowPicture(rgba_.data(), picture.width_px, picture.height_px,
                  static_cast<double>(audio_frame));
}

void WebRun::TakeKeys() {
  machine::Machine& pc = run_.pc();
  if (PageWantsEnd()) pc.RequestEnd();
  char name[kKeyNameCapacity] = {};
  for (;;) {
    // A tap waits until the keys before it are taken: the cursor it starts from is known then.
    if (!pending_tap_.empty()) {
      if (pc.HasKey()) return;
      double x = 0;
      double y = 0;
      std::istringstream(pending_tap_.substr(std::string(kTapPrefix).size())) >> x >> y;
      pending_tap_.clear();
      Tap(x, y);
    }
    if (!PageTakeKey(name, kKeyNameCapacity)) return;
    if (std::string(name).starts_with(kTapPrefix)) {
      pending_tap_ = name;
    } else if (const auto key = KeyByName(name)) {
      pc.PushKey(*key);
    }
  }
}

void WebRun::Tap(double x, double y) {
  machine::Machine& pc = run_.pc();
  front::SelectionScreen& menu = run_.program().selection_screen();
  std::vector<std::string> keys = {"Enter"};
  // The menu is the 320x200 picture once its screen is ready (the hidden screen, also such a
  // picture, takes only Esc, so the keys do nothing there).
  const bool on_menu =
      menu.ScreenReady && frame_.width_px == kMenuWidthPx && frame_.height_px == kMenuHeightPx;
  if (on_menu && x >= 0 && x < 1 && y >= 0 && y < 1) {
    const auto item =
        MenuItemAt(static_cast<int>(x * kMenuWidthPx), static_cast<int>(y * kMenuHeightPx));
    if (item) {
      keys = KeysToItem(menu.Cursor, *item);
      keys.push_back("Enter");
    }
  }
  for (const std::string& name : keys) {
    if (const auto key = KeyByName(name)) pc.PushKey(*key);
  }
}

void WebRun::FinishSkipWhenThere() {
  if (!skipping_ || run_.pc().HasKey()) return;
  const front::SelectionScreen& menu = run_.program().selection_screen();
  if (!menu.ScreenReady) return;
  const int item = options_.link.song_item == 0 ? front::kFirstItem : options_.link.song_item;
  if (menu.PlayingSong != front::ItemSongOffset[static_cast<size_t>(item)]) return;
  skipping_ = false;
  options_.paced = true;
  skipped_frames_ = frames_made_;
  picture_wanted_ = true;
  sent_ = {};  // the picture at the switch is sent again, for its sound's moment
}

// The menu's title of the song that plays; the song's own name for the hidden song or where the
// menu shows no titles.
std::string WebRun::ShownSongTitle() {
  const int item = PlayingItem();
  if (item != 0 && !titles_[static_cast<size_t>(item - 1)].empty())
    return titles_[static_cast<size_t>(item - 1)];
  const std::string own = ShownTitle(run_.program().song_store().SongTitle);
  // A song without a title still plays: the page says so rather than showing nothing.
  return own.empty() ? "untitled song" : own;
}

int WebRun::PlayingItem() {
  const uint32_t playing = run_.program().selection_screen().PlayingSong;
  for (int item = 1; item <= datafile::kItemCount; ++item) {
    if (playing == front::ItemSongOffset[static_cast<size_t>(item)]) return item;
  }
  return 0;
}

void WebRun::ReportNowPlaying() {
  front::Program& program = run_.program();
  const bool playing = program.player().Playing != 0;
  const std::string title = playing ? ShownSongTitle() : "";
  const output::OutputDevice* device = program.device_registry().CurrentDevice;
  const int item = playing ? PlayingItem() : 0;
  const uint16_t rate_hz = program.configuration().ConfiguredRate;
  if (reported_ && title == reported_title_ && device == reported_device_ &&
      item == reported_item_ && rate_hz == reported_rate_) {
    return;
  }
  reported_ = true;
  reported_title_ = title;
  reported_device_ = device;
  reported_item_ = item;
  reported_rate_ = rate_hz;
  PageShowNowPlaying(title.c_str(), device ? device->Name().c_str() : "", item, rate_hz);
}

std::unique_ptr<WebRun> last_run;

// A link's song, device and rate as the dialog offers them; false with a message on stderr.
bool ReadLink(int32_t song_item, const char* device, uint32_t rate_hz, int32_t skip,
              LinkRequest* link) {
  if (song_item < 0 || song_item > datafile::kItemCount) {
    std::cerr << "harpsbells: the link's song is " << song_item << "; the menu has songs 1 to "
              << datafile::kItemCount << "\n";
    return false;
  }
  link->song_item = song_item;
  link->skip = skip != 0;
  // A rate alone is the dialog's choice with the default device; a device alone, with the
  // default rate.
  if (device[0] == '\0' && rate_hz == 0) return true;
  std::string error;
  const auto name = device[0] == '\0' ? std::optional<std::string>(front::kDefaultDeviceName)
                                      : ResolveDeviceName(device, &error);
  if (!name) {
    std::cerr << "harpsbells: the link's device: " << error << "\n";
    return false;
  }
  for (size_t i = 0; i < front::DeviceChoices.size(); ++i) {
    if (front::DeviceChoices[i].Device == *name) link->device_choice = static_cast<int>(i);
  }
  const uint32_t rate = rate_hz == 0 ? front::kDefaultRate : rate_hz;
  link->rate_choice = RateChoiceOf(rate).value_or(-1);
  if (link->rate_choice < 0) {
    std::cerr << "harpsbells: the link's rate is " << rate_hz << " Hz; the disk offers "
              << RateList() << "\n";
    return false;
  }
  return true;
}

}  // namespace

}  // namespace host::web

extern "C" {

// Runs the disk to its end and returns the exit code.
// `sb_model` as the native --sb takes it; `key_script` empty for a run driven by the user;
// `until` emulated seconds as the native --until takes them, empty for none. A link's request:
// `song_item` 1..8 (0 for none), `device` as people type it (empty for none), `rate_hz` (0 for
// none), and `skip` to run the start unpaced until that song plays.
EMSCRIPTEN_KEEPALIVE int hb_run(const char* sb_model, uint32_t free_memory_bytes,
                                const char* key_script, const char* until, uint32_t capture_frames,
                                int32_t paced, int32_t song_item, const char* device,
                                uint32_t rate_hz, int32_t skip) {
  using namespace host::web;
  RunOptions options;
  options.settings.drive_root = kUserDirectory;
  options.settings.drive_lower_root = kDiskDirectory;
  options.settings.free_memory_bytes = free_memory_bytes;
  const auto model = host::SbModelByName(sb_model);
  if (!model || free_memory_bytes > machine::kMaxFreeMemoryBytes) {
    std::cerr << "harpsbells: unknown machine settings\n";
    return 2;
  }
  options.settings.sb_model = *model;
  options.key_script = key_script;
  if (until[0] != '\0') {
    const auto end_clocks = host::SecondsToClocks(until);
    if (!end_clocks) {
      std::cerr << "harpsbells: until wants emulated seconds, such as 12 or 2.5\n";
      return 2;
    }
    options.end_clocks = *end_clocks;
  }
  options.capture_frames = capture_frames;
  options.paced = paced != 0;
  if (!ReadLink(song_item, device, rate_hz, skip, &options.link)) return 2;
  last_run.reset();
  last_run = std::make_unique<WebRun>(options);
  try {
    return last_run->Run();
  } catch (const std::exception& e) {
    std::cerr << "harpsbells: the emulated PC stopped: " << e.what() << "\n";
    return 1;
  }
}

// The sound of the last run from its start, 16-bit stereo at 48 kHz, as far as it was asked for.
EMSCRIPTEN_KEEPALIVE const int16_t* hb_captured_sound() {
  return host::web::last_run ? host::web::last_run->captured().data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE uint32_t hb_captured_frames() {
  return host::web::last_run ? static_cast<uint32_t>(host::web::last_run->captured().size() / 2)
                             : 0;
}

EMSCRIPTEN_KEEPALIVE double hb_emulated_seconds() {
  return host::web::last_run ? host::web::last_run->emulated_seconds() : 0;
}

}  // extern "C"
