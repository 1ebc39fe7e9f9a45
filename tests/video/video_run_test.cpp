// Headless runs of the disk written as video files, read back with Debian's ffprobe and ffmpeg:
// the streams each extension makes, 60 frames a second, durations within one frame, the FLAC
// sound equal to the --wav of the same run, lossless frames equal to the shots scaled, nothing
// left behind by an interrupted run, and choices refused before the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "support/png_reader.h"
#include "support/run_command.h"
#include "support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;
using testing_support::RunCommand;
using testing_support::TempDir;

bool HaveFfmpegTools() {
  return RunCommand("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null").exit_status ==
         0;
}

std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// The default disk in a folder of its own, with a key script; runs write their files there.
struct DiskFolder {
  explicit DiskFolder(const std::string& script) {
    fs::copy_file(*testing_support::DefaultDiskFile(), dir.path() / "SONGS.H&B");
    std::ofstream(dir.path() / "script.txt") << script;
  }
  // Paths quoted for the shell, unless `for_shell` is false.
  std::string Arguments(const std::string& extra, bool for_shell = true) const {
    const std::string d = for_shell ? Quoted(dir.path()) : dir.path().string();
    return "--headless --dir " + d + " --keys " + d + "/script.txt --shots " + d + " " + extra;
  }
  // Runs with `extra` options naming files as "DIR/name"; standard error kept in `errors`.
  int Run(std::string extra) {
    for (size_t at = extra.find("DIR/"); at != std::string::npos; at = extra.find("DIR/"))
      extra.replace(at, 3, Quoted(dir.path()));
    const auto result =
        testing_support::RunHarpsbells(Arguments(extra) + " 2>" + Quoted(File("stderr.txt")));
    const auto text = ReadWholeFile(File("stderr.txt"));
    errors.assign(text.begin(), text.end());
    return result.exit_status;
  }
  fs::path File(const std::string& name) const { return dir.path() / name; }

  TempDir dir;
  std::string errors;
};

// Each stream of a file as ffprobe reports it, by codec type ("video", "audio").
std::map<std::string, std::map<std::string, std::string>> Streams(const fs::path& file) {
  const auto probe = RunCommand(
      "ffprobe -v error -count_packets -show_entries "
      "stream=codec_type,codec_name,avg_frame_rate,width,height,nb_read_packets "
      "-of compact=p=0 " +
      Quoted(file));
  std::map<std::string, std::map<std::string, std::string>> streams;
  std::istringstream lines(probe.output);
  for (std::string line; std::getline(lines, line);) {
    std::map<std::string, std::string> fields;
    std::istringstream parts(line);
    for (std::string part; std::getline(parts, part, '|');) {
      const size_t equals = part.find('=');
      if (equals != std::string::npos) fields[part.substr(0, equals)] = part.substr(equals + 1);
    }
    streams[fields["codec_type"]] = fields;
  }
  return streams;
}

// Where a stream's packets begin and end, in seconds ("v" or "a").
struct Span {
  double start = 1e9;
  double end = -1e9;
};
Span PacketSpan(const fs::path& file, const char* stream) {
  const auto probe =
      RunCommand(std::string("ffprobe -v error -select_streams ") + stream +
                 " -show_entries packet=pts_time,duration_time -of csv=p=0 " + Quoted(file));
  Span span;
  std::istringstream lines(probe.output);
  for (std::string line; std::getline(lines, line);) {
    char* after = nullptr;
    const double pts = std::strtod(line.c_str(), &after);
    if (after == line.c_str() || *after != ',') continue;
    const double duration = std::strtod(after + 1, nullptr);
    span.start = std::min(span.start, pts);
    span.end = std::max(span.end, pts + duration);
  }
  return span;
}

// The file's sound decoded to 16-bit interleaved stereo at 48 kHz.
std::vector<uint8_t> DecodedSound(const fs::path& file) {
  const auto decoded =
      RunCommand("ffmpeg -v error -i " + Quoted(file) + " -map 0:a -f s16le -ac 2 -ar 48000 -");
  return std::vector<uint8_t>(decoded.output.begin(), decoded.output.end());
}

// One frame of a video decoded to 8-bit RGB.
std::vector<uint8_t> DecodedFrame(const fs::path& file, int frame) {
  const auto decoded =
      RunCommand("ffmpeg -v error -i " + Quoted(file) + " -vf 'select=eq(n\\," +
                 std::to_string(frame) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  return std::vector<uint8_t>(decoded.output.begin(), decoded.output.end());
}

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kBytesPerSoundFrame = 4;

class VideoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::DefaultDiskFile()) GTEST_SKIP() << "no default disk";
    if (!HaveFfmpegTools()) GTEST_SKIP() << "no ffprobe and ffmpeg (Debian's ffmpeg)";
  }
};

// Start the music at once, so the sound is more than silence.
const char kStartScript[] = "0.5 Enter\n";

TEST_F(VideoRun, EachExtensionMakesItsStreamsAtSixtyFramesForTheRunsLength) {
  struct Case {
    const char* file;
    const char* video;
    const char* audio;
  };
  DiskFolder disk(kStartScript);
  for (const Case& c : {Case{"run.mp4", "h264", "aac"}, Case{"run.webm", "vp9", "opus"},
                        Case{"run.mkv", "h264", "flac"}}) {
    SCOPED_TRACE(c.file);
    // The run ends at the program's first wait after 2.5 s: its WAV says exactly when.
    ASSERT_EQ(disk.Run("--until 2.5 --wav DIR/run.wav --video DIR/" + std::string(c.file)), 0)
        << disk.errors;
    const double run_seconds = static_cast<double>(DecodedSound(disk.File("run.wav")).size()) /
                               kBytesPerSoundFrame / 48000;
    ASSERT_NEAR(run_seconds, 2.5, kFrameSeconds);
    auto streams = Streams(disk.File(c.file));
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams["video"]["codec_name"], c.video);
    EXPECT_EQ(streams["video"]["avg_frame_rate"], "60/1");
    EXPECT_EQ(streams["video"]["width"], "1280");
    EXPECT_EQ(streams["video"]["height"], "960");
    EXPECT_EQ(streams["audio"]["codec_name"], c.audio);
    // Every frame that begins within the run (which may last a few clocks past its last whole
    // sample, so one sample more is allowed).
    constexpr double kWithin = kFrameSeconds + 1.0 / 48000;
    const double frames = std::stod(streams["video"]["nb_read_packets"]);
    EXPECT_GE(frames / 60, run_seconds);
    EXPECT_NEAR(frames / 60, run_seconds, kWithin);
    const Span video = PacketSpan(disk.File(c.file), "v");
    EXPECT_NEAR(video.start, 0, kFrameSeconds);
    EXPECT_NEAR(video.end - video.start, run_seconds, kWithin);
    // The sound may begin earlier by its encoder's delay, which the decoder drops.
    EXPECT_NEAR(PacketSpan(disk.File(c.file), "a").end, run_seconds, kWithin);
  }
}

TEST_F(VideoRun, TheMkvSoundIsTheWavOfTheSameRunToTheBit) {
  DiskFolder disk(kStartScript);
  ASSERT_EQ(disk.Run("--until 6 --video DIR/run.mkv --wav DIR/run.wav"), 0) << disk.errors;
  const std::vector<uint8_t> wav = DecodedSound(disk.File("run.wav"));
  ASSERT_NEAR(static_cast<double>(wav.size()) / kBytesPerSoundFrame / 48000, 6, kFrameSeconds);
  ASSERT_NE(wav, std::vector<uint8_t>(wav.size(), 0)) << "the run was silent";
  EXPECT_TRUE(DecodedSound(disk.File("run.mkv")) == wav);
}

// The shot as the video shows it: scaled by the whole factor that fits, centred on black.
std::vector<uint8_t> ShotInFrame(const testing_support::RgbPicture& shot, int frame_width_px,
                                 int frame_height_px) {
  const int factor = std::min(frame_width_px / shot.width_px, frame_height_px / shot.height_px);
  const int left = (frame_width_px - shot.width_px * factor) / 2 & ~1;
  const int top = (frame_height_px - shot.height_px * factor) / 2 & ~1;
  std::vector<uint8_t> frame(static_cast<size_t>(frame_width_px) * frame_height_px * 3, 0);
  for (int y = 0; y < shot.height_px * factor; ++y) {
    for (int x = 0; x < shot.width_px * factor; ++x) {
      const size_t from = (static_cast<size_t>(y / factor) * shot.width_px + x / factor) * 3;
      const size_t to = (static_cast<size_t>(top + y) * frame_width_px + left + x) * 3;
      std::copy_n(&shot.rgb[from], 3, &frame[to]);
    }
  }
  return frame;
}

TEST_F(VideoRun, ALosslessFrameIsTheShotAtItsTimeScaled) {
  // The setup dialog's text screen at 2 s (frame 120) and the title picture in the 320x240 mode
  // at 6 s (frame 360), in a frame that doubles the one and quadruples the other.
  DiskFolder disk(
      "1 Down Enter\n"
      "1.5 Down Down Down Down Down Down Down\n"
      "2 shot devices\n"
      "2.5 Enter\n"
      "3.5 Down Down Enter\n"
      "4.5 y\n"
      "5 Enter\n"
      "6 shot title\n");
  ASSERT_EQ(disk.Run("--until 6.5 --video DIR/run.mkv --video-lossless --video-size 1440x1080"), 0)
      << disk.errors;
  struct Case {
    const char* shot;
    int frame;
    int width_px;  // of the shot
  };
  for (const Case& c : {Case{"devices.png", 120, 720}, Case{"title.png", 360, 320}}) {
    SCOPED_TRACE(c.shot);
    const auto shot = testing_support::ReadPng(disk.File(c.shot));
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width_px, c.width_px);
    const std::vector<uint8_t> frame = DecodedFrame(disk.File("run.mkv"), c.frame);
    ASSERT_EQ(frame.size(), 1440u * 1080 * 3);
    EXPECT_TRUE(frame == ShotInFrame(*shot, 1440, 1080));
  }
}

TEST_F(VideoRun, RenderDrawsAFramePerSixtiethOfItsSoundWhichIsTheWavs) {
  TempDir dir;
  const fs::path song = fs::path(HB_SHIPPED_SONGS_DIR) / "AnarchyMenu1.mod";
  const std::string d = Quoted(dir.path());
  // 2.01 s: 120 whole frames of sound and a last short one.
  ASSERT_EQ(testing_support::RunHarpsbells("render " + Quoted(song) +
                                           " --device DAC-Stereo --seconds 2.01 -o " + d +
                                           "/song.wav --video " + d + "/song.mkv")
                .exit_status,
            0);
  const std::vector<uint8_t> wav = DecodedSound(dir.path() / "song.wav");
  ASSERT_EQ(wav.size(), 96480u * kBytesPerSoundFrame);
  EXPECT_TRUE(DecodedSound(dir.path() / "song.mkv") == wav);
  auto streams = Streams(dir.path() / "song.mkv");
  EXPECT_EQ(streams["video"]["nb_read_packets"], "121");
  EXPECT_EQ(streams["video"]["avg_frame_rate"], "60/1");
  // The picture is drawn: its first frame differs from its last (time, bars and scopes move),
  // and neither is one flat colour.
  const std::vector<uint8_t> first = DecodedFrame(dir.path() / "song.mkv", 0);
  const std::vector<uint8_t> last = DecodedFrame(dir.path() / "song.mkv", 120);
  ASSERT_EQ(first.size(), 1280u * 960 * 3);
  ASSERT_EQ(last.size(), first.size());
  EXPECT_NE(first, last);
  for (const auto* frame : {&first, &last}) {
    EXPECT_NE(std::count(frame->begin(), frame->end(), (*frame)[0]),
              static_cast<std::ptrdiff_t>(frame->size()));
  }
}

// Starts harpsbells with `arguments`, signals it once the staged video exists in `dir` and it
// has run a little further, and gives its exit status.
int InterruptedRun(const std::string& arguments, const fs::path& dir, int signal_number) {
  std::vector<std::string> words = {testing_support::HarpsbellsBinary()};
  std::istringstream split(arguments);
  for (std::string word; split >> word;)
    words.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  auto staged = [&dir] {
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind(".run.mp4.", 0) == 0) return true;
    return false;
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (!staged() && std::chrono::steady_clock::now() < give_up) {
    if (waitpid(pid, &status, WNOHANG) == pid) return -2;  // ended before it was signalled
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, signal_number);
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST_F(VideoRun, AnInterruptedRunLeavesNoFile) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    DiskFolder disk(kStartScript);
    const fs::path out = disk.File("run.mp4");
    const int status = InterruptedRun(disk.Arguments("--until 600 --video " + out.string(), false),
                                      disk.dir.path(), signal_number);
    EXPECT_EQ(status, 128 + signal_number);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk.dir.path()))
      left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"SONGS.H&B", "script.txt"}));
  }
}

TEST_F(VideoRun, ChoicesTheFileCannotTakeAreRefusedBeforeTheRun) {
  struct Case {
    const char* options;
    const char* said;
  };
  DiskFolder disk(kStartScript);
  for (const Case& c : {Case{"--video DIR/run.avi", ".webm"},
                        Case{"--video DIR/run.webm --video-lossless", "--video-lossless"},
                        Case{"--video DIR/run.mp4 --video-size 1279x960", "even"},
                        Case{"--video DIR/run.mp4 --video-size big", "WIDTHxHEIGHT"}}) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(disk.Run(std::string("--until 1 ") + c.options), 2);
    EXPECT_NE(disk.errors.find(c.said), std::string::npos) << disk.errors;
    for (const char* name : {"run.avi", "run.webm", "run.mp4"})
      EXPECT_FALSE(fs::exists(disk.File(name))) << name;
  }
}

}  // namespace
