// harpsbells render: a module played on the emulated PC through one device, captured to a WAV.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

#include "host/commands/commands.h"
#include "host/commands/song_options.h"
#include "host/files/wav_writer.h"
#include "machine/constants.h"

namespace host {

namespace {

struct RenderOptions {
  SongOptions song;
  double seconds = 60;
  bool once = false;
  std::string output;
};

// A song that never ends on its own (a jump back into itself) still stops here.
constexpr double kLongestOnceSeconds = 30 * 60;
// The machine runs in steps of 10 ms between checks.
constexpr uint64_t kStepClocks = machine::kPitClockHz / 100;

class ProgressBar {
 public:
  explicit ProgressBar(double total_seconds)
      : total_seconds_(total_seconds), enabled_(isatty(STDERR_FILENO) != 0) {}

  void Show(double seconds) {
    if (!enabled_) return;
    const int tenths = static_cast<int>(seconds * 10);
    if (tenths == last_tenths_) return;
    last_tenths_ = tenths;
    constexpr int kWidth = 30;
    if (total_seconds_ > 0) {
      const double share = std::min(1.0, seconds / total_seconds_);
      const int filled = static_cast<int>(share * kWidth);
      std::fprintf(stderr, "\r[%.*s%*s] %6.1f / %.1f s", filled, "##############################",
                   kWidth - filled, "", seconds, total_seconds_);
    } else {
      std::fprintf(stderr, "\r%6.1f s", seconds);
    }
    std::fflush(stderr);
  }
  void Done() {
    if (enabled_ && last_tenths_ >= 0) std::fprintf(stderr, "\r\033[K");
  }

 private:
  double total_seconds_;
  bool enabled_;
  int last_tenths_ = -1;
};

int Render(const RenderOptions& options) {
  const uint32_t rate_hz = machine::kHostSampleRateHz;
  std::string error;
  std::unique_ptr<WavWriter> wav = WavWriter::Create(options.output, rate_hz, 2, &error);
  if (!wav) {
    std::cerr << "harpsbells: " << error << "\n";
    return 1;
  }
  const uint64_t wanted_frames =
      options.once ? UINT64_MAX : static_cast<uint64_t>(std::llround(options.seconds * rate_hz));
  bool write_failed = false;
  auto attach = [&](SongSession& session) {
    session.pc().audio().set_sink([&](const float* frames, size_t count) {
      const uint64_t room = wanted_frames - wav->frames_written();
      const size_t take = static_cast<size_t>(std::min<uint64_t>(room, count));
      if (take > 0 && !wav->Write(frames, take)) write_failed = true;
    });
  };
  StartedSong song;
  SongStartFailure failure;
  if (!StartSong(options.song, /*loop=*/!options.once, attach, &song, &failure)) {
    std::cerr << "harpsbells: " << failure.error << "\n";
    return failure.status;
  }
  SongSession& session = *song.session;
  ProgressBar progress(options.once ? 0 : options.seconds);
  bool cut_short = false;
  while (!write_failed) {
    if (!options.once && wav->frames_written() >= wanted_frames) break;
    if (options.once && session.Ended()) break;
    const double seconds = static_cast<double>(wav->frames_written()) / rate_hz;
    if (options.once && seconds >= kLongestOnceSeconds) {
      cut_short = true;
      break;
    }
    session.Run(kStepClocks);
    progress.Show(seconds);
  }
  session.pc().FlushAudio();
  progress.Done();
  if (write_failed || !wav->Close()) {
    std::cerr << "harpsbells: cannot write " << options.output << "\n";
    return 1;
  }
  if (cut_short) {
    std::cerr << "harpsbells: the song did not end within " << kLongestOnceSeconds / 60
              << " minutes; stopped there\n";
  }
  const double peak_db = wav->peak() > 0 ? 20 * std::log10(wav->peak()) : -INFINITY;
  std::printf("%s: %.2f s through \"%s\" at %u Hz mixing rate, peak %.1f dBFS%s\n",
              options.output.c_str(), static_cast<double>(wav->frames_written()) / rate_hz,
              session.device().Name().c_str(), session.player().MixRate, peak_db,
              wav->clipped_samples() > 0 ? " (clipped)" : "");
  return 0;
}

}  // namespace

void AddRenderCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<RenderOptions>();
  CLI::App* command = app.add_subcommand(
      "render", "Play a module on the emulated PC through one device and write the sound to a WAV");
  options->song.AddTo(*command);
  command
      ->add_option("--device", options->song.device,
                   "Output device, as the setup dialog names it (a prefix, any case)")
      ->required();
  auto* seconds = command->add_option("--seconds", options->seconds, "Length of the recording")
                      ->check(CLI::PositiveNumber)
                      ->capture_default_str();
  command
      ->add_flag("--once", options->once,
                 "Play the song once, without looping, and stop when its last block has played")
      ->excludes(seconds);
  command->add_option("-o,--output", options->output, "WAV file to write (48 kHz, 16-bit stereo)")
      ->required();
  command->callback([options, &action] { action = [options] { return Render(*options); }; });
}

}  // namespace host
