// harpsbells stems: the player's own output for a module, every rendered block in order, as an
// 8-channel 16-bit WAV at the mixing rate, word k of each frame in channel k.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files/interrupt_catch.h"
#include "files/staged_file.h"
#include "front/program.h"
#include "host/commands/commands.h"
#include "host/commands/exit_status.h"
#include "host/commands/module_file.h"
#include "host/commands/option_checks.h"
#include "host/commands/song_option_flags.h"
#include "host/commands/song_session.h"
#include "host/files/wav_writer.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace host {

namespace {

// A frame-per-tick device on the timer, as the disk drives the parallel-port DAC.
constexpr const char* kStemsDevice = "DAC-Mono";
// Set onto the song options before they are added (below), so a --rate given on the command line
// still replaces it.
constexpr uint16_t kDefaultRateHz = 20000;
// The cap counts rendered blocks, one per player tick.
constexpr uint32_t kDefaultMaxTicks = 15000;

// Filled by the command line and read once by Stems; max_ticks_given is set by the command's
// callback after parsing.
struct StemsOptions {
  SongOptions song;
  bool once = false;
  uint32_t max_ticks = kDefaultMaxTicks;
  // Without --max-ticks a song played once runs to its end.
  bool max_ticks_given = false;
  // Kept as text: the option's validator parses it to accept or refuse, and Stems parses it again,
  // by which time it cannot fail.
  std::string levels = "255";
  std::string output;
};

// One level for all eight channels, or eight comma-separated levels; each 0..255.
bool ParseLevels(const std::string& text, std::array<uint8_t, 8>* levels) {
  std::vector<int> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos ||
        item.size() > 3)
      return false;
    const int value = std::stoi(item);
    if (value > 255) return false;
    values.push_back(value);
  }
  // A single value stands for all eight channels; "10,20" gives two values and is refused.
  if (values.size() == 1) values.assign(8, values[0]);
  if (values.size() != 8) return false;
  for (size_t i = 0; i < 8; ++i)
    (*levels)[i] = static_cast<uint8_t>(values[i]);
  return true;
}

int Stems(const StemsOptions& options) {
  front::ChannelLevels levels{};
  ParseLevels(options.levels, &levels);  // checked when the command line was read
  // A failed check returns the bad-input status before the module is staged or loaded.
  if (!OutputIsNoInput(options.song, options.output)) return kExitBadInput;

  ModuleSource source;
  // On the --dir drive the name is opened as given; otherwise the host file is checked (bad input)
  // and then copied to a scratch drive, a copy failure being the host's failure.
  if (options.song.on_drive()) {
    source.UseDrive(options.song.machine.dir, options.song.file);
  } else {
    std::string error;
    if (!CheckModuleFile(options.song.file, &error)) {
      std::cerr << "harpsbells: " << error << "\n";
      return kExitBadInput;
    }
    if (!source.StageHostFile(options.song.file, &error)) {
      std::cerr << "harpsbells: " << error << "\n";
      return kExitHostFailure;
    }
  }
  machine::MachineSettings settings = options.song.machine.Resolve();
  // The machine's drive root becomes the source's, so the emulated DOS finds the module under its
  // DOS name.
  settings.drive_root = source.drive_root();
  machine::Machine pc(settings);
  platform::Platform platform(pc);
  front::Program program(platform);
  player::Player& player = program.player();
  songdata::SongLoader& loader = program.song_loader();
  front::SongStart& song_start = program.song_start();

  // The units' start-up, then the disk's audio preparation with the rate as configured.
  program.StartUnits();
  // Without --once, output is prepared for looping, as the disk plays.
  song_start.PrepareOutput(/*loop=*/!options.once);
  output::OutputDevice* device = program.device_registry().FindDevice(kStemsDevice);
  // The device is always DAC-Mono here, whatever --device says; only the rate comes from the
  // request.
  song_start.ChooseDevice(device, options.song.rate_hz);

  // The song starts as the disk starts one, with the requested levels from its first block on.
  if (!loader.LoadSong(source.dos_name(), options.song.offset)) {
    // The offset appears in the message only when it is not zero.
    std::cerr << "harpsbells: cannot load " << options.song.file
              << (options.song.offset != 0 ? " at offset " + std::to_string(options.song.offset)
                                           : "")
              << ": " << LoadFailureReason(loader) << "\n";
    return kExitBadInput;
  }
  player.ChannelLevel = levels;

  std::string error;
  // The WAV goes to a staged file; nothing appears under the output name unless Commit succeeds at
  // the end.
  std::unique_ptr<files::StagedFile> staged = files::StagedFile::Create(options.output, &error);
  if (!staged) {
    std::cerr << "harpsbells: " << error << "\n";
    return kExitHostFailure;
  }
  std::unique_ptr<WavWriter> wav;
  const uint32_t max_ticks =
      options.once && !options.max_ticks_given ? UINT32_MAX : options.max_ticks;
  uint32_t blocks = 0;
  bool write_failed = false;
  // The WAV takes the rate of the first block, the mixing rate in force.
  const wiring::Subscription rendered =
      player.BlockRendered.Subscribe([&](const output::SampleBlock& block) {
        // Blocks past the cap or after a failed write are ignored, so `blocks` counts only the
        // blocks given to the WAV.
        if (blocks >= max_ticks || write_failed) return;
        ++blocks;
        // The writer is made on the first block, so its header takes that block's rate; if it
        // cannot be made, the run counts as a failed write.
        if (!wav) wav = WavWriter::Create(staged->descriptor(), block.Rate, 8, &error);
        // Each frame holds the block's eight words, written from the first word for FrameCount
        // frames.
        if (!wav || !wav->Write(&block.Data->Words[0], block.FrameCount)) write_failed = true;
      });
  files::InterruptCatch interrupt;
  // One pass with --once; 0, no limit, otherwise, so the song loops until the cap.
  player.TickLimit = TickLimitForPasses(player, options.once ? 1 : 0);
  song_start.StartLoadedSong({device, options.song.rate_hz, levels});
  // Each Idle lets the emulated PC run; the loop ends at the cap, when the player stops playing,
  // on a failed write, or on an interrupt.
  while (blocks < max_ticks && player.Playing != 0 && !write_failed &&
         !files::InterruptCatch::Interrupted())
    platform.Idle();
  // The song is stopped on every way out of the loop, before the outcome is judged.
  song_start.StopSong();

  // An interrupted run returns before Commit, so the staged file is never put in place.
  if (files::InterruptCatch::Interrupted()) {
    std::cerr << "harpsbells: interrupted; " << options.output << " not written\n";
    return files::InterruptCatch::ExitStatus();
  }
  // A run that rendered no block still gets a WAV, at the player's mixing rate.
  if (!wav && !write_failed)
    wav = WavWriter::Create(staged->descriptor(), player.MixRate, 8, &error);
  const bool closed = wav && wav->Close();
  if (write_failed || !closed) {
    // The writer's own failure text replaces any creation error; with no text at all, a general
    // message is used.
    if (wav && !wav->failure().empty()) error = wav->failure();
    std::cerr << "harpsbells: cannot write " << options.output << ": "
              << (error.empty() ? "the disk refused it" : error) << "\n";
    return kExitHostFailure;
  }
  if (!staged->Commit(&error)) {
    std::cerr << "harpsbells: " << error << "\n";
    return kExitHostFailure;
  }
  // The summary reports blocks as ticks, the frames written and the row mixing rate.
  std::cout << options.output << ": " << blocks << " ticks, " << wav->frames_written()
            << " frames at " << player.RowMixRate << " Hz, "
            << int{program.song_store().ChannelCount} << " channels of song\n";
  return 0;
}

}  // namespace

// The options are shared between the callback and the action, so they outlive this function; Stems
// runs only once the parse is over.
void AddStemsCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<StemsOptions>();
  options->song.rate_hz = kDefaultRateHz;
  CLI::App* command = app.add_subcommand(
      "stems",
      "Write the player's eight channel words of every rendered frame to an 8-channel WAV at the "
      "mixing rate");
  AddSongOptions(*command, options->song);
  command->add_flag(
      "--once", options->once,
      "Play the song once and stop at its end: where it ends by itself, or where it first "
      "jumps back to a row it has played");
  CLI::Option* max_ticks =
      command
          ->add_option("--max-ticks", options->max_ticks,
                       "Stop after this many player ticks (blocks), looping or not; without it "
                       "--once plays to the song's end")
          ->check(WholeNumberBetween(1, UINT32_MAX, ""))
          ->capture_default_str();
  command
      ->add_option("--levels", options->levels,
                   "Channel levels 0..255: one for all eight channels, or eight separated by "
                   "commas")
      ->check(CLI::Validator(
          [](std::string& text) {
            std::array<uint8_t, 8> levels{};
            // The parsed levels are thrown away; the validator only accepts or refuses.
            return ParseLevels(text, &levels) ? std::string{}
                                              : std::string("expects 0..255, or eight of them");
          },
          "LEVELS"))
      ->capture_default_str();
  command->add_option("-o,--output", options->output, "WAV file to write")
      ->required()
      ->check(NotEmpty());
  command->callback([options, max_ticks, &action] {
    // count() tells an explicit --max-ticks from the default, even when the two are equal.
    options->max_ticks_given = max_ticks->count() > 0;
    // The action keeps its own share of the options and runs after parsing.
    action = [options] { return Stems(*options); };
  });
}

}  // namespace host
