#include "host/commands/help_text.h"

#include "host/commands/device_names.h"
#include "host/terminal/status_view.h"

namespace host {

std::string HelpFooter() {
  return "DEVICES (render and play --device; the setup dialog offers the same fourteen):\n" +
         DeviceTable() +
         "  A name or a label may be typed in any case, or only its beginning when no other\n"
         "  device begins so.\n"
         "\n"
         "MIXING RATES (the setup dialog's; render and play --rate):\n"
         "  " +
         RateList() +
         "\n"
         "\n"
         "KEYS IN THE WINDOW (none of them reaches the emulated PC):\n"
         "  F11, Alt+Enter   full screen on or off\n"
         "  F12              PNG screenshot into the shots folder (--shots DIR, else the\n"
         "                   pictures folder's harpsbells folder)\n"
         "  Pause, F9        pause the emulated PC, picture and sound; again to go on\n"
         "  F7, F8           volume down, up by 3 dB\n"
         "  F10              start or stop recording what is heard to a WAV in the shots folder\n"
         "  Shift+F10        start or stop recording a video (picture and sound) to an MP4 in\n"
         "                   the shots folder\n"
         "\n"
         "KEYS IN play (when standard output is a terminal):\n" +
         std::string(kPlayerKeys) +
         "\n"
         "EXIT STATUS:\n"
         "  0 quit from the menu or the dialog; 1 an ending with a message (no VGA, too little\n"
         "  memory, no data file, a song that does not load) or the host could not do what was\n"
         "  asked; 2 a bad command line; the runtime's error number when it ends the program\n"
         "  (such as 100 for a disk read error); 130 stopped by Ctrl-C.\n";
}

}  // namespace host
