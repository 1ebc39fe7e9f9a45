#pragma once
// Text from a file (a title, a line of a manifest or a key script) as it may be shown on a
// terminal: control characters, DEL and bytes that are no valid UTF-8 become escapes ("\x1b"),
// so that nothing a file holds rings the bell, moves the cursor or changes the terminal.
#include <string>
#include <string_view>

namespace files {

std::string PrintableText(std::string_view text);

// The text without a UTF-8 byte-order mark at its start (editors on some systems write one).
std::string_view WithoutByteOrderMark(std::string_view text);

}  // namespace files
