// The start order's three preconditions, their order and their messages.
#include <gtest/gtest.h>

#include <string>

#include "front/program.h"
#include "support/test_support.h"

namespace {

struct Outcome {
  int exit_code = -1;
  std::string text;
};

// Runs the front end on a test PC and returns the exit code together with all console text. When
// the checks pass, the pushed keys end the setup dialog on "Quit To Dos".
Outcome RunDiskWith(machine::MachineSettings settings, bool with_data_file,
                    bool with_config = false) {
  testing_support::TestPc t(settings);
  // A file of one zero byte is enough to pass the data-file check, as
  // ExactlyTheMinimumPassesEveryCheck shows.
  if (with_data_file) t.dir.Write("SONGS.H&B", {0});
  if (with_config) t.dir.Write("config.h&b", {16, 'A', 'd', 'L', 'i', 'b'});
  Outcome outcome;
  const wiring::Subscription echo =
      t.pc->console().text_written.Subscribe([&](std::string_view text) { outcome.text += text; });
  // Past the checks the setup dialog waits for keys: "Quit To Dos".
  for (machine::Key key : {machine::Key{0, 0x50}, machine::Key{0, 0x50}, machine::Key{13, 0x1C}})
    t.pc->PushKey(key);
  front::Program program(*t.platform);
  outcome.exit_code = platform::RunProgram(*t.platform, [&] { program.Main(); });
  return outcome;
}

machine::MachineSettings With(uint32_t free_bytes, bool vga) {
  machine::MachineSettings settings;
  settings.free_memory_bytes = free_bytes;
  settings.has_vga = vga;
  return settings;
}

const std::string kNoVga = "\aSorry. You need a VGA to run \"Harps & Bells\"....\r\n";
const std::string kMemory =
    "\aSorry. More free memory is needed to run \"Harps & Bells\"...\r\nYou need ";
const std::string kMissing = "\aDatafile (Songs.h&b) is missing...\r\n";

TEST(StartChecks, EachFailureShowsOnlyItsMessageAndExitsWithOne) {
  struct Case {
    const char* name;
    machine::MachineSettings settings;
    bool data_file;
    std::string expected;
  };
  // The checks run in a fixed order: VGA, then memory, then the data file. A run that fails
  // several checks reports only the first one. The shortfall is 328000 minus the free bytes:
  // 328000 - 327999 = 1, and 328000 - 0 = 328000.
  const Case cases[] = {
      {"no VGA, whatever else fails", With(1000, false), false, kNoVga},
      {"one byte short", With(327999, true), false, kMemory + "1 Bytes of extra memory.\r\n"},
      {"far too little", With(0, true), true, kMemory + "328000 Bytes of extra memory.\r\n"},
      {"data file missing", With(328000, true), false, kMissing},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunDiskWith(c.settings, c.data_file);
    EXPECT_EQ(outcome.exit_code, 1) << c.name;
    EXPECT_EQ(outcome.text, c.expected) << c.name;
  }
}

TEST(StartChecks, MissingDataFileIsReportedEvenWithAConfigurationFile) {
  // A configuration file does not stand in for the missing data file.
  const Outcome outcome = RunDiskWith(With(400000, true), false, /*with_config=*/true);
  EXPECT_EQ(outcome.text, kMissing);
  EXPECT_EQ(outcome.exit_code, 1);
}

TEST(StartChecks, ExactlyTheMinimumPassesEveryCheck) {
  // Exactly 328000 free bytes passes, so the memory check tests for at least that many.
  const Outcome outcome = RunDiskWith(With(328000, true), true);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_NE(outcome.text.find("Quit To Dos"), std::string::npos);
  EXPECT_EQ(outcome.text.find("Sorry"), std::string::npos);
  EXPECT_EQ(outcome.text.find("Datafile"), std::string::npos);
}

}  // namespace
