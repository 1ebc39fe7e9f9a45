#pragma once
// How far the page's sound queue runs ahead of the speakers. The browser's threads are less
// punctual than a native audio thread (a song's start, a busy machine), so it keeps more in hand
// than the native 45 ms: between 100 and 150 ms. Pictures wait for their sound, so both come this
// much after a key.
#include "machine/constants.h"

namespace host::web {

constexpr double kQueueHighFrames = machine::kHostSampleRateHz * 0.15;
constexpr double kQueueLowFrames = machine::kHostSampleRateHz * 0.10;
constexpr double kMinWaitMs = 4;

}  // namespace host::web
