// harpsbells play: modules played one after another on the emulated PC, heard live, with a
// terminal picture and keys when standard output is a terminal, and on the desktop through MPRIS.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "files/interrupt_catch.h"
#include "front/setup_dialog.h"
#include "host/commands/commands.h"
#include "host/commands/device_names.h"
#include "host/commands/exit_status.h"
#include "host/commands/level_options.h"
#include "host/commands/option_checks.h"
#include "host/commands/song_options.h"
#include "host/commands/song_player.h"
#include "host/live/live_audio.h"
#include "host/mpris/mpris_service.h"
#include "host/player/play_list.h"
#include "host/player/play_queue.h"
#include "host/sound/output_path.h"
#include "host/terminal/raw_terminal.h"
#include "host/terminal/status_view.h"
#include "machine/constants.h"
#include "songdata/song_loader.h"

namespace host {

namespace {

// Every emulated PC has the two parallel-port DACs (they need nothing but port writes); plain
// stereo gives each side a whole 8-bit converter, and 20000 Hz is the setup's highest rate.
constexpr const char* kDefaultDevice = "DAC-Stereo";
// Used when no --rate is given; StepRate also treats 20000 as its ceiling, so 'r' from here leaves
// the rate unchanged.
constexpr uint16_t kDefaultRateHz = 20000;

// Filled by the command-line parser before Play runs; every field keeps its default when its
// option is absent.
struct PlayOptions {
  std::vector<std::string> files;
  SongOptions song;
  bool loop = false;
  bool shuffle = false;
  uint64_t seed = 0;
  // Points at the --seed option itself, so ShuffleSeed can tell an explicit "--seed 0" from no
  // seed given.
  CLI::Option* seed_option = nullptr;
  // The parser accepts only "none", "one" or "all"; an unknown name would fall back to
  // RepeatMode::kNone in the constructor.
  std::string repeat = "none";
  LevelOptions level;
};

// The machine runs in steps of 5 ms; the sound queue paces it.
constexpr uint64_t kStepClocks = machine::kPitClockHz / 200;
// Host frames in one step, e.g. 240 at 48000 Hz; silence_ holds that many stereo frames.
constexpr size_t kStepFrames = machine::kHostSampleRateHz / 200;
// Left and Right move by 10 s.
constexpr uint32_t kSeekTicks = 10 * player::TickRate;
// Each Up, Down, '+' or '-' moves the wanted gain by this much; what is actually applied may be
// held lower.
constexpr double kGainStepDb = 1.5;
// The terminal picture is drawn at most 15 times a second.
constexpr auto kRedrawInterval = std::chrono::microseconds(1000000 / 15);

// Plays the queue on one thread: each pass of Run reads keys and desktop requests, runs the
// machine for one step, and redraws. The machine's sound goes through Hear into audio_, whose
// queue sets the pace. It holds references to the options and the list's files, so both must
// outlive it.
class PlayRun {
 public:
  // Members are built in declaration order, and path_ is declared before player_, so player_
  // receives a constructed OutputPath. terminal_ and mpris_ can each be empty, and every use
  // checks them first.
  PlayRun(const PlayOptions& options, const PlayList& list, LiveAudio& audio)
      : options_(options),
        files_(list.files),
        queue_(list.files.size(), RepeatModeByName(options.repeat).value_or(RepeatMode::kNone),
               ShuffleSeed(options)),
        audio_(audio),
        path_(options.level.setting()),
        player_(path_, [this](const float* frames, size_t count) { Hear(frames, count); }),
        terminal_(RawTerminal::Enter()),
        mpris_(MprisService::Connect()) {
    // A working copy: StartQueuedSong sets its file for each song, and ChangeSettings writes
    // device, rate and machine into it so later songs keep them.
    song_options_ = options.song;
  }

  int Run() {
    while (!files::InterruptCatch::Interrupted() && !quit_) {
      // The player is unstarted at the first pass and after SongEnded or GoTo stopped it; the
      // queue's current song then starts, or the loop ends when none can load.
      if (!player_.started() && !StartQueuedSong()) break;
      for (const PlayerAction action : PendingActions())
        Apply(action);
      // An action may have stopped the player (next, previous, quit); continue re-tests the loop
      // condition and, on the next pass, starts the queue's new song.
      if (quit_ || !player_.started()) continue;
      if (paused_) {
        // The emulated clock holds; the card hears silence.
        audio_.Push(silence_.data(), kStepFrames);
      } else {
        player_.Run(kStepClocks);
        if (player_.Ended()) SongEnded();
      }
      Show(/*now=*/false);
    }
    // Only a list that ran out by itself waits for the queued sound to play out; 'q' and Ctrl-C
    // stop at once.
    const bool finished = !files::InterruptCatch::Interrupted() && !user_quit_;
    player_.Stop();
    if (finished) audio_.Drain();
    EraseStatus();
    // An interrupt's status takes precedence over any skipped file.
    if (files::InterruptCatch::Interrupted()) return files::InterruptCatch::ExitStatus();
    return any_failed_ ? kExitBadInput : 0;
  }

 private:
  // No seed means the queue keeps list order. Without --seed a random_device value is used, so
  // each run shuffles differently; with it the same seed gives the same order.
  static std::optional<uint64_t> ShuffleSeed(const PlayOptions& options) {
    if (!options.shuffle) return std::nullopt;
    if (options.seed_option->count() > 0) return options.seed;
    return std::random_device{}();
  }

  // Starts the song at the queue's place, dropping those that do not load. False when none is
  // left.
  bool StartQueuedSong() {
    // A song that fails to load is dropped from the queue, and the next one at the same place is
    // tried.
    while (!queue_.empty()) {
      song_options_.file = files_[queue_.current()].string();
      SongStartFailure failure;
      // Passes are 0 with --loop and 1 otherwise.
      if (player_.Start(song_options_, options_.loop ? 0 : 1, &failure)) {
        // Counts every start, restarts included, and is sent to the desktop as the track number.
        ++track_;
        // The meter starts fresh, so the previous song's last peaks do not carry over.
        peaks_ = {0, 0};
        ReportGain();
        // Without a terminal picture, each song gets one lasting line on standard output.
        if (!terminal_) std::printf("%s\n", PlainStartLine(Status()).c_str());
        std::fflush(stdout);
        Show(/*now=*/true);
        return true;
      }
      // Playing continues, but Run will end with kExitBadInput.
      any_failed_ = true;
      Say("skipped " + Printable(song_options_.file) + ": " + failure.error);
      if (!queue_.DropCurrent()) return false;
    }
    return false;
  }

  // AfterSongEnd moves the queue by the repeat mode; when it reports nothing left, quit_ is set
  // without user_quit_, so Run drains the sound.
  void SongEnded() {
    player_.Stop();
    if (!queue_.AfterSongEnd()) quit_ = true;
  }

  // Keys come before desktop requests, and Run applies them all in that order within one pass.
  std::vector<PlayerAction> PendingActions() {
    std::vector<PlayerAction> actions;
    if (terminal_) {
      for (const KeyPress& key : terminal_->ReadKeys()) {
        if (const auto action = ActionForKey(key)) actions.push_back(*action);
      }
    }
    if (mpris_) {
      const std::vector<PlayerAction> asked = mpris_->Process();
      actions.insert(actions.end(), asked.begin(), asked.end());
    }
    return actions;
  }

  // Arrow keys are decided by the first switch; only kChar falls through to the character switch.
  // Unmapped characters give no action.
  static std::optional<PlayerAction> ActionForKey(const KeyPress& key) {
    switch (key.key) {
      case Key::kRight:
        return PlayerAction::kForward;
      case Key::kLeft:
        return PlayerAction::kBack;
      case Key::kUp:
        return PlayerAction::kLouder;
      case Key::kDown:
        return PlayerAction::kSofter;
      case Key::kNone:
        return std::nullopt;
      case Key::kChar:
        break;
    }
    switch (key.character) {
      case ' ':
        return PlayerAction::kPauseOrResume;
      case 'n':
        return PlayerAction::kNextSong;
      case 'p':
        return PlayerAction::kPreviousSong;
      case '+':
      case '=':
        return PlayerAction::kLouder;
      case '-':
        return PlayerAction::kSofter;
      case 'd':
        return PlayerAction::kNextDevice;
      case 'D':
        return PlayerAction::kPreviousDevice;
      case 'r':
        return PlayerAction::kHigherRate;
      case 'R':
        return PlayerAction::kLowerRate;
      case 'f':
        return PlayerAction::kFilter;
      case 'l':
        return PlayerAction::kLevelMode;
      case 'h':
      case '?':
        return PlayerAction::kKeys;
      case 'q':
        return PlayerAction::kQuit;
      default:
        return std::nullopt;
    }
  }

  // Every action ends with an immediate redraw. Seek may call Apply(kNextSong) itself, which
  // redraws once more.
  void Apply(PlayerAction action) {
    switch (action) {
      case PlayerAction::kPauseOrResume:
        paused_ = !paused_;
        break;
      case PlayerAction::kPause:
        paused_ = true;
        break;
      case PlayerAction::kResume:
        paused_ = false;
        break;
      case PlayerAction::kNextSong:
        // Next returns false past the queue's end, and GoTo then ends the run.
        GoTo(queue_.Next());
        break;
      case PlayerAction::kPreviousSong:
        // At the queue's start, "previous" starts the same song again.
        queue_.Previous();
        // Always true: Previous never ends the run, and the stopped player restarts at the queue's
        // (possibly unchanged) place.
        GoTo(true);
        break;
      case PlayerAction::kForward:
        Seek(static_cast<int64_t>(kSeekTicks));
        break;
      case PlayerAction::kBack:
        Seek(-static_cast<int64_t>(kSeekTicks));
        break;
      case PlayerAction::kLouder:
        ChangeGain(kGainStepDb);
        break;
      case PlayerAction::kSofter:
        ChangeGain(-kGainStepDb);
        break;
      case PlayerAction::kNextDevice:
        StepDevice(1);
        break;
      case PlayerAction::kPreviousDevice:
        StepDevice(-1);
        break;
      case PlayerAction::kHigherRate:
        StepRate(1);
        break;
      case PlayerAction::kLowerRate:
        StepRate(-1);
        break;
      case PlayerAction::kFilter:
        ToggleFilter();
        break;
      case PlayerAction::kLevelMode:
        ToggleLevelMode();
        break;
      case PlayerAction::kKeys:
        show_keys_ = !show_keys_;
        break;
      case PlayerAction::kQuit:
        quit_ = true;
        user_quit_ = true;
        break;
    }
    Show(/*now=*/true);
  }

  // After "next" or "previous": the queue's song from its start (at the start of the queue,
  // "previous" starts the same song again); past the queue's end, the player stops.
  void GoTo(bool moved) {
    player_.Stop();
    if (!moved) quit_ = true;
  }

  void Seek(int64_t ticks) {
    if (!player_.started()) return;
    // Clamped at the start: 4 s in, Left asks for -6 s and lands on 0.
    const int64_t target = std::max<int64_t>(0, player_.elapsed_ticks() + ticks);
    // Without --loop, seeking at or past the end moves to the next song rather than seeking.
    if (target >= player_.total_ticks() && !options_.loop) {
      Apply(PlayerAction::kNextSong);
      return;
    }
    SongStartFailure failure;
    if (!player_.Seek(static_cast<uint32_t>(target), &failure)) Say(failure.error);
  }

  void ChangeGain(double step_db) {
    // The wish accumulates from the previous wish, not from the held gain: three presses from 0 dB
    // ask for +4.5 dB even if less is applied.
    path_.SetUserGainDb(path_.wanted_user_gain_db() + step_db);
    ReportGain();
  }

  // The gain rule: a gain held below the wish is said, never silently cut.
  void ReportGain() {
    char text[160];
    if (path_.user_gain_db() < path_.wanted_user_gain_db()) {
      std::snprintf(text, sizeof text,
                    "gain held at %+.1f dB of %+.1f dB asked: more would clip %s's largest output",
                    path_.user_gain_db(), path_.wanted_user_gain_db(), path_.device().c_str());
      message_ = text;
      // With no terminal, message_ is never drawn, so ReportGainLimit reports the hold.
      if (!terminal_) ReportGainLimit(path_);
    } else {
      std::snprintf(text, sizeof text, "gain %+.1f dB", path_.user_gain_db());
      message_ = text;
    }
  }

  // Finds the current device in the setup's list (index 0 if absent) and wraps around: with 5
  // choices, index 0 and step -1 give (0-1+5)%5 = 4.
  void StepDevice(int step) {
    const int count = static_cast<int>(front::DeviceChoices.size());
    int index = 0;
    for (int i = 0; i < count; ++i) {
      if (front::DeviceChoices[static_cast<size_t>(i)].Device == player_.session().device().Name())
        index = i;
    }
    SongOptions changed = player_.options();
    changed.device = std::string(
        front::DeviceChoices[static_cast<size_t>((index + step + count) % count)].Device);
    ChangeSettings(changed);
  }

  void StepRate(int step) {
    SongOptions changed = player_.options();
    // The setup's rates, 8000 to 20000 Hz in steps of 2000; a rate between them goes to the next.
    const int rate = changed.rate_hz;
    // E.g. 15000 Hz: up gives (7+1)*2000 = 16000, down gives (16999/2000-1)*2000 = 14000; from
    // 16000, down gives 14000 as well.
    int next = step > 0 ? (rate / 2000 + 1) * 2000 : ((rate + 1999) / 2000 - 1) * 2000;
    // At the ends the rate stays put: 20000 up is 22000, clamped back to 20000.
    next = std::clamp(next, 8000, 20000);
    changed.rate_hz = static_cast<uint16_t>(next);
    ChangeSettings(changed);
  }

  void ToggleFilter() {
    SongOptions changed = player_.options();
    changed.machine.settings.analog_stages = !changed.machine.settings.analog_stages;
    ChangeSettings(changed);
  }

  void ToggleLevelMode() {
    // Only the path's level mode flips; the song is not restarted, and the report shows the gain
    // now in force.
    path_.SetMode(path_.mode() == LevelMode::kMatched ? LevelMode::kHardware : LevelMode::kMatched);
    ReportGain();
  }

  // The song goes on from where it is with the new settings, which the next songs keep.
  void ChangeSettings(const SongOptions& changed) {
    // Nothing is changed or remembered while no song is playing.
    if (!player_.started()) return;
    SongStartFailure failure;
    if (!player_.Change(changed, &failure)) {
      Say(failure.error);
      return;
    }
    // Only these three are carried forward; on failure song_options_ is untouched, so later songs
    // keep the old settings.
    song_options_.device = changed.device;
    song_options_.rate_hz = changed.rate_hz;
    song_options_.machine = changed.machine;
    ReportGain();
  }

  // Frames are interleaved stereo and count is in frames; peaks_ keeps the largest magnitude per
  // side until Status takes it.
  void Hear(const float* frames, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      peaks_[0] = std::max(peaks_[0], std::abs(frames[2 * i]));
      peaks_[1] = std::max(peaks_[1], std::abs(frames[2 * i + 1]));
    }
    audio_.Push(frames, count);
  }

  // Queue, gain and message fields are always filled; song fields only while a song is started.
  // Each call resets the side peaks and takes the channel peaks, so they cover the time since the
  // previous call.
  PlayStatus Status() {
    PlayStatus status;
    // Shown 1-based.
    status.place = queue_.place() + 1;
    status.count = queue_.size();
    status.file = song_options_.file;
    status.paused = paused_;
    status.level_mode = path_.mode() == LevelMode::kMatched ? "matched" : "hardware";
    status.gain_db = path_.user_gain_db();
    status.message = message_;
    status.show_keys = show_keys_;
    if (!player_.started()) return status;
    SongSession& session = player_.session();
    const player::Player& player = session.player();
    status.file = player_.options().file;
    // Titles are padded to their field with blanks or zeros.
    status.title = session.store().SongTitle;
    // Trims the padding from the end only.
    while (!status.title.empty() && (status.title.back() == ' ' || status.title.back() == '\0'))
      status.title.pop_back();
    status.format = songdata::FormatName(session.program().song_loader().LoadFormat);
    status.device = session.device().Name();
    status.device_label = DeviceLabel(status.device);
    status.mix_rate_hz = player.MixRate;
    status.elapsed_ticks = player_.elapsed_ticks();
    status.total_ticks = player_.total_ticks();
    status.order = player.PlayingOrderPos;
    status.song_length = session.store().SongLength;
    status.row = player.PlayingRow;
    status.channels = session.store().ChannelCount;
    status.channel_peaks = player_.TakeChannelPeaks();
    status.peak_left = peaks_[0];
    status.peak_right = peaks_[1];
    status.filter = player_.options().machine.settings.analog_stages;
    peaks_ = {0, 0};
    return status;
  }

  // Redraws the terminal picture when it is due (or `now`), and tells the desktop.
  void Show(bool now) {
    const auto time = std::chrono::steady_clock::now();
    // Frequent calls between redraws return here, so the desktop is updated at the same throttled
    // rate.
    if (!now && time - last_shown_ < kRedrawInterval) return;
    last_shown_ = time;
    const PlayStatus status = Status();
    if (mpris_) mpris_->Update(DesktopState(status));
    if (!terminal_) return;
    // Moves the cursor up over the previous picture and to column 0, so the new one overwrites it.
    std::string picture = drawn_lines_ > 0 ? "\033[" + std::to_string(drawn_lines_) + "A\r" : "";
    // One column short, so that no line reaches the terminal's last column.
    const std::vector<std::string> lines = StatusLines(status, RawTerminal::Width() - 1);
    for (const std::string& line : lines)
      picture += "\033[K" + line + "\n";
    // Clears whatever an earlier, taller picture left below.
    picture += "\033[J";
    drawn_lines_ = lines.size();
    std::fwrite(picture.data(), 1, picture.size(), stdout);
    std::fflush(stdout);
  }

  MprisState DesktopState(const PlayStatus& status) const {
    MprisState state;
    state.title = status.title.empty() ? std::filesystem::path(status.file).filename().string()
                                       : status.title;
    state.file = status.file;
    // Widened to 64 bits before multiplying by 1000000, so long songs do not overflow.
    state.length_us = int64_t{status.total_ticks} * 1000000 / player::TickRate;
    state.position_us = int64_t{status.elapsed_ticks} * 1000000 / player::TickRate;
    state.paused = paused_;
    state.playing = player_.started();
    state.track = track_;
    state.can_go_next =
        queue_.place() + 1 < queue_.size() || RepeatModeByName(options_.repeat) == RepeatMode::kAll;
    state.can_go_previous = true;
    return state;
  }

  void EraseStatus() {
    if (!terminal_ || drawn_lines_ == 0) return;
    // After this, drawn_lines_ is 0, so the next Show draws from the current line instead of
    // moving up.
    std::printf("\033[%zuA\r\033[J", drawn_lines_);
    std::fflush(stdout);
    drawn_lines_ = 0;
  }

  // A line that stays: above the terminal picture, or on standard error.
  void Say(const std::string& line) {
    if (!terminal_) {
      std::cerr << "harpsbells: " << line << "\n";
      return;
    }
    // The picture is erased first so the message stays above it; the next Show draws the picture
    // again below.
    EraseStatus();
    std::printf("%s\n", Printable(line).c_str());
    std::fflush(stdout);
  }

  // References, not copies: Play's options and list must outlive the run.
  const PlayOptions& options_;
  const std::vector<std::filesystem::path>& files_;
  PlayQueue queue_;
  LiveAudio& audio_;
  OutputPath path_;
  SongPlayer player_;
  std::optional<RawTerminal> terminal_;
  std::unique_ptr<MprisService> mpris_;
  SongOptions song_options_;
  bool paused_ = false;
  // The list is done (quit_ alone), or the user quit (both).
  bool quit_ = false;
  bool user_quit_ = false;
  bool show_keys_ = false;
  bool any_failed_ = false;
  uint64_t track_ = 0;
  std::string message_;
  // Left and right peaks since the last Status call or song start.
  std::array<float, 2> peaks_ = {0, 0};
  // One step of stereo zeros, pushed while paused to keep the audio queue fed.
  std::vector<float> silence_ = std::vector<float>(2 * kStepFrames, 0.0f);
  size_t drawn_lines_ = 0;
  // Starts at the clock's epoch, so the first due check always draws.
  std::chrono::steady_clock::time_point last_shown_;
};

// The interrupt catcher lives for the whole run, so Ctrl-C ends Run's loop. Skipped list entries
// are reported, and an empty list ends before any audio device is opened.
int Play(const PlayOptions& options) {
  files::InterruptCatch interrupt;
  const PlayList list = ReadPlayList(options.files);
  for (const std::string& line : list.skipped)
    std::cerr << "harpsbells: " << Printable(line) << "\n";
  if (list.files.empty()) {
    std::cerr << "harpsbells: no modules to play\n";
    return kExitBadInput;
  }
  std::string error;
  std::unique_ptr<LiveAudio> audio = LiveAudio::Open(machine::kHostSampleRateHz, &error);
  if (!audio) {
    std::cerr << "harpsbells: no audio device (" << error
              << "); use \"harpsbells render\" to write the sound to a WAV file\n";
    return kExitHostFailure;
  }
  PlayRun run(options, list, *audio);
  return run.Run();
}

// "--device list" prints the devices and ends the command there, before any FILE is needed.
void ListDevicesWhenAsked(const std::string& device) {
  std::string wanted;
  for (char c : device) {
    if (c != ' ') wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (wanted != "list") return;
  std::printf("  %-20s%s\n%s", "name", "setup dialog's label", DeviceTable().c_str());
  throw CLI::Success();
}

}  // namespace

// The options live in a shared_ptr kept alive by the callback and the action it stores. The
// defaults are set before the options are added so capture_default_str shows them.
void AddPlayCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<PlayOptions>();
  options->song.device = kDefaultDevice;
  options->song.rate_hz = kDefaultRateHz;
  CLI::App* command = app.add_subcommand(
      "play",
      "Play modules on the emulated PC through one device, through the speakers: files, "
      "folders (every file in them, in name order) and M3U/M3U8 playlists");
  command->add_option("FILE", options->files,
                      "Module files, folders and M3U/M3U8 playlists; with --dir, file names on "
                      "the emulated drive");
  command
      ->add_option("--offset", options->song.offset,
                   "Byte offset of the module inside each FILE (such as a song of the disk's "
                   "data file)")
      ->check(WholeNumberBetween(0, UINT32_MAX, " bytes"))
      ->capture_default_str();
  options->song.AddSettingsTo(*command);
  command
      ->add_option(
          "--device", options->song.device,
          "Output device: its name or the setup dialog's label (any case, blanks and hyphens "
          "not counting, or an unambiguous beginning of either), or \"list\" to print the devices")
      ->each(ListDevicesWhenAsked)
      ->trigger_on_parse()
      ->capture_default_str();
  command->add_flag("--loop", options->loop,
                    "Loop each song as the disk does, until the next song is asked for");
  auto* shuffle =
      command->add_flag("--shuffle", options->shuffle, "Play the songs in a random order");
  options->seed_option =
      command
          ->add_option("--seed", options->seed,
                       "The shuffled order's seed: the same seed, the same order")
          ->needs(shuffle);
  command
      ->add_option("--repeat", options->repeat,
                   "After the last song: none (stop), one (each song again and again), all "
                   "(the list again)")
      ->check(CLI::IsMember({"none", "one", "all"}))
      ->capture_default_str();
  options->level.AddTo(*command);
  command->footer(std::string("Keys, when standard output is a terminal:\n") + kPlayerKeys);
  command->callback([options, &action] {
    // Checked here instead of with required() so that "--device list" works without FILE; the play
    // itself is deferred to the stored action.
    if (options->files.empty()) throw CLI::RequiredError("FILE");
    action = [options] { return Play(*options); };
  });
}

}  // namespace host
