// --device as people type it: names and the dialog's labels, any case, blanks and hyphens not
// counting, beginnings, and beginnings that fit more than one device.
#include "host/commands/device_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "host/commands/song_session.h"
#include "support/run_command.h"

namespace {

TEST(DeviceNames, NamesLabelsCaseBlanksAndBeginnings) {
  struct Case {
    const char* typed;
    const char* device;
  };
  // Matching ignores case, blanks and hyphens. A whole name or label wins even when longer labels
  // begin with it, as "DAC in LPT1" does. Otherwise a beginning that fits only one device resolves
  // to it, as "int" and "non" do.
  const Case cases[] = {
      {"Speaker", "Speaker"},
      {"Internal Speaker", "Speaker"},
      {"  internal    SPEAKER ", "Speaker"},
      {"adlib", "AdLib"},
      {"AdLib FM", "AdLib"},
      {"ADLIB FM SOUND CARD", "AdLib"},
      {"DAC-Mono", "DAC-Mono"},
      {"DAC in LPT1", "DAC-Mono"},  // a whole label, though longer labels begin with it
      {"dac-sb", "DAC-SB"},         // a whole name, though it begins no other
      {"DAC & SoundBlaster (stereo, mild mix)", "Mix-DAC-SB"},  // the label's two blanks as one
      {"dac & soundblaster (stereo,  tough", "Mix2-DAC-SB"},
      {"SoundBlaster Pro (stereo)", "DMA-SB-Stereo"},
      {"non", "SBlaster-Mono"},
      {"mix2-dma", "Mix2-DMA-SB-Stereo"},
      {"int", "Speaker"},
      {"dacinlpt1", "DAC-Mono"},  // blanks and hyphens do not count
      {"dac mono", "DAC-Mono"},
      {"DMA SB stereo", "DMA-SB-Stereo"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto name = host::ResolveDeviceName(c.typed, &error);
    // On failure the error text is printed next to what was typed.
    ASSERT_TRUE(name) << c.typed << ": " << error;
    EXPECT_EQ(*name, c.device) << c.typed;
  }
}

TEST(DeviceNames, AmbiguousBeginningsNameTheirCandidatesAndUnknownNamesTheDevices) {
  struct Case {
    const char* typed;
    std::vector<std::string> candidates;
  };
  // The candidates are compared as an ordered vector, so LookUpDevice must give them in this
  // order. Labels count as beginnings too: "s" takes in DMA-SB-Stereo through its label
  // "SoundBlaster Pro (stereo)".
  const Case cases[] = {
      {"dac",
       {"DAC-Mono", "DAC-Stereo", "Mix-DAC-Stereo", "Mix2-DAC-Stereo", "DAC-SB", "Mix-DAC-SB",
        "Mix2-DAC-SB"}},
      {"DAC-S", {"DAC-Stereo", "DAC-SB"}},
      {"mix-d", {"Mix-DAC-Stereo", "Mix-DAC-SB", "Mix-DMA-SB-Stereo"}},
      {"mix",
       {"Mix-DAC-Stereo", "Mix2-DAC-Stereo", "Mix-DAC-SB", "Mix2-DAC-SB", "Mix-DMA-SB-Stereo",
        "Mix2-DMA-SB-Stereo"}},
      {"s",
       {"Speaker", "SBlaster-Mono", "DMA-SB-Stereo", "Mix-DMA-SB-Stereo", "Mix2-DMA-SB-Stereo"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::LookUpDevice(c.typed).candidates, c.candidates) << c.typed;
    std::string error;
    EXPECT_FALSE(host::ResolveDeviceName(c.typed, &error)) << c.typed;
    for (const std::string& candidate : c.candidates)
      EXPECT_NE(error.find(candidate), std::string::npos) << c.typed << ": " << error;
  }
  // Empty and blank input, an unknown name, and a name with extra letters ("speakers") all fail.
  // The error then lists every device, checked here by the last one.
  for (const char* typed : {"", "   ", "Gravis", "speakers"}) {
    std::string error;
    EXPECT_FALSE(host::ResolveDeviceName(typed, &error)) << typed;
    EXPECT_NE(error.find("Mix2-DMA-SB-Stereo"), std::string::npos) << typed << ": " << error;
  }
}

TEST(DeviceNames, TheCommandRefusesAnAmbiguousNameAndListsTheDevices) {
  // Exit status 2 marks a refused command line. 2>&1 brings the message into the captured output.
  const auto ambiguous = testing_support::RunHarpsbells("render x.mod --device dac -o x.wav 2>&1");
  EXPECT_EQ(ambiguous.exit_status, 2);
  EXPECT_NE(ambiguous.output.find("DAC-Mono"), std::string::npos) << ambiguous.output;
  EXPECT_NE(ambiguous.output.find("Mix2-DAC-SB"), std::string::npos) << ambiguous.output;

  const auto list = testing_support::RunHarpsbells("render --device list");
  const auto help = testing_support::RunHarpsbells("render --help");
  EXPECT_EQ(list.exit_status, 0);
  EXPECT_EQ(help.exit_status, 0);
  // In a table row the name is padded to 20 columns before the label: "Speaker" is 7 characters
  // plus 13 blanks, and "Mix2-DMA-SB-Stereo" is 18 plus 2.
  for (const char* expected :
       {"Speaker             Internal Speaker", "AdLib               AdLib FM Sound Card",
        "Mix-DAC-Stereo      DAC in LPT1 & LPT2 (stereo, mild mix)",
        "Mix2-DMA-SB-Stereo  SoundBlaster Pro (stereo, tough mix)"}) {
    EXPECT_NE(list.output.find(expected), std::string::npos) << list.output;
    EXPECT_NE(help.output.find(expected), std::string::npos) << help.output;
  }
  EXPECT_NE(help.output.find("8000, 10000, 12000, 14000, 16000, 18000, 20000 Hz"),
            std::string::npos);
}

// Each device is printed as it registers itself, in the table, the labels and what --device
// gives back, and no line spells a registered name in another case.
TEST(DeviceNames, EveryPrintedNameIsTheOneTheDeviceRegisters) {
  const std::vector<std::string> registered = host::AllDeviceNames();
  ASSERT_EQ(registered.size(), 14u);
  const std::string table = host::DeviceTable();
  for (const std::string& name : registered) {
    std::string lower = name;
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string error;
    // value_or(error) makes a failed lookup show its error text in the mismatch message.
    EXPECT_EQ(host::ResolveDeviceName(lower, &error).value_or(error), name);
    // In the table each name stands with two blanks before it and one after.
    EXPECT_NE(table.find("  " + name + " "), std::string::npos) << name << "\n" << table;
    for (const std::string& text : {table, host::DeviceLabel(name)}) {
      // A window the length of the name slides over the text, and any match that ignores case must
      // be spelled exactly as registered.
      for (size_t at = 0; at + name.size() <= text.size(); ++at) {
        std::string word = text.substr(at, name.size());
        for (char& c : word)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (word == lower) {
          EXPECT_EQ(text.substr(at, name.size()), name) << text;
        }
      }
    }
  }
  EXPECT_EQ(host::DeviceLabel("AdLib"), "AdLib FM Sound Card");
}

}  // namespace
