#pragma once
// The exit statuses every subcommand shares.

namespace host {

inline constexpr int kExitOk = 0;
// The host could not do what was asked (a file not written, no audio device).
inline constexpr int kExitHostFailure = 1;
// A bad command line, or a module that is not a file or does not load.
inline constexpr int kExitBadInput = 2;
// Stopped by a signal: 128 + its number (files::InterruptCatch::ExitStatus).

}  // namespace host
