#include "host/live/live_run.h"

#include <SDL.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "host/disk_run.h"
#include "host/live/display_watch.h"
#include "host/live/live_audio.h"
#include "host/live/picture_pacer.h"
#include "host/live/window.h"
#include "machine/constants.h"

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

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

int RunLive(const machine::MachineSettings& settings) {
  std::string error;
  std::unique_ptr<Window> window = Window::Open(&error);
  if (!window) {
    std::cerr << "harpsbells: no display to open a window on (" << error
              << "); use --headless to run without one\n";
    SDL_Quit();
    return 1;
  }
  std::unique_ptr<LiveAudio> audio = LiveAudio::Open(machine::kHostSampleRateHz, &error);
  if (!audio) std::cerr << "harpsbells: no sound (" << error << "); playing silently\n";

  DiskRun run(settings);
  machine::Machine& pc = run.pc();
  PicturePacer pacer(*window);
  if (audio) {
    pc.audio().set_sink([&](const float* frames, size_t count) {
      audio->Push(frames, count);
      pacer.ShowDue(audio->ring().frames_played());
    });
  }
  WallClockPacer wall_clock;
  machine::DisplayFrame frame;
  DisplayWatch watch(pc);
  // Each retrace takes the picture (shown when its sound is heard) and the window's events;
  // closing the window ends the run at the program's next wait.
  pc.retrace_started = [&](uint64_t now_clocks) {
    if (watch.MayHaveChanged(frame.width_px)) {
      pc.CaptureDisplay(frame);
      if (audio) {
        pacer.Add(frame, now_clocks * machine::kHostSampleRateHz / machine::kPitClockHz);
      } else {
        wall_clock.WaitFor(now_clocks);
        window->Show(frame);
      }
    }
    if (!window->HandleEvents([&pc](machine::Key key) { pc.PushKey(key); })) pc.RequestEnd();
  };
  const int exit_code = run.Run();
  pc.retrace_started = nullptr;
  pc.audio().set_sink(nullptr);
  // Sound stopped, window gone, and SDL's own connections (D-Bus) closed.
  audio.reset();
  window.reset();
  SDL_Quit();
  return exit_code;
}

}  // namespace host
