// The render and play commands as a user runs them: the WAV they write, how they end, and their
// errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "support/run_command.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::RunHarpsbells;
using testing_support::RunHarpsbellsAfter;
using testing_support::TempDir;

// A 4-channel module of one pattern of empty rows at speed 1: 64 ticks, 1.28 s.
std::vector<uint8_t> ShortSilentModule() {
  std::vector<uint8_t> bytes(1084 + 1024, 0);
  bytes[950] = 1;
  bytes[1080] = 'M';
  bytes[1081] = '.';
  bytes[1082] = 'K';
  bytes[1083] = '.';
  bytes[1084 + 2] = 0x0F;  // row 0, channel 1: speed 1
  bytes[1084 + 3] = 0x01;
  return bytes;
}

// Frames of a 16-bit stereo WAV with a plain 44-byte header, as libsndfile writes it.
size_t WavFrames(const std::vector<uint8_t>& wav) {
  return wav.size() < 44 ? 0 : (wav.size() - 44) / 4;
}

TEST(RenderCommand, SameCommandGivesTheSameBytes) {
  HB_REQUIRE_CORPUS(module, "flt4/s0d.mod");
  TempDir out;
  for (const char* device : {"speaker", "AdLib", "dac-mono"}) {
    std::vector<uint8_t> first;
    for (int run = 0; run < 2; ++run) {
      const std::string wav = (out.path() / ("run" + std::to_string(run) + ".wav")).string();
      const auto result = RunHarpsbells("render '" + module.string() + "' --device " + device +
                                        " --rate 16000 --seconds 3 -o '" + wav + "'");
      ASSERT_EQ(result.exit_status, 0) << device;
      const std::vector<uint8_t> bytes = ReadWholeFile(wav);
      EXPECT_EQ(WavFrames(bytes), 3u * 48000) << device;
      if (run == 0) {
        first = bytes;
      } else {
        EXPECT_TRUE(bytes == first) << device << ": two renders differ";
      }
    }
  }
}

TEST(RenderCommand, OnceStopsWhenTheLastBlockHasPlayed) {
  TempDir dir;
  const auto module = dir.Write("short.mod", ShortSilentModule());
  const std::string wav = (dir.path() / "once.wav").string();
  const auto result =
      RunHarpsbells("render '" + module.string() + "' --device DAC-Mono --once -o '" + wav + "'");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  // 64 ticks of 1/50 s after a start of a few milliseconds, and nothing of a second pass.
  const double seconds = static_cast<double>(WavFrames(ReadWholeFile(wav))) / 48000;
  EXPECT_GT(seconds, 1.28);
  EXPECT_LT(seconds, 1.40);
}

TEST(RenderCommand, ModuleFromTheEmulatedDriveAtAnOffset) {
  TempDir dir;
  // Two modules one after the other in one file, as on the disk's data file.
  std::vector<uint8_t> file(5000, 0xEE);
  const std::vector<uint8_t> module = ShortSilentModule();
  file.insert(file.end(), module.begin(), module.end());
  dir.Write("songs.h&b", file);
  const std::string wav = (dir.path() / "out.wav").string();
  const auto result =
      RunHarpsbells("render songs.h\\&b --offset 5000 --dir '" + dir.path().string() +
                    "' --device adlib --once -o '" + wav + "'");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("\"AdLib\""), std::string::npos) << result.output;
  const auto missing =
      RunHarpsbells("render songs.h\\&b --offset 4000 --dir '" + dir.path().string() +
                    "' --device adlib -o '" + wav + "' 2>&1");
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.output.find("cannot load songs.h&b at offset 4000: "), std::string::npos)
      << missing.output;
}

TEST(RenderCommand, SoundCardModelDecidesWhichDevicePlays) {
  TempDir dir;
  const auto module = dir.Write("short.mod", ShortSilentModule());
  const std::string wav = (dir.path() / "x.wav").string();
  struct Case {
    const char* device;
    const char* card;
    const char* played;
  };
  // Without a card, or without a mixer for the stereo devices, the disk falls back to the
  // speaker and the command says so.
  const Case cases[] = {{"DMA-SB-Stereo", "--sb none", "\"Speaker\""},
                        {"DAC-SB", "--sb none", "\"Speaker\""},
                        {"Mix2-DMA-SB-Stereo", "--sb 1.x", "\"Speaker\""},
                        {"DMA-SB-Mono", "--sb 1.x", "\"DMA-SB-Mono\""},
                        {"SBlaster-Mono", "--sb 2.x --sb-port 280", "\"SBlaster-Mono\""},
                        {"Mix-DMA-SB-Stereo", "--sb PRO --sb-port 0x210", "\"Mix-DMA-SB-Stereo\""},
                        {"mix-dac-sb", "", "\"Mix-DAC-SB\""}};
  for (const Case& c : cases) {
    const auto result = RunHarpsbells("render '" + module.string() + "' --device " + c.device +
                                      " " + c.card + " --once -o '" + wav + "' 2>&1");
    EXPECT_EQ(result.exit_status, 0) << c.device << " " << result.output;
    EXPECT_NE(result.output.find(c.played), std::string::npos) << result.output;
  }
}

TEST(RenderCommand, DevicesThatAreNotThereAreRefusedInOneLine) {
  TempDir dir;
  const auto module = dir.Write("short.mod", ShortSilentModule());
  const std::string wav = (dir.path() / "x.wav").string();
  struct Case {
    const char* arguments;
    int status;
    const char* says;
  };
  const Case cases[] = {{"--device Soundcard", 2, "no device is called"},
                        {"--device DAC-SB --sb-port 225", 2, "--sb-port"},
                        {"--device DAC-SB --sb awe32", 2, "--sb"}};
  for (const Case& c : cases) {
    const auto result =
        RunHarpsbells("render '" + module.string() + "' " + c.arguments + " -o '" + wav + "' 2>&1");
    EXPECT_EQ(result.exit_status, c.status) << c.arguments;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
  }
  EXPECT_EQ(RunHarpsbells("render /nonexistent.mod --device Speaker -o x.wav 2>&1").exit_status, 2);
  EXPECT_EQ(RunHarpsbells("render '" + module.string() + "' --device Speaker --rate 500 -o '" +
                          wav + "' 2>&1")
                .exit_status,
            2);
}

// The names in a directory.
std::set<std::string> Listing(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

std::string Quote(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

TEST(RenderCommand, BadInvocationsEndInOneLineAndLeaveNoFileBehind) {
  struct Case {
    const char* what;
    // Before the command (a shell prefix), FILE, the options; {dir} is the case's directory.
    std::string prefix;
    std::string file;
    std::string options;
    int status;
    std::string says;
  };
  std::vector<uint8_t> composer(3000, 0);
  composer[0] = 'i';
  composer[1] = 'f';
  const Case cases[] = {
      {"huge length", "", "{dir}/song.mod", "--seconds 1e12 -o {dir}/out.wav", 2,
       "--seconds must be at most 22369 (6.2 hours)"},
      {"zero length", "", "{dir}/song.mod", "--seconds 0 -o {dir}/out.wav", 2,
       "--seconds must be a number above 0"},
      {"unknown level", "", "{dir}/song.mod", "--level loud -o {dir}/out.wav", 2, "--level"},
      {"gain out of range", "", "{dir}/song.mod", "--gain 13 -o {dir}/out.wav", 2, "--gain"},
      {"unknown format", "", "{dir}/song.mod", "--format mp3 -o {dir}/out.wav", 2, "--format"},
      {"rate out of range", "", "{dir}/song.mod", "--rate 99999 -o {dir}/out.wav", 2,
       "--rate must be a whole number from 1000 to 44000 Hz"},
      // A file system that takes no more than 50 KB (the size limit makes writes fail as a full
      // disk does).
      {"full file system", "ulimit -f 100; trap '' XFSZ;", "{dir}/song.mod",
       "--seconds 5 -o {dir}/out.wav", 1, "cannot write {dir}/out.wav: "},
      {"unwritable directory", "", "{dir}/song.mod", "--seconds 1 -o /proc/out.wav", 1,
       "cannot write /proc/out.wav: "},
      // A folder is a collection, written as one WAV per module into the folder -o names.
      {"folder as FILE and a file as -o", "", "{dir}", "-o {dir}/out.wav", 2,
       "{dir}/out.wav is not a directory"},
      {"device as FILE", "", "/dev/null", "-o {dir}/out.wav", 2,
       "/dev/null is a device or pipe, not a module file"},
      {"module that does not load", "", "{dir}/composer.mod", "-o {dir}/out.wav", 2,
       "cannot load {dir}/composer.mod: format recognised but not supported: Composer 669"},
      // A shell starts a background job with Ctrl-C ignored, which the command keeps: the
      // default is given back so that the signal reaches it as from a terminal.
      {"Ctrl-C", "env --default-signal=INT", "{dir}/song.mod",
       "--seconds 20000 -o {dir}/out.wav 2>&1 & pid=$!; sleep 1; kill -INT $pid; wait $pid #", 130,
       "interrupted; {dir}/out.wav not written"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("song.mod", ShortSilentModule());
    dir.Write("composer.mod", composer);
    const std::vector<uint8_t> old_target = {'o', 'l', 'd'};
    dir.Write("out.wav", old_target);
    const std::set<std::string> before = Listing(dir.path());
    auto expand = [&](std::string text) {
      for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir.path().string());
      return text;
    };
    const auto result =
        RunHarpsbellsAfter(c.prefix, "render '" + expand(c.file) + "' --device speaker " +
                                         expand(c.options) + " 2>&1");
    EXPECT_EQ(result.exit_status, c.status) << c.what << ": " << result.output;
    EXPECT_EQ(result.output.rfind("harpsbells: " + expand(c.says), 0), 0u)
        << c.what << ": " << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1)
        << c.what << ": " << result.output;
    EXPECT_EQ(Listing(dir.path()), before) << c.what;
    EXPECT_EQ(ReadWholeFile(dir.path() / "out.wav"), old_target) << c.what;
  }
}

// A device or a pipe named as the output is written as it is, never renamed over: a pipe stays a
// pipe (a WAV needs a seekable file, so this one is refused in one line), as /dev/null would.
TEST(RenderCommand, APipeAsOutputStaysAPipe) {
  TempDir dir;
  dir.Write("song.mod", ShortSilentModule());
  const std::filesystem::path pipe = dir.path() / "out.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
  // Like any writer, the command waits for a reader to open the pipe.
  const auto result =
      RunHarpsbellsAfter("(timeout 10 cat " + Quote(pipe) + " >/dev/null &);",
                         "render " + Quote(dir.path() / "song.mod") +
                             " --device speaker --seconds 1 -o " + Quote(pipe) + " 2>&1");
  EXPECT_EQ(result.exit_status, 1) << result.output;
  EXPECT_EQ(result.output.rfind("harpsbells: cannot write " + pipe.string() + ": ", 0), 0u)
      << result.output;
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"out.wav", "song.mod"}));
}

TEST(RenderCommand, EveryDeviceIntoOneDirectoryWithATable) {
  TempDir dir;
  const auto module = dir.Write("short.mod", ShortSilentModule());
  const auto out = dir.path() / "all";
  const auto result =
      RunHarpsbells("render " + Quote(module) + " --device ALL --once -o " + Quote(out));
  ASSERT_EQ(result.exit_status, 0) << result.output;
  const std::set<std::string> expected = {"Speaker.wav",         "DAC-Mono.wav",
                                          "DAC-Stereo.wav",      "Mix-DAC-Stereo.wav",
                                          "Mix2-DAC-Stereo.wav", "AdLib.wav"};
  const std::set<std::string> written = Listing(out);
  for (const std::string& name : expected) {
    EXPECT_EQ(written.count(name), 1u) << name;
    const std::string device = name.substr(0, name.size() - 4);
    EXPECT_NE(result.output.find("\n" + device + " "), std::string::npos) << result.output;
    EXPECT_GT(WavFrames(ReadWholeFile(out / name)), 48000u) << name;
  }
  // Nothing else: no temporary files.
  for (const std::string& name : written)
    EXPECT_EQ(name.rfind(".wav"), name.size() - 4) << name;
  EXPECT_EQ(result.output.rfind("device ", 0), 0u) << result.output;
  // A file where the directory should be is refused.
  const auto refused = RunHarpsbells("render " + Quote(module) + " --device all --once -o " +
                                     Quote(module) + " 2>&1");
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_NE(refused.output.find("is not a directory"), std::string::npos) << refused.output;
}

TEST(RenderCommand, FilterOffIsTheRawSignalAndAutoIsTheDefault) {
  HB_REQUIRE_CORPUS(module, "flt4/s0d.mod");
  TempDir out;
  auto render = [&](const std::string& filter, const std::string& name) {
    const std::string wav = (out.path() / name).string();
    const auto result = RunHarpsbells("render " + Quote(module) + " --device speaker --seconds 2 " +
                                      filter + " -o '" + wav + "'");
    EXPECT_EQ(result.exit_status, 0) << filter;
    return ReadWholeFile(wav);
  };
  const auto by_default = render("", "default.wav");
  EXPECT_EQ(render("--filter auto", "auto.wav"), by_default);
  EXPECT_NE(render("--filter off", "off.wav"), by_default);
}

// Runs the play command with SDL's audio driver chosen by the environment.
testing_support::CommandResult PlayWithDriver(const char* driver, const std::string& arguments) {
  setenv("SDL_AUDIODRIVER", driver, 1);
  auto result = RunHarpsbells("play " + arguments);
  unsetenv("SDL_AUDIODRIVER");
  return result;
}

// Loudness needs 0.4 s of sound: a shorter clip is said to be too short, not silent.
TEST(RenderCommand, AClipTooShortForLoudnessIsNotCalledSilent) {
  const std::string module = testing_support::TestDataFile("modules/SCANNER.MOD").string();
  TempDir out;
  struct Case {
    const char* seconds;
    bool measured;
  };
  for (const Case& c : {Case{"0.3", false}, Case{"1", true}}) {
    const auto result = RunHarpsbells("render '" + module + "' --device dac-mono --seconds " +
                                      c.seconds + " -o '" + (out.path() / "x.wav").string() + "'");
    ASSERT_EQ(result.exit_status, 0) << c.seconds;
    EXPECT_EQ(result.output.find("silent"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("too short to measure") == std::string::npos, c.measured)
        << result.output;
    EXPECT_EQ(result.output.find(" LUFS") != std::string::npos, c.measured) << result.output;
  }
}

TEST(PlayCommand, WithoutAnAudioDeviceSuggestsRender) {
  TempDir dir;
  const auto module = dir.Write("short.mod", ShortSilentModule());
  const auto result = PlayWithDriver("no-such-driver", "'" + module.string() + "' 2>&1");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.output.find("no audio device"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("harpsbells render"), std::string::npos) << result.output;
  EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
}

TEST(PlayCommand, PlaysToTheSongsEndAndSaysWhatItPlays) {
  TempDir dir;
  const auto module = dir.Write("short.mod", ShortSilentModule());
  // SDL's dummy driver takes the sound at the pace of a real card.
  const auto result =
      PlayWithDriver("dummy", "'" + module.string() + "' --device mix2-dac-st --rate 12000 2>&1");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("\"Mix2-DAC-Stereo\", mixing rate 11931 Hz"), std::string::npos)
      << result.output;
}

// A module of one pattern at speed 2 (2.56 s): a looped square wave played at four pitches on
// two channels.
std::vector<uint8_t> ShortToneModule() {
  std::vector<uint8_t> bytes = ShortSilentModule();
  // Sample 1: 16 words, volume 64, looped whole.
  bytes[20 + 22] = 0;
  bytes[20 + 23] = 16;
  bytes[20 + 25] = 64;
  bytes[20 + 29] = 16;
  bytes[1084 + 3] = 0x02;  // speed 2
  const uint16_t periods[] = {428, 381, 339, 320};
  for (int n = 0; n < 4; ++n) {
    for (const int channel : {0, 1}) {
      const size_t cell = 1084 + static_cast<size_t>(n * 16 * 16 + channel * 4);
      bytes[cell] = static_cast<uint8_t>(periods[n] >> 8);
      bytes[cell + 1] = static_cast<uint8_t>(periods[n] & 0xFF);
      bytes[cell + 2] = static_cast<uint8_t>(0x10 | (bytes[cell + 2] & 0x0F));
    }
  }
  for (int i = 0; i < 32; ++i)
    bytes.push_back(i < 16 ? 100 : static_cast<uint8_t>(-100));
  return bytes;
}

// Floats as they are, from a raw file or from a float WAV's data (after `header_bytes`).
std::vector<float> Floats(const std::vector<uint8_t>& bytes, size_t header_bytes = 0) {
  std::vector<float> floats(bytes.size() > header_bytes ? (bytes.size() - header_bytes) / 4 : 0);
  if (!floats.empty()) std::memcpy(floats.data(), bytes.data() + header_bytes, floats.size() * 4);
  return floats;
}

TEST(PlayCommand, SoundsAsTheRenderDoesThroughTheSameStages) {
  TempDir dir;
  const auto module = dir.Write("tone.mod", ShortToneModule());
  const auto wav = dir.path() / "render.wav";
  const auto raw = dir.path() / "play.raw";
  const std::string song = Quote(module) + " --device speaker --rate 16000";
  ASSERT_EQ(RunHarpsbells("render " + song + " --format f32 --once -o " + Quote(wav)).exit_status,
            0);
  const std::vector<uint8_t> file = ReadWholeFile(wav);
  const char* data = "data";
  const auto chunk = std::search(file.begin(), file.end(), data, data + 4);
  ASSERT_NE(chunk, file.end());
  const std::vector<float> rendered = Floats(file, static_cast<size_t>(chunk - file.begin()) + 8);
  const size_t from = 2 * 4800;
  const size_t window = 2 * 480;
  ASSERT_GT(rendered.size(), from + 2 * 48000);
  // SDL's disk driver writes what the card would play, at the card's pace. The card starts with
  // silence and fades in over 3 ms; from 100 ms into the song on, the two are the same samples,
  // once the start offset is found. A machine too busy to keep the card fed underruns, which
  // shifts the rest: such a run is tried again.
  auto play_matches = [&]() -> bool {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    const auto played = RunHarpsbells("play " + song + " 2>&1");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    EXPECT_EQ(played.exit_status, 0) << played.output;
    const std::vector<float> heard = Floats(ReadWholeFile(raw));
    const auto start = std::search(heard.begin(), heard.end(), rendered.begin() + from,
                                   rendered.begin() + from + window);
    if (start == heard.end()) return false;
    const size_t offset = static_cast<size_t>(start - heard.begin()) - from;
    // Both end with the song, within a step of the machine of each other.
    const size_t common = std::min(rendered.size(), heard.size() - offset) - 2 * 960;
    if (common < rendered.size() - 2 * 4800) return false;
    return std::equal(rendered.begin() + from, rendered.begin() + common,
                      heard.begin() + offset + from);
  };
  bool matches = false;
  for (int attempt = 0; attempt < 3 && !matches; ++attempt)
    matches = play_matches();
  EXPECT_TRUE(matches) << "what play wrote is not the render's sound";
}

}  // namespace
