#pragma once
// The live window (SDL2): the emulated display at 4:3, integer-scaled first and then smoothly
// fitted to the window; Alt+Enter toggles full screen; F12 writes a PNG of the picture into the
// current directory. Keys go to the emulated keyboard as the BIOS delivers them.
#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/display_frame.h"
#include "machine/machine.h"

namespace host {

class Window {
 public:
  // Nothing, with `error` set, when there is no display to open a window on.
  static std::unique_ptr<Window> Open(std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Shows a picture of the emulated display.
  void Show(const machine::DisplayFrame& frame);
  // Handles what happened at the window: keys go to `on_key`; false once the window was closed.
  bool HandleEvents(const std::function<void(machine::Key)>& on_key);

 private:
  Window() = default;
  void Present();
  void ToggleFullScreen();
  void SaveScreenshot();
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
};

// The BIOS key for an SDL key press, if the disk knows it.
std::optional<machine::Key> BiosKeyFor(const SDL_KeyboardEvent& event);

}  // namespace host
