// Key scripts: what a line means, and bad lines refused with their number.
#include <gtest/gtest.h>

#include <sstream>

#include "host/headless/key_script.h"
#include "machine/constants.h"

namespace {

using host::ParseKeyScript;

TEST(KeyScript, LinesBecomeTimedKeysAndShots) {
  // Comment and blank lines give no step, and key names match in any case. Each line is a time in
  // seconds followed by key names or by shot and a name.
  std::istringstream script(
      "# comment\n"
      "\n"
      "0.5 Enter esc UP down Left RIGHT\n"
      "1 y Y 0 9\n"
      "2.000001 shot intro-1\n"
      "2.000001 shot menu.png\n");
  std::string error;
  const auto parsed = ParseKeyScript(script, &error);
  ASSERT_TRUE(parsed) << error;
  const std::vector<host::ScriptStep>& steps = parsed->steps;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].at_clocks, machine::kPitClockHz / 2);
  // Enter and Esc carry ASCII 13 and 27 along with a scan code, while the arrow keys have ASCII 0
  // and only a scan code.
  const std::vector<std::pair<uint8_t, uint8_t>> first = {{13, 0x1C}, {27, 0x01}, {0, 0x48},
                                                          {0, 0x50},  {0, 0x4B},  {0, 0x4D}};
  const auto keys = parsed->KeysOf(steps[0]);
  ASSERT_EQ(keys.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(keys[i].ascii, first[i].first) << i;
    EXPECT_EQ(keys[i].scan, first[i].second) << i;
  }
  EXPECT_EQ(parsed->ShotOf(steps[0]), nullptr);
  const auto letters = parsed->KeysOf(steps[1]);
  ASSERT_EQ(letters.size(), 4u);
  EXPECT_EQ(letters[0].ascii, 'y');
  EXPECT_EQ(letters[1].ascii, 'Y');
  // Upper- and lower-case letters share one scan code and differ only in ASCII.
  EXPECT_EQ(letters[1].scan, letters[0].scan);
  EXPECT_EQ(letters[2].scan, 0x0B);
  EXPECT_EQ(letters[3].scan, 0x0A);
  EXPECT_EQ(steps[2].at_clocks, 2 * machine::kPitClockHz + 1);  // 1 us is 1.19 clocks
  ASSERT_NE(parsed->ShotOf(steps[2]), nullptr);
  // A shot name without an extension gets .png appended, and one ending in .png is kept as is.
  EXPECT_EQ(*parsed->ShotOf(steps[2]), "intro-1.png");
  EXPECT_TRUE(parsed->KeysOf(steps[2]).empty());
  ASSERT_NE(parsed->ShotOf(steps[3]), nullptr);
  EXPECT_EQ(*parsed->ShotOf(steps[3]), "menu.png");
}

TEST(KeyScript, BadLinesAreRefusedWithTheirNumber) {
  struct Case {
    std::string script;
    std::string error_start;
  };
  const Case cases[] = {
      {"1 Enter\nx Enter\n", "line 2:"}, {"1\n", "line 1:"},
      {"1 Enter\n\n1 F1\n", "line 3:"},  {"2 Enter\n1 Enter\n", "line 2: the time goes backwards"},
      {"1 shot\n", "line 1:"},           {"1 shot ../up\n", "line 1:"},
      {"1 shot .hidden\n", "line 1:"},   {"1 shot a b\n", "line 1:"},
      {"1 Enter shot a\n", "line 1:"},   {"-1 Enter\n", "line 1:"},
      {"1.1234567 Enter\n", "line 1:"},  {"1. Enter\n", "line 1:"},
      {"99999999 Enter\n", "line 1:"},   {"1 Space\n", "line 1:"},
  };
  for (const Case& c : cases) {
    std::istringstream script(c.script);
    std::string error;
    EXPECT_FALSE(ParseKeyScript(script, &error)) << c.script;
    // rfind with position 0 returns 0 only when the error begins with the expected prefix.
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.script << " gave " << error;
  }
}

}  // namespace
