#pragma once
// The live window (SDL2): the emulated display at 4:3, integer-scaled first and then smoothly
// fitted to the window; F11 and Alt+Enter toggle full screen. The host's other keys (F7 to F10,
// Shift+F10, F12, Pause) are handed to the live run; every other key the disk knows goes to the
// emulated keyboard as the BIOS delivers it.
#include <SDL.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/display_frame.h"
#include "machine/machine.h"

namespace host {

// The window's own keys that the live run acts on.
enum class HostKey { kScreenshot, kPause, kVolumeDown, kVolumeUp, kRecord, kRecordVideo };

class Window {
 public:
  // Nothing, with `error` set, when there is no display to open a window on.
  static std::unique_ptr<Window> Open(std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Shows a picture of the emulated display.
  void Show(const machine::DisplayFrame& frame);
  // Handles what happened at the window: keys for the PC go to `on_key`, the host's keys to
  // `on_host_key`; false once the window was closed. Waits up to `wait_ms` for a first event.
  bool HandleEvents(const std::function<void(machine::Key)>& on_key,
                    const std::function<void(HostKey)>& on_host_key, int wait_ms = 0);
  // Writes the picture shown as a PNG; false with `error` set when it cannot.
  bool SaveScreenshot(const std::filesystem::path& path, std::string* error) const;
  // The title: `status` after the program's name, or the name alone when empty; at once, ending
  // a flashed status.
  void SetStatus(const std::string& status);
  // A status shown for a few seconds, then the one set before comes back.
  void FlashStatus(const std::string& status);
  // Keeps the last picture on the screen, `status` in the title, until a key is pressed or the
  // window is closed.
  void WaitForAnyKey(const std::string& status);

 private:
  Window() = default;
  void Present();
  void ToggleFullScreen();
  void ShowTitle(const std::string& status);
  bool EnsureTextures(int width_px, int height_px);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* native_ = nullptr;  // the picture at its own size
  SDL_Texture* scaled_ = nullptr;  // the picture times whole numbers, for sharp pixels
  int native_width_px_ = 0;
  int native_height_px_ = 0;
  int scaled_width_px_ = 0;
  int scaled_height_px_ = 0;
  machine::DisplayFrame shown_;
  std::vector<uint32_t> argb_;
  bool has_picture_ = false;
  SDL_Rect windowed_{0, 0, 0, 0};  // where the window was before it went full screen
  std::string status_;
  uint32_t flash_until_ms_ = 0;  // 0: no flashed status shown
};

// The BIOS key for an SDL key press, if the disk knows it.
std::optional<machine::Key> BiosKeyFor(const SDL_KeyboardEvent& event);

}  // namespace host
