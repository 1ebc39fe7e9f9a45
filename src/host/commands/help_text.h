#pragma once
// The end of --help (and so of the man page): the devices, the mixing rates, the window's keys
// and the exit statuses.
#include <string>

namespace host {

std::string HelpFooter();

}  // namespace host
