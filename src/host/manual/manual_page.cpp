#include "host/manual/manual_page.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "host/commands/device_names.h"
#include "host/commands/help_format.h"
#include "host/commands/help_text.h"

namespace host {

namespace {

// Text as man(7) shows it: backslashes escaped, hyphens as minus signs (so that options can be
// searched and pasted), a leading dot or quote kept from being read as a request.
std::string Roff(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

// A help section ("DEVICES (...):\n  lines") as a heading and lines kept as they are.
std::string Section(const std::string& heading, const std::string& help_section) {
  std::string body = help_section.substr(help_section.find('\n') + 1);
  std::string lines;
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);) {
    const size_t text = line.find_first_not_of(' ');
    lines += Roff(text == std::string::npos ? "" : line.substr(text)) + "\n.br\n";
  }
  return ".SH " + heading + "\n" + lines;
}

// "\fB\-o\fR, \fB\-\-output\fR": each of the option's names in bold.
std::string BoldNames(const CLI::Option& option) {
  const std::string names = option.get_name(!option.nonpositional(), true);
  std::string shown;
  for (size_t at = 0; at <= names.size();) {
    const size_t comma = std::min(names.find(',', at), names.size());
    shown += (shown.empty() ? "" : ", ") + std::string("\\fB") +
             Roff(names.substr(at, comma - at)) + "\\fR";
    at = comma + 1;
  }
  return shown;
}

// One option as a tagged paragraph: its names, its value's name, its text and its default.
std::string OptionEntry(const CLI::Option& option) {
  std::string tag = BoldNames(option);
  if (option.nonpositional() && option.get_type_size() != 0 && !ValueName(option).empty())
    tag += " \\fI" + Roff(ValueName(option)) + "\\fR";
  std::string text = option.get_description();
  const std::string notes = OptionNotes(option);
  if (!notes.empty()) text += " " + notes;
  return ".TP\n" + tag + "\n" + Roff(text) + "\n";
}

std::string OptionsOf(const CLI::App& command) {
  std::string entries;
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_group().empty()) continue;  // hidden
    entries += OptionEntry(*option);
  }
  return entries;
}

// "harpsbells render FILE --device NAME [options]"
std::string Synopsis(const CLI::App& command, const std::string& prefix) {
  std::string line = ".B " + prefix + "\n";
  std::string rest;
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_group().empty() || option == command.get_help_ptr()) continue;
    if (!option->nonpositional()) {
      rest += " \\fI" + Roff(option->get_name(true)) + "\\fR";
    } else if (option->get_required()) {
      rest += " \\fB" + Roff(option->get_name()) + "\\fR \\fI" + Roff(ValueName(*option)) + "\\fR";
    }
  }
  return line + "[\\fIoptions\\fR]" + rest + "\n.br\n";
}

const char* const kDescription =
    R"page(Harps & Bells is a music disk for the DOS PC: a title sequence, a menu of eight songs with a hidden ninth, and a player that drives fourteen sound devices, from the PC speaker to the Sound Blaster Pro. harpsbells runs the disk on a PC that the process emulates (timer, interrupt controllers, DMA, VGA, PC speaker, parallel-port DACs, OPL2, Sound Blaster), in a window with sound, or headless from a key script.
.PP
The commands play, render and measure any module through the disk's own player and devices, write the player's stems, and pack and unpack the disk's data file, so that one can make a disk of one's own.)page";

const char* const kExamples = R"page(.TP
.B harpsbells
The disk in a window, with the installed data and your own configuration.
.TP
.B harpsbells \-\-dir FOLDER
The disk whose songs.h&b is in FOLDER.
.TP
.B harpsbells \-\-headless \-\-keys tour.keys \-\-wav tour.wav \-\-until 60
The disk without a window, driven by a key script, its sound in a WAV.
.TP
.B harpsbells render song.mod \-\-device dac\-mono \-o song.wav
One pass of a module through the printer-port DAC, as a WAV.
.TP
.B harpsbells render song.mod \-\-device all \-o devices/
One WAV per device, and a table of their loudness.
.TP
.B harpsbells play song.mod \-\-device "SoundBlaster Pro (stereo)" \-\-loop
A module live, looping as the disk plays it.
.TP
.B harpsbells info songs.h&b
The nine songs of a data file: offset, title, format, duration.
.TP
.B harpsbells unpack songs.h&b mydisk && harpsbells pack mydisk/manifest \-o songs.h&b
A disk's songs, pictures and manifest into a folder, and a data file from them again.)page";

const char* const kFiles = R"page(.TP
.I songs.h&b
The disk's data file: eight songs, the pictures and the hidden song. Without \-\-dir it is read from your folder, else from the data installed with the program (\fI../share/harpsbells\fR from the binary).
.TP
.I $XDG_CONFIG_HOME/harpsbells/CONFIG.H&B
The configuration the setup dialog saves (device and mixing rate); \fI~/.config/harpsbells\fR when XDG_CONFIG_HOME is not set. With \-\-dir it is saved in that folder.
.TP
.I the shots folder
Screenshots (F12) and recordings (F10) of the window: \-\-shots DIR, else the pictures folder's harpsbells folder (\fIxdg\-user\-dir PICTURES\fR, else \fI~/Pictures\fR). Headless, shots of a key script go to the current folder unless \-\-shots is given.)page";

const char* const kEnvironment = R"page(.TP
.B XDG_CONFIG_HOME, HOME
Where your folder is: \fI$XDG_CONFIG_HOME/harpsbells\fR, else \fI$HOME/.config/harpsbells\fR; the user\-dirs.dirs there names the pictures folder.
.TP
.B TMPDIR
Where the tools stage a module or a data file for the emulated drive (else \fI/tmp\fR).
.TP
.B DISPLAY, WAYLAND_DISPLAY
The display the window opens on; without one, use \-\-headless.
.TP
.B SDL_VIDEODRIVER, SDL_AUDIODRIVER
SDL's choice of video and audio driver (such as x11, wayland; pulseaudio, pipewire, alsa).)page";

const char* const kSeeAlso = R"page(.BR xmp (1),
.BR openmpt123 (1),
.BR xdg\-user\-dir (1).
.PP
The README that comes with the program: the commands in detail, the devices, and how to make your own disk.)page";

}  // namespace

std::string ManualPage(const CLI::App& app, const std::string& version) {
  std::string page =
      ".TH HARPSBELLS 1 \"\" \"harpsbells " + Roff(version) + "\" \"User Commands\"\n";
  page += ".SH NAME\nharpsbells \\- a music disk for the DOS PC, on an emulated PC\n";
  page += ".SH SYNOPSIS\n" + Synopsis(app, "harpsbells");
  const std::vector<const CLI::App*> commands =
      app.get_subcommands([](const CLI::App*) { return true; });
  for (const CLI::App* command : commands)
    page += Synopsis(*command, "harpsbells " + command->get_name());
  page += ".SH DESCRIPTION\n" + std::string(kDescription) + "\n";
  page += ".SH OPTIONS\nThe disk's own options, without a command:\n" + OptionsOf(app);
  page += ".SH COMMANDS\n";
  for (const CLI::App* command : commands) {
    page += ".SS " + Roff(command->get_name()) + "\n" + Roff(command->get_description()) + "\n";
    page += OptionsOf(*command);
  }
  page += Section("DEVICES", DeviceSection());
  page += Section("MIXING RATES", RateSection());
  page += Section("KEYS IN THE WINDOW", WindowKeySection());
  page += ".SH EXAMPLES\n" + std::string(kExamples) + "\n";
  page += ".SH FILES\n" + std::string(kFiles) + "\n";
  page += ".SH ENVIRONMENT\n" + std::string(kEnvironment) + "\n";
  page += Section("EXIT STATUS", ExitStatusSection(""));
  for (const CLI::App* command : commands) {
    const std::string section = ExitStatusSection(command->get_name());
    page += ".PP\n\\fB" + Roff(command->get_name()) +
            "\\fR: " + Roff(section.substr(section.find('\n') + 1)) + "\n";
  }
  page += ".SH SEE ALSO\n" + std::string(kSeeAlso) + "\n";
  return page;
}

}  // namespace host
