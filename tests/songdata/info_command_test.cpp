// harpsbells info, run as a user runs it.
#include <gtest/gtest.h>

#include "songdata_rig.h"
#include "support/run_command.h"

namespace {

using songdata_test::Bytes;
using testing_support::RunHarpsbells;
using testing_support::TempDir;
using testing_support::TestDataFile;

// Single quotes keep the shell from splitting a path at its spaces.
std::string Quote(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

TEST(InfoCommand, PrintsTheStoreOfARealModule) {
  const auto result = RunHarpsbells("info " + Quote(TestDataFile("modules/SCANNER.MOD")));
  EXPECT_EQ(result.exit_status, 0);
  // The whole output is compared byte for byte, including the space padding of the title and
  // sample names inside their quotes.
  EXPECT_EQ(result.output,
            "format: 8 6CHN\n"
            "error: 0\n"
            "loaded: yes\n"
            "channels: 6\n"
            "patterns: 8\n"
            "length: 8\n"
            "restart: 0\n"
            "speed: 6\n"
            "title: \"                    \"\n"
            "duration: 0:36.2\n"
            "sample 1: \"Jazzbass              \" length 10542 loop 6656 1304 volume 64\n"
            "sample 2: \"Strings               \" length 8100 loop 0 0 volume 40\n"
            "sample 3: \"Ppp-min               \" length 18722 loop 4368 8738 volume 64\n"
            "sample 4: \"Ppp-maj               \" length 13858 loop 4368 8738 volume 64\n"
            "sample 5: \"Haunted               \" length 12690 loop 0 12690 volume 64\n");
}

TEST(InfoCommand, EveryRealModuleLoads) {
  struct Case {
    const char* file;
    const char* first_lines;
  };
  const Case cases[] = {
      {"android-commando_hiscore.mod", "format: 1 M.K.\nerror: 0\nloaded: yes\nchannels: 4\n"},
      {"AnarchyMenu1.mod", "format: 1 M.K.\nerror: 0\nloaded: yes\nchannels: 4\n"},
      {"high-score.mod", "format: 1 M.K.\nerror: 0\nloaded: yes\nchannels: 4\n"},
      {"CREWCOMM.MOD", "format: 9 8CHN\nerror: 0\nloaded: yes\nchannels: 8\n"},
  };
  for (const Case& c : cases) {
    const auto result =
        RunHarpsbells("info " + Quote(TestDataFile(std::string("modules/") + c.file)));
    EXPECT_EQ(result.exit_status, 0) << c.file;
    // rfind from position 0 matches only at the start, so this checks the first four lines as a
    // prefix.
    EXPECT_EQ(result.output.rfind(c.first_lines, 0), 0u) << c.file << "\n" << result.output;
  }
  // Names with a raw byte come out escaped.
  const auto commando =
      RunHarpsbells("info " + Quote(TestDataFile("modules/android-commando_hiscore.mod")));
  // Only this one sample line is searched for; the rest of the output is not checked here.
  EXPECT_NE(commando.output.find("sample 1: \" #\\xA0android/3le '96 #  \" length 126 loop 14 112"),
            std::string::npos);
}

TEST(InfoCommand, RefusedAndBrokenModulesExitWithTwoAndSayWhy) {
  TempDir dir;
  // Two 2000-byte files, one starting with VXTUNE and one with the letters if, are both recognised
  // by format and then refused.
  Bytes vxtune(2000, 0);
  std::copy_n("VXTUNE", 6, vxtune.begin());
  Bytes c669(2000, 0);
  std::copy_n("if", 2, c669.begin());
  songdata_test::TrackerModule module;
  module.orders = {0, 1};
  // The cut module keeps only its first 1084 + 1500 = 2584 bytes; bad_order changes one header
  // byte, which the load reports as error 4.
  Bytes cut = module.Build();
  cut.resize(1084 + 1500);
  Bytes bad_order = module.Build();
  bad_order[960] = 64;
  struct Case {
    const char* name;
    const Bytes* bytes;
    const char* options;
    const char* status_lines;
    const char* reason;
  };
  // small.mod reads the cut bytes from offset 2000, which leaves 584 bytes, too few for any
  // format: format 0 none with error 5.
  const Case cases[] = {
      {"tune.vxt", &vxtune, "", "format: 4 VXTUNE\nerror: 6\nloaded: no\n",
       "format recognised but not supported: VXTUNE"},
      {"tune.669", &c669, "", "format: 6 Composer 669\nerror: 6\nloaded: no\n",
       "format recognised but not supported: Composer 669"},
      {"cut.mod", &cut, "", "format: 1 M.K.\nerror: 5\nloaded: no\n", "file ended early"},
      {"order.mod", &bad_order, "", "format: 1 M.K.\nerror: 4\nloaded: no\n",
       "the header is not a valid module of its kind"},
      {"small.mod", &cut, " --offset 2000", "format: 0 none\nerror: 5\nloaded: no\n",
       "file ended early"},
  };
  for (const Case& c : cases) {
    const auto file = dir.Write(c.name, *c.bytes);
    // 2>&1 puts the error message into the captured output next to the status lines.
    const auto result = RunHarpsbells("info " + Quote(file) + c.options + " 2>&1");
    EXPECT_EQ(result.exit_status, 2) << c.name;
    EXPECT_EQ(result.output.rfind(c.status_lines, 0), 0u) << c.name << "\n" << result.output;
    // The message names the file by the path as given and ends with the reason after a colon.
    EXPECT_NE(result.output.find("harpsbells: cannot load " + file.string()), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(std::string(": ") + c.reason + "\n"), std::string::npos)
        << c.name << "\n"
        << result.output;
  }
}

TEST(InfoCommand, ComposerModuleFromTheCorpusIsRefused) {
  // The check looks only for the refusal message, not for the status lines.
  HB_REQUIRE_CORPUS(path, "669/sonic_boom.669");
  const auto result = RunHarpsbells("info " + Quote(path) + " 2>&1");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.output.find("format recognised but not supported: Composer 669"),
            std::string::npos);
}

TEST(InfoCommand, OffsetAndMemoryOptions) {
  TempDir dir;
  // Five thousand filler bytes precede the module, so its title is found only with --offset 5000.
  Bytes data(5000, 0x55);
  const Bytes module = testing_support::ReadWholeFile(TestDataFile("modules/high-score.mod"));
  data.insert(data.end(), module.begin(), module.end());
  const auto file = dir.Write("songs.h&b", data);
  const auto at_offset = RunHarpsbells("info " + Quote(file) + " --offset 5000");
  EXPECT_EQ(at_offset.exit_status, 0);
  EXPECT_NE(at_offset.output.find("title: \"high-score          \"\n"), std::string::npos);
  const auto no_memory =
      RunHarpsbells("info " + Quote(file) + " --offset 5000 --free-memory 20000 2>&1");
  EXPECT_EQ(no_memory.exit_status, 2);
  EXPECT_NE(no_memory.output.find("error: 2\n"), std::string::npos);
  EXPECT_NE(no_memory.output.find("not enough memory"), std::string::npos);
}

// One --free-memory gives one answer: info loads the module exactly when render can play it,
// across the edge where memory runs out.
TEST(InfoCommand, FreeMemoryGivesTheAnswerRenderGives) {
  TempDir dir;
  const auto module = TestDataFile("modules/high-score.mod");
  const std::string wav = Quote(dir.path() / "x.wav");
  int loads = 0, refusals = 0;
  // Fifteen sizes, from 30000 to 44000 in steps of 1000; the loaded line from info decides what
  // render must do.
  for (uint32_t bytes = 30000; bytes <= 44000; bytes += 1000) {
    const std::string memory = " --free-memory " + std::to_string(bytes);
    const auto info = RunHarpsbells("info " + Quote(module) + memory + " 2>&1");
    const auto render = RunHarpsbells("render " + Quote(module) + memory +
                                      " --device dac-mono --seconds 0.05 -o " + wav + " 2>&1");
    const bool loaded = info.output.find("loaded: yes\n") != std::string::npos;
    EXPECT_EQ(render.exit_status, loaded ? 0 : 2) << bytes << ": " << render.output;
    EXPECT_EQ(info.exit_status, loaded ? 0 : 2) << bytes;
    // Counts both answers, so the checks below can prove that the range contains each of them.
    ++(loaded ? loads : refusals);
  }
  // The range crosses the edge.
  EXPECT_GT(loads, 0);
  EXPECT_GT(refusals, 0);
}

TEST(InfoCommand, FilesSharingTheirDosNameAreStillTheOneAskedFor) {
  TempDir dir;
  const Bytes module = testing_support::ReadWholeFile(TestDataFile("modules/high-score.mod"));
  dir.Write("longname-one.mod", module);
  // The second long name holds a Composer 669 header, so opening the wrong file of the pair would
  // show in the format line.
  Bytes composer(3000, 0);
  std::copy_n("if", 2, composer.begin());
  dir.Write("longname-two.mod", composer);
  dir.Write("plain", module);  // no extension: the program alone would open PLAIN.MOD
  // Both the first long name and the name without an extension must yield the module's M.K.
  // format.
  for (const char* name : {"longname-one.mod", "plain"}) {
    const auto result = RunHarpsbells("info " + Quote(dir.path() / name));
    EXPECT_EQ(result.exit_status, 0) << name;
    EXPECT_EQ(result.output.rfind("format: 1 M.K.\n", 0), 0u) << name;
  }
  const auto other = RunHarpsbells("info " + Quote(dir.path() / "longname-two.mod") + " 2>&1");
  EXPECT_EQ(other.exit_status, 2);
  EXPECT_EQ(other.output.rfind("format: 6 Composer 669\n", 0), 0u);
}

TEST(InfoCommand, BadCommandLinesExitWithTwo) {
  // A missing file argument, a nonexistent file, a negative offset and a non-numeric memory size
  // must each exit with 2 and print nothing on stdout.
  for (const char* arguments :
       {"info", "info /no/such/file.mod", "info x --offset -1", "info x --free-memory abc"}) {
    const auto result = RunHarpsbells(std::string(arguments) + " 2>/dev/null");
    EXPECT_EQ(result.exit_status, 2) << arguments;
    EXPECT_EQ(result.output, "") << arguments;
  }
}

}  // namespace
