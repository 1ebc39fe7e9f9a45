/*
 * Replaces non-printable bytes with spaces, then trims outer spaces.
 */
#include "host/web/shown_title.h"

namespace host::web {

std::string ShownTitle(const std::string& title) {
  std::string shown;
  for (char c : title)
    shown += (c >= 0x20 && c < 0x7F) ? c : ' ';
  const size_t first = shown.find_first_not_of(' ');
  // A title of only spaces or unprintable bytes becomes empty.
  if (first == std::string::npos) return "";
  return shown.substr(first, shown.find_last_not_of(' ') - first + 1);
}

}  // namespace host::web
