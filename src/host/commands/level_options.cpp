#include "host/commands/level_options.h"

#include "host/commands/option_checks.h"

namespace host {

void LevelOptions::AddTo(CLI::App& command) {
  command
      .add_option("--level", level,
                  "Loudness of the devices: matched (each device's fixed gain brings songs to "
                  "one loudness) or hardware (the devices' own relations, as the period heard "
                  "them)")
      ->check(OneOf({"matched", "hardware"}))
      ->capture_default_str();
  command
      .add_option("--gain", gain_db,
                  "Gain in dB on top of the level, -30 to +12; held lower, with a message, where "
                  "the device's largest output would clip")
      ->check(NumberBetween(kLowestUserGainDb, kHighestUserGainDb, " dB"))
      ->capture_default_str();
}

}  // namespace host
