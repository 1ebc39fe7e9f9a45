#pragma once
#include <cstdint>

namespace front {

// The user's own choice to end: "Quit To Dos" or the menu's quit item.
inline constexpr uint8_t kExitQuit = 0;
// An ending with a message (no VGA, too little memory, no data file, a song that does not load),
// so that a script or a launcher can tell it from a quit. The runtime's own error reports keep
// their error numbers.
inline constexpr uint8_t kExitFailure = 1;

}  // namespace front
