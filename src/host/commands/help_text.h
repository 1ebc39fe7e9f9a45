#pragma once
// The sections at the end of --help and in the manual: each command's help shows those that
// apply to it (the devices and rates for render and play, the window's keys for the disk, the
// exit statuses for every command).
#include <string>

namespace host {

std::string DeviceSection();
std::string RateSection();
std::string WindowKeySection();
// The exit statuses a command can end with; `name` is empty for the disk itself.
std::string ExitStatusSection(const std::string& name);

// The footer of a command's --help: the sections that apply to it.
std::string CommandFooter(const std::string& name);

// The footer of the top level's --help: the window's keys, the exit statuses, the commands.
std::string HelpFooter();

}  // namespace host
