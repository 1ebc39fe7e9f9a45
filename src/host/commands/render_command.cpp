// harpsbells render: a module played on the emulated PC through one device (or every device),
// captured to WAV files, and to a video file with --video.
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "files/interrupt_catch.h"
#include "files/staged_file.h"
#include "host/commands/commands.h"
#include "host/commands/device_names.h"
#include "host/commands/exit_status.h"
#include "host/commands/level_options.h"
#include "host/commands/option_checks.h"
#include "host/commands/song_option_flags.h"
#include "host/commands/video_options.h"
#include "host/files/wav_writer.h"
#include "host/player/play_list.h"
#include "host/sound/background_meter.h"
#include "host/sound/loudness_meter.h"
#include "host/sound/output_path.h"
#include "host/terminal/status_view.h"
#include "host/video/render_video.h"
#include "machine/constants.h"

namespace host {

namespace {

struct RenderOptions {
  std::vector<std::string> files;
  SongOptions song;
  // 0: as many emulated PCs at once as the host has cores.
  uint32_t jobs = 0;
  std::string shard;
  // 0 when not given: the song plays once, or 1 + `repeat` times.
  double seconds = 0;
  bool once = false;
  uint32_t repeat = 0;
  std::string output;
  LevelOptions level;
  std::string format = "s16";
  VideoOptions video;
};

constexpr uint32_t kRateHz = machine::kHostSampleRateHz;
// A WAV file's sizes are 32-bit: the RIFF size (the file less 8 bytes) must fit, with room for
// the header (44 bytes, 80 with a float file's fact chunk).
uint64_t MaxWavFrames(const std::string& format) {
  const uint64_t bytes_per_frame = format == "f32" ? 8 : 4;
  return (0xFFFFFFFFull - 128) / bytes_per_frame;
}
double MaxWavSeconds(const std::string& format) {
  return static_cast<double>(MaxWavFrames(format)) / kRateHz;
}
// The machine runs in steps of 10 ms between checks.
constexpr uint64_t kStepClocks = machine::kPitClockHz / 100;
// The name that asks for every device.
constexpr const char* kAllDevices = "all";
// The name that asks for the table of devices.
constexpr const char* kListDevices = "list";

class ProgressBar {
 public:
  explicit ProgressBar(std::string label)
      : label_(std::move(label)), enabled_(isatty(STDERR_FILENO) != 0) {}

  void Show(double seconds, double total_seconds) {
    if (!enabled_) return;
    total_seconds_ = total_seconds;
    const int tenths = static_cast<int>(seconds * 10);
    if (tenths == last_tenths_) return;
    last_tenths_ = tenths;
    constexpr int kWidth = 30;
    if (total_seconds_ > 0) {
      const double share = std::min(1.0, seconds / total_seconds_);
      const int filled = static_cast<int>(share * kWidth);
      std::fprintf(stderr, "\r%s[%.*s%*s] %6.1f / %.1f s", label_.c_str(), filled,
                   "##############################", kWidth - filled, "", seconds, total_seconds_);
    } else {
      std::fprintf(stderr, "\r%s%6.1f s", label_.c_str(), seconds);
    }
    std::fflush(stderr);
  }
  // Takes the bar off its line, for a message or the end.
  void Clear() {
    if (enabled_ && last_tenths_ >= 0) std::fprintf(stderr, "\r\033[K");
    last_tenths_ = -1;
  }
  ~ProgressBar() { Clear(); }

 private:
  std::string label_;
  double total_seconds_ = 0;
  bool enabled_;
  int last_tenths_ = -1;
};

// What one finished recording was.
struct Recording {
  std::string device;
  uint16_t mix_rate_hz = 0;
  double seconds = 0;
  double lufs = 0;
  double true_peak_dbtp = 0;
  uint64_t clamped_samples = 0;
};

// "-23.4 LUFS", or "silent".
std::string LevelText(double db, const char* unit) {
  if (!std::isfinite(db)) return "silent";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", db, unit);
  return text;
}

// Integrated loudness is measured over 400 ms blocks: a shorter recording has none, which says
// nothing of whether it is silent.
constexpr double kShortestMeasuredSeconds = 0.4;

std::string LoudnessText(const Recording& recording) {
  if (recording.seconds < kShortestMeasuredSeconds) return "too short to measure";
  return LevelText(recording.lufs, "LUFS");
}

// The song time the started player has ahead of it: its tick limit, or the song's own end.
double PlannedSeconds(const player::Player& player) {
  const uint32_t ticks =
      player.TickLimit != 0 ? player.TickLimit : player.WalkSong(/*loop=*/false).ticks;
  return static_cast<double>(ticks) / player::TickRate;
}

// Where one render's messages and progress go.
struct RenderWatch {
  std::function<void(const std::string&)> say;
  std::function<void(OutputPath&)> report_gain;
  // Seconds written, of the seconds planned (0 when the song's end decides).
  std::function<void(double, double)> progress;
};

// Messages on standard error and a progress bar of its own: one render as a user watches it.
struct SpokenRender {
  explicit SpokenRender(std::string label) : bar(std::move(label)) {
    watch.say = [this](const std::string& line) {
      bar.Clear();
      std::cerr << "harpsbells: " << line << "\n";
    };
    watch.report_gain = [](OutputPath& path) { ReportGainLimit(path); };
    watch.progress = [this](double seconds, double planned) { bar.Show(seconds, planned); };
  }
  ProgressBar bar;
  RenderWatch watch;
};

// What RenderDevice returns, instead of an exit status, for a device the emulated PC lacks when
// asked to skip it.
constexpr int kDeviceAbsent = -1;

// Plays the song through `device` into `target`: written under a temporary name beside it and
// renamed on success, so a failure or Ctrl-C leaves the target as it was. Returns the exit
// status, after printing the reason of any failure. With `skip_absent`, a device that is not
// there (the disk would fall back to "Speaker") writes nothing.
//
// `voice` takes each message: standard error for one render, the batch's table for many.
int RenderDevice(const RenderOptions& options, const SongOptions& song_options,
                 const std::filesystem::path& target, const RenderWatch& watch, bool skip_absent,
                 Recording* recording) {
  if (!OutputIsNoInput(options.song, target)) return kExitBadInput;
  std::string error;
  std::unique_ptr<files::StagedFile> staged = files::StagedFile::Create(target, &error);
  if (!staged) {
    watch.say(error);
    return kExitHostFailure;
  }
  const WavFormat format = options.format == "f32" ? WavFormat::kFloat32 : WavFormat::kPcm16;
  std::unique_ptr<WavWriter> wav =
      WavWriter::Create(staged->descriptor(), kRateHz, 2, &error, format);
  if (!wav) {
    watch.say("cannot write " + target.string() + ": " + error);
    return kExitHostFailure;
  }
  const bool by_passes = options.seconds == 0;
  const uint64_t wanted_frames =
      by_passes ? MaxWavFrames(options.format)
                : static_cast<uint64_t>(std::llround(options.seconds * kRateHz));
  bool write_failed = false;
  OutputPath path(options.level.setting());
  BackgroundMeter meter(kRateHz);
  std::unique_ptr<RenderVideo> video;
  if (!options.video.file.empty()) {
    video = RenderVideo::Start(options.video.file, options.video.settings(), &error);
    if (!video) {
      watch.say(error);
      return kExitHostFailure;
    }
  }
  auto attach = [&](SongSession& session) {
    if (video) video->Follow(session.player());
    // The gain follows the device in force (the start may fall back to another).
    path.FollowSelections(session.program().device_registry(), session.player().MixRate);
    session.pc().audio().set_sink([&](const float* frames, size_t count) {
      const uint64_t room = wanted_frames - wav->frames_written();
      const size_t take = static_cast<size_t>(std::min<uint64_t>(room, count));
      if (take == 0) return;
      const float* heard = path.ToFloat(frames, take);
      meter.Add(heard, take);
      bool written = true;
      if (format == WavFormat::kFloat32) written = wav->Write(heard, take);
      if (format == WavFormat::kPcm16 || video) {
        // One conversion for both files: the video's sound is the WAV's to the bit.
        const int16_t* samples = path.ToPcm16(frames, take);
        if (format == WavFormat::kPcm16) written = wav->Write(samples, take);
        if (video) video->Heard(samples, take);
      }
      if (!written) write_failed = true;
    });
  };
  StartedSong song;
  SongStartFailure failure;
  const uint32_t passes = by_passes ? 1 + options.repeat : 0;
  if (!StartSong(song_options, passes, attach, &song, &failure)) {
    watch.say(failure.error);
    return failure.status;
  }
  SongSession& session = *song.session;
  if (skip_absent && session.device().Name() != song_options.device) return kDeviceAbsent;
  watch.report_gain(path);
  if (video) {
    video->SetCaption({session.store().SongTitle, DeviceLabel(session.device().Name()),
                       by_passes ? PlannedSeconds(session.player()) : options.seconds,
                       session.store().ChannelCount});
  }
  bool cut_short = false;
  {
    const double planned = by_passes ? PlannedSeconds(session.player()) : options.seconds;
    while (!write_failed && !files::InterruptCatch::Interrupted()) {
      if (wav->frames_written() >= wanted_frames) {
        cut_short = by_passes;
        break;
      }
      if (by_passes && session.Ended()) break;
      session.Run(kStepClocks);
      watch.progress(static_cast<double>(wav->frames_written()) / kRateHz, planned);
    }
    session.pc().FlushAudio();
  }
  if (files::InterruptCatch::Interrupted()) {
    watch.say("interrupted; " + target.string() + " not written");
    return files::InterruptCatch::ExitStatus();
  }
  const bool closed = wav->Close();
  if (write_failed || !closed) {
    watch.say("cannot write " + target.string() + ": " +
              (wav->failure().empty() ? "the disk refused it" : wav->failure()));
    return kExitHostFailure;
  }
  if (video && !video->Finish(&error)) {
    watch.say(error);
    return kExitHostFailure;
  }
  if (!staged->Commit(&error)) {
    watch.say(error);
    return kExitHostFailure;
  }
  if (cut_short) {
    std::ostringstream note;
    note << "the song did not end within " << MaxWavSeconds(options.format) / 3600
         << " hours, the longest a WAV file holds; " << target.string() << " stops there";
    watch.say(note.str());
  }
  recording->device = session.device().Name();
  recording->mix_rate_hz = session.player().MixRate;
  recording->seconds = static_cast<double>(wav->frames_written()) / kRateHz;
  const LoudnessMeter& measured = meter.Finish();
  recording->lufs = measured.IntegratedLufs();
  recording->true_peak_dbtp = measured.TruePeakDbtp();
  recording->clamped_samples = path.clamped_samples();
  return 0;
}

// Makes the folder WAVs are written into. Shards of one collection may race to make it, so
// what counts is whether a folder is there afterwards, not who made it.
int MakeOutputFolder(const std::filesystem::path& dir, const char* why_a_folder) {
  std::error_code failure;
  std::filesystem::create_directories(dir, failure);
  std::error_code ignored;
  if (std::filesystem::is_directory(dir, ignored)) return kExitOk;
  if (std::filesystem::exists(dir, ignored)) {
    std::cerr << "harpsbells: " << dir.string() << " is not a directory; " << why_a_folder << "\n";
    return kExitBadInput;
  }
  std::cerr << "harpsbells: cannot create " << dir.string() << ": " << failure.message() << "\n";
  return kExitHostFailure;
}

bool IsAllDevices(const std::string& name) {
  if (name.size() != 3) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != kAllDevices[i]) return false;
  }
  return true;
}

int RenderEveryDevice(const RenderOptions& options) {
  const std::filesystem::path dir = options.output;
  if (const int status = MakeOutputFolder(dir, "--device all writes one WAV per device into one");
      status != kExitOk)
    return status;
  const std::vector<std::string> devices = AllDeviceNames();
  std::vector<Recording> recordings;
  for (size_t i = 0; i < devices.size(); ++i) {
    const std::string label =
        devices[i] + " (" + std::to_string(i + 1) + "/" + std::to_string(devices.size()) + ") ";
    Recording recording;
    SongOptions song = options.song;
    song.device = devices[i];
    int status = 0;
    {
      SpokenRender spoken(label);
      status = RenderDevice(options, song, dir / (devices[i] + ".wav"), spoken.watch,
                            /*skip_absent=*/true, &recording);
    }
    if (status == kDeviceAbsent) continue;
    if (status != 0) return status;
    recordings.push_back(recording);
  }
  std::printf("%-20s %11s  %11s  %11s  %7s\n", "device", "mixing rate", "loudness", "true peak",
              "clamped");
  for (const Recording& r : recordings) {
    std::printf("%-20s %8u Hz  %11s  %11s  %7llu\n", r.device.c_str(), r.mix_rate_hz,
                LoudnessText(r).c_str(), LevelText(r.true_peak_dbtp, "dBTP").c_str(),
                static_cast<unsigned long long>(r.clamped_samples));
  }
  std::printf("%zu WAV files of %.2f s in %s\n", recordings.size(),
              recordings.empty() ? 0.0 : recordings.front().seconds, options.output.c_str());
  return 0;
}

// One WAV of a collection: the module, the device and the file it goes to.
struct BatchItem {
  std::filesystem::path module;
  // The module's place in the list.
  size_t module_index = 0;
  std::string device;
  std::filesystem::path target;
};

// What became of one item.
struct BatchResult {
  enum class Outcome { kWaiting, kRendered, kNotLoaded, kFailed, kAbsent };
  Outcome outcome = Outcome::kWaiting;
  Recording recording;
  std::vector<std::string> messages;
};

// The WAV names of a collection, from each module's file name ("song.mod" gives "song.wav", or
// "song-DAC-Mono.wav" for one device of many); a name taken by an earlier module gets "-2",
// "-3", ... The names come from the whole list before it is split into shards, so that every
// shard names a module alike.
std::vector<BatchItem> PlanBatch(const std::vector<std::filesystem::path>& modules,
                                 const std::vector<std::string>& devices, bool device_in_name,
                                 const std::filesystem::path& dir) {
  std::vector<BatchItem> items;
  std::set<std::string> taken;
  for (size_t index = 0; index < modules.size(); ++index) {
    const std::filesystem::path& module = modules[index];
    std::string stem = module.stem().string();
    if (stem.empty() || stem == "." || stem == "..") stem = "module";
    std::string name = stem;
    for (int n = 2; taken.count(name) != 0; ++n)
      name = stem + "-" + std::to_string(n);
    taken.insert(name);
    for (const std::string& device : devices) {
      const std::string file = device_in_name ? name + "-" + device + ".wav" : name + ".wav";
      items.push_back({module, index, device, dir / file});
    }
  }
  return items;
}

std::string Minutes(double seconds) {
  char text[32];
  const auto tenths = static_cast<long long>(std::llround(seconds * 10));
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

// The batch's one progress bar: WAVs finished of all, on standard error when it is a terminal.
void ShowBatchProgress(size_t done, size_t total) {
  if (isatty(STDERR_FILENO) == 0) return;
  constexpr int kWidth = 30;
  const int filled = total == 0 ? kWidth : static_cast<int>(done * kWidth / total);
  std::fprintf(stderr, "\r[%.*s%*s] %zu / %zu WAV files", filled, "##############################",
               kWidth - filled, "", done, total);
  std::fflush(stderr);
}

int RenderCollection(const RenderOptions& options) {
  const PlayList list = ReadPlayList(options.files);
  for (const std::string& line : list.skipped)
    std::cerr << "harpsbells: " << line << "\n";
  const std::filesystem::path dir = options.output;
  if (const int status =
          MakeOutputFolder(dir, "several modules are written as one WAV each into one");
      status != kExitOk)
    return status;
  const bool every_device = IsAllDevices(options.song.device);
  std::vector<std::string> devices;
  if (every_device) {
    devices = AllDeviceNames();
  } else {
    std::string error;
    const std::optional<std::string> device = ResolveDeviceName(options.song.device, &error);
    if (!device) {
      std::cerr << "harpsbells: " << error << "\n";
      return kExitBadInput;
    }
    devices.push_back(*device);
  }
  const Shard shard = ParseShard(options.shard.empty() ? "1/1" : options.shard).value_or(Shard{});
  std::vector<BatchItem> items = PlanBatch(list.files, devices, every_device, dir);
  // The shard takes whole modules, every WAV of each.
  std::erase_if(items, [&](const BatchItem& item) { return !InShard(item.module_index, shard); });

  std::vector<BatchResult> results(items.size());
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  auto work = [&] {
    for (size_t i = next++; i < items.size() && !files::InterruptCatch::Interrupted(); i = next++) {
      BatchResult& result = results[i];
      RenderWatch watch;
      watch.say = [&result](const std::string& line) { result.messages.push_back(line); };
      watch.report_gain = [&result](OutputPath& path) {
        path.CatchUpMixRate();
        if (path.user_gain_db() >= path.wanted_user_gain_db()) return;
        char text[160];
        std::snprintf(text, sizeof text, "--gain %+.1f dB would clip \"%s\"; played at %+.1f dB",
                      path.wanted_user_gain_db(), path.device().c_str(), path.user_gain_db());
        result.messages.push_back(text);
      };
      watch.progress = [](double, double) {};
      SongOptions song = options.song;
      song.file = items[i].module.string();
      song.device = items[i].device;
      const int status =
          RenderDevice(options, song, items[i].target, watch, every_device, &result.recording);
      result.outcome = status == 0               ? BatchResult::Outcome::kRendered
                       : status == kDeviceAbsent ? BatchResult::Outcome::kAbsent
                       : status == kExitBadInput ? BatchResult::Outcome::kNotLoaded
                                                 : BatchResult::Outcome::kFailed;
      ++done;
    }
  };
  const uint32_t jobs = std::max<uint32_t>(
      1, std::min<uint32_t>(
             options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency()),
             static_cast<uint32_t>(std::max<size_t>(1, items.size()))));
  {
    std::vector<std::jthread> workers;
    for (uint32_t j = 0; j < jobs; ++j)
      workers.emplace_back(work);
    while (done < items.size() && !files::InterruptCatch::Interrupted()) {
      ShowBatchProgress(done, items.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (isatty(STDERR_FILENO) != 0) std::fprintf(stderr, "\r\033[K");
  if (files::InterruptCatch::Interrupted()) {
    std::cerr << "harpsbells: interrupted; the WAV files not finished are not written\n";
    return files::InterruptCatch::ExitStatus();
  }

  std::printf("%-32s %-18s %8s  %11s  %11s  %s\n", "file", "device", "length", "loudness",
              "true peak", "status");
  size_t rendered = 0;
  bool any_not_loaded = false;
  bool any_failed = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const BatchResult& r = results[i];
    if (r.outcome == BatchResult::Outcome::kAbsent) continue;
    const std::string file = Printable(items[i].module.filename().string());
    if (r.outcome == BatchResult::Outcome::kRendered) {
      ++rendered;
      std::printf("%-32s %-18s %8s  %11s  %11s  %s\n", file.c_str(), r.recording.device.c_str(),
                  Minutes(r.recording.seconds).c_str(), LevelText(r.recording.lufs, "LUFS").c_str(),
                  LevelText(r.recording.true_peak_dbtp, "dBTP").c_str(),
                  items[i].target.filename().string().c_str());
    } else {
      const bool not_loaded = r.outcome == BatchResult::Outcome::kNotLoaded;
      any_not_loaded = any_not_loaded || not_loaded;
      any_failed = any_failed || !not_loaded;
      std::printf("%-32s %-18s %8s  %11s  %11s  %s\n", file.c_str(), items[i].device.c_str(), "-",
                  "-", "-", not_loaded ? "not loaded" : "failed");
    }
    for (const std::string& message : r.messages)
      std::printf("    %s\n", Printable(message).c_str());
  }
  std::printf("%zu WAV files in %s\n", rendered, options.output.c_str());
  if (any_failed) return kExitHostFailure;
  return any_not_loaded ? kExitBadInput : 0;
}

// One module named (not a folder or a playlist) renders as it always has: to the file -o names,
// or with --device all to one WAV per device in the folder -o names.
bool IsOneModule(const RenderOptions& options) {
  if (options.files.size() != 1 || !options.shard.empty()) return false;
  std::error_code failure;
  const bool on_drive = options.song.on_drive();
  return on_drive || (!std::filesystem::is_directory(options.files[0], failure) &&
                      !IsPlaylistName(options.files[0]));
}

int Render(RenderOptions options) {
  if (options.files.size() == 1) options.song.file = options.files[0];
  const double max_seconds = MaxWavSeconds(options.format);
  if (options.seconds * kRateHz > static_cast<double>(MaxWavFrames(options.format))) {
    std::fprintf(stderr,
                 "harpsbells: --seconds must be at most %.0f (%.1f hours): a WAV file holds at "
                 "most 4 GiB\n",
                 std::floor(max_seconds), max_seconds / 3600);
    return kExitBadInput;
  }
  std::string error;
  if (!options.video.file.empty() && !options.video.Check(&error)) {
    std::cerr << "harpsbells: " << error << "\n";
    return kExitBadInput;
  }
  files::InterruptCatch interrupt;
  if (!IsOneModule(options)) {
    if (!options.video.file.empty()) {
      std::cerr << "harpsbells: --video shows one module; name one FILE\n";
      return kExitBadInput;
    }
    return RenderCollection(options);
  }
  if (IsAllDevices(options.song.device)) {
    if (!options.video.file.empty()) {
      std::cerr << "harpsbells: --video shows one device; choose one with --device\n";
      return kExitBadInput;
    }
    return RenderEveryDevice(options);
  }
  const std::optional<std::string> device = ResolveDeviceName(options.song.device, &error);
  if (!device) {
    std::cerr << "harpsbells: " << error << "\n";
    return kExitBadInput;
  }
  Recording recording;
  SongOptions song = options.song;
  song.device = *device;
  int status = 0;
  {
    SpokenRender spoken("");
    status = RenderDevice(options, song, options.output, spoken.watch, /*skip_absent=*/false,
                          &recording);
  }
  if (status != 0) return status;
  std::printf(
      "%s: %.2f s through \"%s\" at %u Hz mixing rate, %s, true peak %s, %llu samples "
      "clamped\n",
      options.output.c_str(), recording.seconds, recording.device.c_str(), recording.mix_rate_hz,
      LoudnessText(recording).c_str(), LevelText(recording.true_peak_dbtp, "dBTP").c_str(),
      static_cast<unsigned long long>(recording.clamped_samples));
  return 0;
}

// "--device list" prints the devices and ends the command there, before FILE and -o are needed.
void ListDevicesWhenAsked(const std::string& device) {
  std::string wanted;
  for (char c : device) {
    if (c != ' ') wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (wanted != kListDevices) return;
  std::printf("  %-20s%s\n%s", "name", "setup dialog's label", DeviceTable().c_str());
  throw CLI::Success();
}

}  // namespace

void AddRenderCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<RenderOptions>();
  CLI::App* command = app.add_subcommand(
      "render", "Play a module on the emulated PC through one device and write the sound to a WAV");
  command
      ->add_option("FILE", options->files,
                   "Module files, folders (every file in them, in name order) and M3U/M3U8 "
                   "playlists; with --dir, a file name on the emulated drive (such as the disk's "
                   "data file)")
      ->required();
  command->add_option("--offset", options->song.offset, "Byte offset of the module inside FILE")
      ->check(WholeNumberBetween(0, UINT32_MAX, " bytes"))
      ->capture_default_str();
  AddSongSettings(*command, options->song);
  command
      ->add_option(
          "--device", options->song.device,
          "Output device: its name or the setup dialog's label (any case, blanks and hyphens "
          "not counting, or an unambiguous beginning of either), \"all\" for one WAV per device "
          "in the directory given by -o, or \"list\" to print the devices")
      ->required()
      ->each(ListDevicesWhenAsked)
      ->trigger_on_parse();
  auto* seconds =
      command
          ->add_option("--seconds", options->seconds,
                       "Length of the recording; without it the song plays once (see --repeat)")
          ->check(GreaterThanZero());
  auto* once = command
                   ->add_flag("--once", options->once,
                              "Play the song once and stop at its end: where it ends by itself, "
                              "or where it first jumps back to a row it has played (the default)")
                   ->excludes(seconds);
  command
      ->add_option("--repeat", options->repeat,
                   "Play the song's repeating part N more times after the first pass")
      ->check(WholeNumberBetween(0, 1000, ""))
      ->excludes(seconds)
      ->excludes(once);
  command
      ->add_option("-o,--output", options->output,
                   "WAV file to write (48 kHz stereo); a directory with --device all or for "
                   "several modules, which get one WAV each named after the module's file")
      ->required()
      ->check(NotEmpty());
  command
      ->add_option("--jobs", options->jobs,
                   "Modules rendered at once, each on an emulated PC of its own (default: the "
                   "host's cores)")
      ->check(WholeNumberBetween(1, 256, ""));
  command
      ->add_option("--shard", options->shard,
                   "K/N: render only the K-th of N fixed parts of the modules (every N-th from the "
                   "K-th on), to spread a collection over several machines")
      ->check(CLI::Validator(
          [](std::string& text) {
            return ParseShard(text) ? std::string() : "not K/N with 1 <= K <= N: " + text;
          },
          "K/N"));
  command
      ->add_option("--format", options->format,
                   "Samples of the WAV: s16 (16-bit, dithered) or f32 (32-bit float, for further "
                   "processing)")
      ->check(OneOf({"s16", "f32"}))
      ->capture_default_str();
  options->level.AddTo(*command);
  options->video.AddTo(*command,
                       "the render: the song's title, the device, the time, a level bar per "
                       "channel and an oscilloscope of each side, with the sound");
  command->callback([options, &action] { action = [options] { return Render(*options); }; });
}

}  // namespace host
