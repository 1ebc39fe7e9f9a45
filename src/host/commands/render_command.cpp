// harpsbells render: a module played on the emulated PC through one device (or every device),
// captured to WAV files.
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "files/interrupt_catch.h"
#include "files/staged_file.h"
#include "host/commands/commands.h"
#include "host/commands/device_names.h"
#include "host/commands/exit_status.h"
#include "host/commands/level_options.h"
#include "host/commands/option_checks.h"
#include "host/commands/song_options.h"
#include "host/files/wav_writer.h"
#include "host/sound/loudness_meter.h"
#include "host/sound/output_path.h"
#include "machine/constants.h"

namespace host {

namespace {

struct RenderOptions {
  SongOptions song;
  // 0 when not given: the song plays once, or 1 + `repeat` times.
  double seconds = 0;
  bool once = false;
  uint32_t repeat = 0;
  std::string output;
  LevelOptions level;
  std::string format = "s16";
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
  ProgressBar(std::string label, double total_seconds)
      : label_(std::move(label)),
        total_seconds_(total_seconds),
        enabled_(isatty(STDERR_FILENO) != 0) {}

  void Show(double seconds) {
    if (!enabled_) return;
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
  ~ProgressBar() {
    if (enabled_ && last_tenths_ >= 0) std::fprintf(stderr, "\r\033[K");
  }

 private:
  std::string label_;
  double total_seconds_;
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

// What RenderDevice returns, instead of an exit status, for a device the emulated PC lacks when
// asked to skip it.
constexpr int kDeviceAbsent = -1;

// Plays the song through `device` into `target`: written under a temporary name beside it and
// renamed on success, so a failure or Ctrl-C leaves the target as it was. Returns the exit
// status, after printing the reason of any failure. With `skip_absent`, a device that is not
// there (the disk would fall back to "Speaker") writes nothing.
int RenderDevice(const RenderOptions& options, const std::string& device,
                 const std::filesystem::path& target, const std::string& label, bool skip_absent,
                 Recording* recording) {
  if (!OutputIsNoInput(options.song, target)) return kExitBadInput;
  std::string error;
  std::unique_ptr<files::StagedFile> staged = files::StagedFile::Create(target, &error);
  if (!staged) {
    std::cerr << "harpsbells: " << error << "\n";
    return kExitHostFailure;
  }
  const WavFormat format = options.format == "f32" ? WavFormat::kFloat32 : WavFormat::kPcm16;
  std::unique_ptr<WavWriter> wav =
      WavWriter::Create(staged->descriptor(), kRateHz, 2, &error, format);
  if (!wav) {
    std::cerr << "harpsbells: cannot write " << target.string() << ": " << error << "\n";
    return kExitHostFailure;
  }
  const bool by_passes = options.seconds == 0;
  const uint64_t wanted_frames =
      by_passes ? MaxWavFrames(options.format)
                : static_cast<uint64_t>(std::llround(options.seconds * kRateHz));
  bool write_failed = false;
  OutputPath path(options.level.setting());
  LoudnessMeter meter(kRateHz);
  auto attach = [&](SongSession& session) {
    // The gain follows the device in force (the start may fall back to another).
    path.FollowSelections(session.program().device_registry());
    session.pc().audio().set_sink([&](const float* frames, size_t count) {
      const uint64_t room = wanted_frames - wav->frames_written();
      const size_t take = static_cast<size_t>(std::min<uint64_t>(room, count));
      if (take == 0) return;
      const float* heard = path.ToFloat(frames, take);
      meter.Add(heard, take);
      const bool written = format == WavFormat::kFloat32
                               ? wav->Write(heard, take)
                               : wav->Write(path.ToPcm16(frames, take), take);
      if (!written) write_failed = true;
    });
  };
  SongOptions song_options = options.song;
  song_options.device = device;
  StartedSong song;
  SongStartFailure failure;
  const uint32_t passes = by_passes ? 1 + options.repeat : 0;
  if (!StartSong(song_options, passes, attach, &song, &failure)) {
    std::cerr << "harpsbells: " << failure.error << "\n";
    return failure.status;
  }
  SongSession& session = *song.session;
  if (skip_absent && session.device().Name() != device) return kDeviceAbsent;
  ReportGainLimit(path);
  bool cut_short = false;
  {
    ProgressBar progress(label, by_passes ? PlannedSeconds(session.player()) : options.seconds);
    while (!write_failed && !files::InterruptCatch::Interrupted()) {
      if (wav->frames_written() >= wanted_frames) {
        cut_short = by_passes;
        break;
      }
      if (by_passes && session.Ended()) break;
      session.Run(kStepClocks);
      progress.Show(static_cast<double>(wav->frames_written()) / kRateHz);
    }
    session.pc().FlushAudio();
  }
  if (files::InterruptCatch::Interrupted()) {
    std::cerr << "harpsbells: interrupted; " << target.string() << " not written\n";
    return files::InterruptCatch::ExitStatus();
  }
  const bool closed = wav->Close();
  if (write_failed || !closed) {
    std::cerr << "harpsbells: cannot write " << target.string() << ": "
              << (wav->failure().empty() ? "the disk refused it" : wav->failure()) << "\n";
    return kExitHostFailure;
  }
  if (!staged->Commit(&error)) {
    std::cerr << "harpsbells: " << error << "\n";
    return kExitHostFailure;
  }
  if (cut_short) {
    std::cerr << "harpsbells: the song did not end within " << MaxWavSeconds(options.format) / 3600
              << " hours, the longest a WAV file holds; " << target.string() << " stops there\n";
  }
  recording->device = session.device().Name();
  recording->mix_rate_hz = session.player().MixRate;
  recording->seconds = static_cast<double>(wav->frames_written()) / kRateHz;
  recording->lufs = meter.IntegratedLufs();
  recording->true_peak_dbtp = meter.TruePeakDbtp();
  recording->clamped_samples = path.clamped_samples();
  return 0;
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
  std::error_code failure;
  if (std::filesystem::exists(dir, failure) && !std::filesystem::is_directory(dir, failure)) {
    std::cerr << "harpsbells: " << options.output
              << " is not a directory; --device all writes one WAV per device into one\n";
    return kExitBadInput;
  }
  if (!std::filesystem::exists(dir, failure) && !std::filesystem::create_directory(dir, failure)) {
    std::cerr << "harpsbells: cannot create " << options.output << ": " << failure.message()
              << "\n";
    return kExitHostFailure;
  }
  const std::vector<std::string> devices = AllDeviceNames();
  std::vector<Recording> recordings;
  for (size_t i = 0; i < devices.size(); ++i) {
    const std::string label =
        devices[i] + " (" + std::to_string(i + 1) + "/" + std::to_string(devices.size()) + ") ";
    Recording recording;
    const int status = RenderDevice(options, devices[i], dir / (devices[i] + ".wav"), label,
                                    /*skip_absent=*/true, &recording);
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

int Render(const RenderOptions& options) {
  const double max_seconds = MaxWavSeconds(options.format);
  if (options.seconds * kRateHz > static_cast<double>(MaxWavFrames(options.format))) {
    std::fprintf(stderr,
                 "harpsbells: --seconds must be at most %.0f (%.1f hours): a WAV file holds at "
                 "most 4 GiB\n",
                 std::floor(max_seconds), max_seconds / 3600);
    return kExitBadInput;
  }
  files::InterruptCatch interrupt;
  if (IsAllDevices(options.song.device)) return RenderEveryDevice(options);
  std::string error;
  const std::optional<std::string> device = ResolveDeviceName(options.song.device, &error);
  if (!device) {
    std::cerr << "harpsbells: " << error << "\n";
    return kExitBadInput;
  }
  Recording recording;
  const int status = RenderDevice(options, *device, options.output, "",
                                  /*skip_absent=*/false, &recording);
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
  options->song.AddTo(*command);
  command
      ->add_option("--device", options->song.device,
                   "Output device: its name or the setup dialog's label (any case, or the "
                   "beginning of either), \"all\" for one WAV per device in the directory given "
                   "by -o, or \"list\" to print the devices")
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
                   "WAV file to write (48 kHz stereo); a directory with --device all")
      ->required()
      ->check(NotEmpty());
  command
      ->add_option("--format", options->format,
                   "Samples of the WAV: s16 (16-bit, dithered) or f32 (32-bit float, for further "
                   "processing)")
      ->check(OneOf({"s16", "f32"}))
      ->capture_default_str();
  options->level.AddTo(*command);
  command->callback([options, &action] { action = [options] { return Render(*options); }; });
}

}  // namespace host
