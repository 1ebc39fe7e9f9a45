#pragma once
// A song's title as the page shows it.
#include <string>

namespace host::web {

// Printable ASCII, the rest (code page 437) as spaces, trimmed.
std::string ShownTitle(const std::string& title);

}  // namespace host::web
