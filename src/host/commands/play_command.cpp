// harpsbells play: a module played on the emulated PC through one device, heard live.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "files/interrupt_catch.h"
#include "host/commands/commands.h"
#include "host/commands/exit_status.h"
#include "host/commands/level_options.h"
#include "host/commands/song_options.h"
#include "host/live/live_audio.h"
#include "host/sound/output_path.h"
#include "machine/constants.h"

namespace host {

namespace {

struct PlayOptions {
  SongOptions song;
  bool loop = false;
  LevelOptions level;
};

// The machine runs in steps of 5 ms; the sound queue paces it.
constexpr uint64_t kStepClocks = machine::kPitClockHz / 200;

int Play(const PlayOptions& options) {
  std::string error;
  std::unique_ptr<LiveAudio> audio = LiveAudio::Open(machine::kHostSampleRateHz, &error);
  if (!audio) {
    std::cerr << "harpsbells: no audio device (" << error
              << "); use \"harpsbells render\" to write the sound to a WAV file\n";
    return kExitHostFailure;
  }
  OutputPath path(options.level.setting());
  auto attach = [&](SongSession& session) {
    path.FollowSelections(session.program().device_registry());
    session.pc().audio().set_sink([&](const float* frames, size_t count) {
      audio->Push(path.ToFloat(frames, count), count);
    });
  };
  StartedSong song;
  SongStartFailure failure;
  if (!StartSong(options.song, options.loop ? 0 : 1, attach, &song, &failure)) {
    std::cerr << "harpsbells: " << failure.error << "\n";
    return failure.status;
  }
  SongSession& session = *song.session;
  ReportGainLimit(path);
  std::printf("Playing %s through \"%s\", mixing rate %u Hz%s\n", options.song.file.c_str(),
              session.device().Name().c_str(), session.player().MixRate,
              options.loop ? ", looping (Ctrl-C stops)" : "");
  std::fflush(stdout);
  files::InterruptCatch interrupt;
  const bool show_position = isatty(STDOUT_FILENO) != 0;
  int last_row = -1;
  while (!files::InterruptCatch::Interrupted() && !session.Ended()) {
    session.Run(kStepClocks);
    const player::Player& player = session.player();
    const int row = player.PlayingOrderPos * 64 + player.PlayingRow;
    if (show_position && row != last_row) {
      last_row = row;
      std::printf("\rposition %3u/%u  row %2u ", player.PlayingOrderPos, session.store().SongLength,
                  player.PlayingRow);
      std::fflush(stdout);
    }
  }
  session.Stop();
  session.pc().FlushAudio();
  if (!files::InterruptCatch::Interrupted()) audio->Drain();
  if (show_position) std::printf("\n");
  return 0;
}

}  // namespace

void AddPlayCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<PlayOptions>();
  CLI::App* command = app.add_subcommand(
      "play", "Play a module on the emulated PC through one device, through the speakers");
  options->song.AddTo(*command);
  command
      ->add_option("--device", options->song.device,
                   "Output device: its name or the setup dialog's label (any case, or the "
                   "beginning of either)")
      ->capture_default_str();
  command->add_flag("--loop", options->loop, "Loop the song as the disk does, until Ctrl-C");
  options->level.AddTo(*command);
  command->callback([options, &action] { action = [options] { return Play(*options); }; });
}

}  // namespace host
