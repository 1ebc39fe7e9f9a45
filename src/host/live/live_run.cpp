#include "host/live/live_run.h"

#include <SDL.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "files/interrupt_catch.h"
#include "files/staged_file.h"
#include "host/console/text_echo.h"
#include "host/files/wav_writer.h"
#include "host/live/live_audio.h"
#include "host/live/live_controls.h"
#include "host/live/picture_pacer.h"
#include "host/live/window.h"
#include "host/pc/disk_run.h"
#include "host/pc/display_watch.h"
#include "host/video/video_recording.h"
#include "machine/constants.h"
#include "wiring/hook.h"

namespace host {

namespace {

// Without a sound card the machine keeps to the wall clock instead.
class WallClockPacer {
 public:
  void WaitFor(uint64_t now_clocks) {
    const auto due =
        start_ + std::chrono::microseconds(now_clocks * 1000000 / machine::kPitClockHz);
    std::this_thread::sleep_until(due);
  }
  // Time the machine stood still (paused), so that it does not race to catch up.
  void Skip(std::chrono::steady_clock::duration paused) { start_ += paused; }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// How long a paused run waits for the window's events at a time.
constexpr int kPausedWaitMs = 100;

// Text mode with any character on the screen: a quit leaves it cleared.
bool TextScreenShowsSomething(machine::Machine& pc) {
  constexpr uint8_t kTextMode = 3;
  if (pc.VideoMode() != kTextMode) return false;
  const uint8_t* text = pc.Memory(machine::kTextMemoryAddress);
  for (int cell = 0; cell < machine::kTextColumns * machine::kTextRows; ++cell) {
    const uint8_t c = text[cell * 2];
    if (c != ' ' && c != 0) return true;
  }
  return false;
}

}  // namespace

int RunLive(const machine::MachineSettings& settings, const LiveOptions& options) {
  // A signal ends the run at once, the files still being written (the whole-run WAV, a
  // recording, a screenshot) removed. Caught before SDL starts, which then leaves the signals
  // to it.
  files::InterruptCatch interrupt(files::InterruptCatch::Stop::kAtOnce);
  std::string error;
  // Everything the command line names is checked before the window opens.
  std::unique_ptr<files::StagedFile> whole_run_file;
  std::unique_ptr<WavWriter> whole_run;
  if (!options.wav_file.empty()) {
    whole_run_file = files::StagedFile::Create(options.wav_file, &error);
    if (whole_run_file) {
      whole_run =
          WavWriter::Create(whole_run_file->descriptor(), machine::kHostSampleRateHz, 2, &error);
    }
    if (!whole_run) {
      std::cerr << "harpsbells: cannot write " << options.wav_file << ": " << error << "\n";
      return 1;
    }
  }
  std::unique_ptr<Window> window = Window::Open(&error);
  if (!window) {
    std::cerr << "harpsbells: no display to open a window on (" << error
              << "); use --headless to run without one\n";
    SDL_Quit();
    return 1;
  }
  std::unique_ptr<LiveAudio> audio = LiveAudio::Open(machine::kHostSampleRateHz, &error);
  if (!audio) std::cerr << "harpsbells: no sound (" << error << "); playing silently\n";

  DiskRun run(settings, options.level);
  machine::Machine& pc = run.pc();
  TextEcho echo(stderr);
  echo.Follow(pc.console());
  LiveControls controls(
      pc, *window, audio.get(), echo,
      ShotsFolder(options.shots_dir.empty() ? DefaultShotsFolder()
                                            : std::filesystem::path(options.shots_dir)),
      options.video);
  std::unique_ptr<VideoRecording> whole_run_video;
  if (!options.video_file.empty()) {
    whole_run_video = VideoRecording::Start(pc, options.video_file, options.video, &error);
    if (!whole_run_video) {
      std::cerr << "harpsbells: " << error << "\n";
      audio.reset();
      window.reset();
      SDL_Quit();
      return 1;
    }
  }
  PicturePacer pacer(*window);
  bool whole_run_failed = false;
  // Files get the 16-bit samples a render would write; the card gets floats.
  pc.audio().set_sink([&](const float* frames, size_t count) {
    if (whole_run || whole_run_video || controls.recording()) {
      const int16_t* samples = run.output().ToPcm16(frames, count);
      if (whole_run && !whole_run_failed) whole_run_failed = !whole_run->Write(samples, count);
      if (whole_run_video) whole_run_video->Heard(samples, count);
      controls.Heard(samples, count);
    }
    if (!audio) return;
    audio->Push(run.output().ToFloat(frames, count), count);
    pacer.ShowDue(audio->ring().frames_played());
  });
  WallClockPacer wall_clock;
  machine::DisplayFrame frame;
  DisplayWatch watch(pc);
  // Each retrace takes the picture (shown when its sound is heard) and the window's events;
  // closing the window ends the run at the program's next wait. While paused the machine waits
  // here, inside its retrace, so its clock, picture and sound all stand still.
  wiring::Subscription retrace = pc.retrace_started.Subscribe([&](uint64_t now_clocks) {
    if (watch.MayHaveChanged(frame.width_px)) {
      pc.CaptureDisplay(frame);
      if (audio) {
        pacer.Add(frame, now_clocks * machine::kHostSampleRateHz / machine::kPitClockHz);
      } else {
        wall_clock.WaitFor(now_clocks);
        window->Show(frame);
      }
    }
    auto on_host_key = [&](HostKey key) { controls.OnHostKey(key, now_clocks); };
    if (!window->HandleEvents([&pc](machine::Key key) { pc.PushKey(key); }, on_host_key)) {
      pc.RequestEnd();
      return;
    }
    if (!controls.paused()) return;
    const auto paused_at = std::chrono::steady_clock::now();
    // Keys for the PC typed meanwhile are dropped: it is not running.
    while (controls.paused()) {
      if (!window->HandleEvents([](machine::Key) {}, on_host_key, kPausedWaitMs)) {
        pc.RequestEnd();
        break;
      }
    }
    wall_clock.Skip(std::chrono::steady_clock::now() - paused_at);
  });
  const int exit_code = run.Run();
  echo.Finish();
  retrace.Reset();
  pc.FlushAudio();
  pc.audio().set_sink(nullptr);
  controls.StopRecording();
  controls.StopVideo();
  int status = exit_code;
  if (whole_run_video) {
    std::string failure;
    if (!whole_run_video->Finish(&failure)) {
      std::cerr << "harpsbells: " << failure << "\n";
      status = 1;
    }
  }
  if (whole_run) {
    std::string failure;
    const bool closed = !whole_run_failed && whole_run->Close();
    if (!closed) failure = whole_run->failure();
    if (!closed || !whole_run_file->Commit(&failure)) {
      std::cerr << "harpsbells: cannot write " << options.wav_file << ": " << failure << "\n";
      status = 1;
    }
  }
  // An ending with a message keeps it on the screen until the user has read it.
  if (!run.ended_by_host() && TextScreenShowsSomething(pc)) {
    pc.CaptureDisplay(frame);
    window->Show(frame);
    window->WaitForAnyKey("the program has ended (exit code " + std::to_string(exit_code) +
                          "); any key closes the window");
  }
  // Sound stopped, window gone, and SDL's own connections (D-Bus) closed.
  audio.reset();
  window.reset();
  SDL_Quit();
  return status;
}

}  // namespace host
