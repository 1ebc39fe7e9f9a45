/*
 * Each Page call hands its arguments straight to one EM_JS function, which calls the same-named
 * method of Module.hbPage in JavaScript. The JS bodies turn wasm pointers into typed views of
 * HEAPF32 or HEAPU8 and turn C strings into JS strings with UTF8ToString.
 */
#include "host/web/page_bridge.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, JsQueueSound, (const float* frames, uint32_t frame_count), {
  Module.hbPage.queueSound(HEAPF32.subarray(frames >> 2, (frames >> 2) + frame_count * 2));
});
EM_JS(double, JsPlayedFrames, (), {
  return Module.hbPage.playedFrames();
});
EM_JS(void, JsWait, (double ms), {
  Module.hbPage.wait(ms);
});
// HEAPU8 is indexed by byte, so the pointer needs no shift; the view spans width*height*4 bytes,
// e.g. 320x200 gives 256000.
EM_JS(void, JsShowPicture, (const uint8_t* rgba, int32_t width_px, int32_t height_px,
                            double audio_frame), {
  Module.hbPage.showPicture(HEAPU8.subarray(rgba, rgba + width_px * height_px * 4), width_px,
                            height_px, audio_frame);
});
EM_JS(void, JsTakeShot, (const char* file, const uint8_t* rgba, int32_t width_px,
                         int32_t height_px), {
  Module.hbPage.takeShot(UTF8ToString(file),
                         HEAPU8.subarray(rgba, rgba + width_px * height_px * 4), width_px,
                         height_px);
});
// stringToUTF8 writes at most capacity bytes, terminator included, so a longer name is cut short;
// with no key, 0 comes back and the buffer is left alone.
EM_JS(int32_t, JsTakeKey, (char* name, int32_t capacity), {
  const key = Module.hbPage.takeKey();
  if (!key) return 0;
  stringToUTF8(key, name, capacity);
  return 1;
});
EM_JS(void, JsShowNowPlaying, (const char* title, const char* device, int32_t item,
                               uint32_t rate_hz), {
  Module.hbPage.showNowPlaying(UTF8ToString(title), UTF8ToString(device), item, rate_hz);
});
// EM_JS returns a number, so the page's answer becomes 1 or 0 here.
EM_JS(int32_t, JsWantsEnd, (), {
  return Module.hbPage.wantsEnd() ? 1 : 0;
});
// Same copying rule as JsTakeKey, with the song command in place of the key name.
EM_JS(int32_t, JsTakeSongCommand, (char* text, int32_t capacity), {
  const command = Module.hbPage.takeSongCommand();
  if (!command) return 0;
  stringToUTF8(command, text, capacity);
  return 1;
});
EM_JS(void, JsShowSongTime, (uint32_t heard_ticks, uint32_t total_ticks), {
  Module.hbPage.showSongTime(heard_ticks, total_ticks);
});
EM_JS(void, JsShowSongDevice, (const char* device, uint32_t rate_hz), {
  Module.hbPage.showSongDevice(UTF8ToString(device), rate_hz);
});
EM_JS(void, JsRestartSound, (), {
  Module.hbPage.restartSound();
});
// clang-format on

namespace host::web {

// The JS side shifts the byte pointer right by 2 to index HEAPF32 (four bytes a float) and takes
// frame_count*2 floats, two per stereo frame.
void PageQueueSound(const float* frames, uint32_t frame_count) {
  JsQueueSound(frames, frame_count);
}

double PagePlayedFrames() {
  return JsPlayedFrames();
}

void PageWait(double ms) {
  JsWait(ms);
}

void PageShowPicture(const uint8_t* rgba, int32_t width_px, int32_t height_px, double audio_frame) {
  JsShowPicture(rgba, width_px, height_px, audio_frame);
}

void PageTakeShot(const char* file, const uint8_t* rgba, int32_t width_px, int32_t height_px) {
  JsTakeShot(file, rgba, width_px, height_px);
}

bool PageTakeKey(char* name, int32_t capacity) {
  return JsTakeKey(name, capacity) != 0;
}

void PageShowNowPlaying(const char* title, const char* device, int32_t item, uint32_t rate_hz) {
  JsShowNowPlaying(title, device, item, rate_hz);
}

bool PageWantsEnd() {
  return JsWantsEnd() != 0;
}

bool PageTakeSongCommand(char* text, int32_t capacity) {
  return JsTakeSongCommand(text, capacity) != 0;
}

void PageShowSongTime(uint32_t heard_ticks, uint32_t total_ticks) {
  JsShowSongTime(heard_ticks, total_ticks);
}

void PageShowSongDevice(const char* device, uint32_t rate_hz) {
  JsShowSongDevice(device, rate_hz);
}

void PageRestartSound() {
  JsRestartSound();
}

// emscripten_get_now gives milliseconds with a fractional part.
double PageNowMs() {
  return emscripten_get_now();
}

}  // namespace host::web
