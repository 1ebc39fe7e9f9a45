#include "host/live/window.h"

#include <algorithm>

#include "host/console/bios_keys.h"
#include "host/live/quiet_stderr.h"
#include "host/png/png_writer.h"

namespace host {

namespace {

constexpr int kInitialWidthPx = 960;
constexpr int kInitialHeightPx = 720;

// The largest 4:3 rectangle inside the output, centred.
SDL_Rect FourByThreeBox(int output_width, int output_height) {
  int width = output_width;
  int height = width * 3 / 4;
  if (height > output_height) {
    height = output_height;
    width = height * 4 / 3;
  }
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

constexpr char kTitle[] = "Harps & Bells";
constexpr uint32_t kFlashMs = 3000;

}  // namespace

std::optional<machine::Key> BiosKeyFor(const SDL_KeyboardEvent& event) {
  const SDL_Keycode code = event.keysym.sym;
  switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyByName("Enter");
    case SDLK_ESCAPE:
      return KeyByName("Esc");
    case SDLK_UP:
      return KeyByName("Up");
    case SDLK_DOWN:
      return KeyByName("Down");
    case SDLK_LEFT:
      return KeyByName("Left");
    case SDLK_RIGHT:
      return KeyByName("Right");
    default:
      break;
  }
  if ((code >= SDLK_a && code <= SDLK_z) || (code >= SDLK_0 && code <= SDLK_9)) {
    char c = static_cast<char>(code);
    // Shift or Caps Lock give the capital letter, as the BIOS does.
    const bool shifted = (event.keysym.mod & KMOD_SHIFT) != 0;
    const bool caps = (event.keysym.mod & KMOD_CAPS) != 0;
    if (c >= 'a' && c <= 'z' && shifted != caps) c = static_cast<char>(c - 'a' + 'A');
    return KeyForCharacter(c);
  }
  return std::nullopt;
}

std::unique_ptr<Window> Window::Open(std::string* error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *error = SDL_GetError();
      return nullptr;
    }
  }
  // SDL falls back to drawing into memory when it finds no display; that is no window, unless
  // the user asked for it by name.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool asked_by_name = asked != nullptr && asked[0] != '\0';
  if ((driver == "offscreen" || driver == "dummy") && !asked_by_name) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    *error = "no X11 or Wayland display found";
    return nullptr;
  }
  std::unique_ptr<Window> window(new Window());
  window->window_ =
      SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kInitialWidthPx,
                       kInitialHeightPx, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window->window_ == nullptr) {
    *error = SDL_GetError();
    return nullptr;
  }
  window->renderer_ = SDL_CreateRenderer(window->window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (window->renderer_ == nullptr) {
    *error = SDL_GetError();
    return nullptr;
  }
  SDL_SetRenderDrawColor(window->renderer_, 0, 0, 0, 255);
  SDL_RenderClear(window->renderer_);
  SDL_RenderPresent(window->renderer_);
  return window;
}

Window::~Window() {
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (native_) SDL_DestroyTexture(native_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::EnsureTextures(int width_px, int height_px) {
  int output_width = 0;
  int output_height = 0;
  SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
  const SDL_Rect box = FourByThreeBox(output_width, output_height);
  const int scaled_width = width_px * std::max(1, box.w / width_px);
  const int scaled_height = height_px * std::max(1, box.h / height_px);
  if (native_ && width_px == native_width_px_ && height_px == native_height_px_ && scaled_ &&
      scaled_width == scaled_width_px_ && scaled_height == scaled_height_px_) {
    return true;
  }
  if (native_ == nullptr || width_px != native_width_px_ || height_px != native_height_px_) {
    if (native_) SDL_DestroyTexture(native_);
    native_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                width_px, height_px);
    if (!native_) return false;
    SDL_SetTextureScaleMode(native_, SDL_ScaleModeNearest);
    native_width_px_ = width_px;
    native_height_px_ = height_px;
  }
  if (scaled_) SDL_DestroyTexture(scaled_);
  scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                              scaled_width, scaled_height);
  if (!scaled_) return false;
  SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
  scaled_width_px_ = scaled_width;
  scaled_height_px_ = scaled_height;
  return true;
}

void Window::Show(const machine::DisplayFrame& frame) {
  const size_t pixel_count = static_cast<size_t>(frame.width_px) * frame.height_px;
  if (frame.width_px <= 0 || frame.height_px <= 0 || frame.pixels.size() < pixel_count) return;
  // An unchanged picture is already on the screen.
  if (has_picture_ && frame.width_px == shown_.width_px && frame.height_px == shown_.height_px &&
      frame.pixels == shown_.pixels && frame.palette_rgb == shown_.palette_rgb) {
    return;
  }
  shown_ = frame;
  has_picture_ = true;
  argb_.resize(pixel_count);
  for (size_t i = 0; i < pixel_count; ++i) {
    const uint8_t* rgb = &frame.palette_rgb[frame.pixels[i] * size_t{3}];
    argb_[i] = 0xFF000000u | (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
  }
  Present();
}

void Window::Present() {
  if (!has_picture_ || !EnsureTextures(shown_.width_px, shown_.height_px)) return;
  SDL_UpdateTexture(native_, nullptr, argb_.data(), shown_.width_px * 4);
  SDL_SetRenderTarget(renderer_, scaled_);
  SDL_RenderCopy(renderer_, native_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  int output_width = 0;
  int output_height = 0;
  SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
  const SDL_Rect box = FourByThreeBox(output_width, output_height);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, scaled_, nullptr, &box);
  SDL_RenderPresent(renderer_);
}

void Window::ToggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (!full) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_SetWindowFullscreen(window_, 0);
  // Without a window manager nothing gives the window its size back: it keeps the screen's.
  SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
  SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
}

bool Window::SaveScreenshot(const std::filesystem::path& path, std::string* error) const {
  if (!has_picture_) {
    *error = "no picture to save yet";
    return false;
  }
  return WritePng(path, shown_, error);
}

void Window::ShowTitle(const std::string& status) {
  const std::string title = status.empty() ? kTitle : std::string(kTitle) + ": " + status;
  SDL_SetWindowTitle(window_, title.c_str());
}

void Window::SetStatus(const std::string& status) {
  status_ = status;
  flash_until_ms_ = 0;
  ShowTitle(status_);
}

void Window::FlashStatus(const std::string& status) {
  flash_until_ms_ = std::max<uint32_t>(1, SDL_GetTicks() + kFlashMs);
  ShowTitle(status);
}

void Window::WaitForAnyKey(const std::string& status) {
  SetStatus(status);
  SDL_Event event;
  while (SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) return;
    if (event.type == SDL_KEYDOWN && !event.key.repeat) return;
    if (event.type != SDL_WINDOWEVENT) continue;
    if (event.window.event == SDL_WINDOWEVENT_CLOSE) return;
    if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
        event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      Present();
    }
  }
}

bool Window::HandleEvents(const std::function<void(machine::Key)>& on_key,
                          const std::function<void(HostKey)>& on_host_key, int wait_ms) {
  if (flash_until_ms_ != 0 && SDL_TICKS_PASSED(SDL_GetTicks(), flash_until_ms_)) {
    flash_until_ms_ = 0;
    ShowTitle(status_);
  }
  SDL_Event event;
  bool open = true;
  bool got = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) != 0 : SDL_PollEvent(&event) != 0;
  for (; got; got = SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          Present();
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode code = event.key.keysym.sym;
        const bool enter = code == SDLK_RETURN || code == SDLK_KP_ENTER;
        const bool first = !event.key.repeat;
        if (code == SDLK_F11 || (enter && (event.key.keysym.mod & KMOD_ALT))) {
          if (first) ToggleFullScreen();
        } else if (code == SDLK_F12) {
          if (first) on_host_key(HostKey::kScreenshot);
        } else if (code == SDLK_PAUSE || code == SDLK_F9) {
          if (first) on_host_key(HostKey::kPause);
        } else if (code == SDLK_F7) {
          on_host_key(HostKey::kVolumeDown);
        } else if (code == SDLK_F8) {
          on_host_key(HostKey::kVolumeUp);
        } else if (code == SDLK_F10) {
          const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
          if (first) on_host_key(shift ? HostKey::kRecordVideo : HostKey::kRecord);
        } else if (const auto key = BiosKeyFor(event.key)) {
          on_key(*key);
        }
        break;
      }
      default:
        break;
    }
  }
  return open;
}

}  // namespace host
