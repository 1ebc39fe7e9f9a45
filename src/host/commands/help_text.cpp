#include "host/commands/help_text.h"

#include "host/commands/device_names.h"
#include "host/terminal/status_view.h"

namespace host {

std::string DeviceSection() {
  return "DEVICES (--device; the setup dialog offers the same fourteen):\n" + DeviceTable() +
         "  A name or a label may be typed in any case, blanks and hyphens not counting, or only\n"
         "  its beginning when no other device begins so.\n";
}

std::string RateSection() {
  return "MIXING RATES (the setup dialog's; --rate):\n  " + RateList() + "\n";
}

std::string WindowKeySection() {
  return "KEYS IN THE WINDOW (none of them reaches the emulated PC):\n"
         "  F11, Alt+Enter   full screen on or off\n"
         "  F12              PNG screenshot into the shots folder (--shots DIR, else the\n"
         "                   pictures folder's harpsbells folder)\n"
         "  Pause, F9        pause the emulated PC, picture and sound; again to go on\n"
         "  F7, F8           volume down, up by 3 dB\n"
         "  F10              start or stop recording what is heard to a WAV in the shots folder\n"
         "  Shift+F10        start or stop recording a video (picture and sound) to an MP4 in\n"
         "                   the shots folder\n";
}

std::string ExitStatusSection(const std::string& name) {
  const std::string signals =
      "  128+N stopped by signal N, files not finished removed (130 Ctrl-C, 129 hang-up,\n"
      "  131 quit, 141 a closed pipe, 142 alarm, 143 termination, 138 and 140 the user\n"
      "  signals).\n";
  if (name.empty()) {
    return "EXIT STATUS:\n"
           "  0 quit from the menu or the dialog; 1 an ending with a message (no VGA, too little\n"
           "  memory, no data file, a song that does not load) or the host could not do what was\n"
           "  asked; 2 a bad command line, or a key script or output that cannot be used; the\n"
           "  runtime's error number when it ends the program (such as 100 for a disk read\n"
           "  error);\n" +
           signals;
  }
  const std::string inputs = name == "pack"     ? "a manifest or what it names refused"
                             : name == "unpack" ? "a data file refused"
                                                : "a module that is no file or does not load";
  return "EXIT STATUS:\n  0 done; 1 the host could not do what was asked (a file not written" +
         std::string(name == "play" ? ", no audio device" : "") + "); 2 a bad command line, " +
         inputs + ", or an output that is one of the inputs;\n" + signals;
}

std::string CommandFooter(const std::string& name) {
  std::string footer;
  if (name == "render" || name == "play") footer += DeviceSection() + "\n" + RateSection() + "\n";
  if (name == "play") {
    footer += "KEYS (when standard output is a terminal):\n" + std::string(kPlayerKeys) + "\n";
  }
  if (name == "pack") {
    footer +=
        "Every problem is reported in one run, and nothing is written unless all is well. Slot\n"
        "sizes, picture sizes, palette rules and the manifest's keys are in the README, section\n"
        "\"Make your own disk\", and in the manual.\n\n";
  }
  return footer + ExitStatusSection(name);
}

std::string HelpFooter() {
  return WindowKeySection() + "\n" + ExitStatusSection("") +
         "\nEach command has its own help: harpsbells COMMAND --help. The manual: man "
         "harpsbells.\n";
}

}  // namespace host
