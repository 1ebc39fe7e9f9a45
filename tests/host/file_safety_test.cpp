// How the commands that write files treat what they find at the target (links, pipes, planted
// temporaries, an unwritable folder, a size limit), how they end on a signal, and how the
// commands that read files treat hostile inputs (devices, pipes, empty and huge files).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "support/run_command.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;
using testing_support::TempDir;
using Bytes = std::vector<uint8_t>;

// Longer than any command here takes; only there so that a hang fails instead of blocking.
constexpr int kHangGuardSeconds = 120;

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kVictim = {'v', 'i', 'c', 't', 'i', 'm'};

struct Outcome {
  int status = -1;  // the exit status; -1 when a signal ended the process or it hung
  bool hung = false;
  long max_rss_kb = 0;
  std::string errors;  // standard error
};

struct Launch {
  std::vector<std::string> arguments;
  uint64_t file_size_limit = 0;  // RLIMIT_FSIZE in bytes, 0 for none
  // Called with the child's id once, when an entry whose name starts with `watch_prefix` is
  // created in `watch_dir` (an empty prefix watches nothing).
  fs::path watch_dir = {};
  std::string watch_prefix = {};
  std::function<void(pid_t)> on_created = {};
};

// Runs harpsbells directly (no shell between, so the exit status is the program's own) with
// standard output discarded and standard error kept.
Outcome RunHarpsbellsWith(const Launch& launch) {
  TempDir scratch;
  const fs::path errors = scratch.path() / "stderr";
  int watch = -1;
  if (!launch.watch_prefix.empty()) {
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, launch.watch_dir.c_str(), IN_CREATE);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (launch.file_size_limit != 0) {
      const rlimit limit{launch.file_size_limit, launch.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    const std::string binary = testing_support::HarpsbellsBinary();
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& argument : launch.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangGuardSeconds);
  int status = 0;
  rusage usage{};
  bool watching = watch >= 0;
  while (true) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      outcome.hung = true;
      break;
    }
    if (watching) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 5) > 0) {
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          if (event->len > 0 && std::string(event->name).rfind(launch.watch_prefix, 0) == 0 &&
              watching) {
            launch.on_created(pid);
            watching = false;
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (watch >= 0) close(watch);
  outcome.status = !outcome.hung && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.max_rss_kb = usage.ru_maxrss;
  const Bytes text = ReadWholeFile(errors);
  outcome.errors.assign(text.begin(), text.end());
  return outcome;
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Every entry of a folder with what it is: a file's bytes, a link's target, "fifo".
std::map<std::string, std::string> Listing(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_fifo()) {
      entries[name] = "fifo";
    } else if (entry.is_directory()) {
      entries[name] = "folder";
    } else {
      const Bytes bytes = ReadWholeFile(entry.path());
      entries[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  return entries;
}

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A reader on a pipe, started before the command opens it for writing.
class PipeReader {
 public:
  explicit PipeReader(const fs::path& pipe) : pipe_(pipe) {
    thread_ = std::thread([this] {
      const int fd = open(pipe_.c_str(), O_RDONLY);
      if (fd < 0) return;
      uint8_t chunk[65536];
      ssize_t got;
      while ((got = read(fd, chunk, sizeof chunk)) > 0)
        received_.insert(received_.end(), chunk, chunk + got);
      close(fd);
    });
  }
  // What came through; a writer that never came is stood in for, so the reader ends.
  Bytes Finish() {
    const int fd = open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    thread_.join();
    return received_;
  }
  ~PipeReader() {
    if (thread_.joinable()) Finish();
  }

 private:
  fs::path pipe_;
  std::thread thread_;
  Bytes received_;
};

// The default disk, unpacked once: its manifest and songs, and its bytes.
class FileSafety : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto disk = testing_support::DefaultDiskFile();
    if (!disk) return;
    fixture_ = new TempDir;
    disk_bytes_ = new Bytes(ReadWholeFile(*disk));
    fs::create_directories(fixture_->path() / "disk");
    fs::copy_file(*disk, fixture_->path() / "disk" / "SONGS.H&B");
    const Outcome unpacked =
        RunHarpsbellsWith({{"unpack", disk->string(), (fixture_->path() / "unpacked").string()}});
    ASSERT_EQ(unpacked.status, 0) << unpacked.errors;
  }
  static void TearDownTestSuite() {
    delete fixture_;
    delete disk_bytes_;
    fixture_ = nullptr;
    disk_bytes_ = nullptr;
  }
  void SetUp() override {
    if (!fixture_) GTEST_SKIP() << "the default disk is not built";
  }

  static fs::path Unpacked(const std::string& name) { return fixture_->path() / "unpacked" / name; }
  static fs::path DiskDir() { return fixture_->path() / "disk"; }
  static const Bytes& DiskBytes() { return *disk_bytes_; }

  static TempDir* fixture_;
  static Bytes* disk_bytes_;
};

TempDir* FileSafety::fixture_ = nullptr;
Bytes* FileSafety::disk_bytes_ = nullptr;

// A command that writes one file, as run with that file's name.
struct Writer {
  const char* name;
  const char* error_prefix;  // how its one line of error starts
  std::function<std::vector<std::string>(const fs::path& target)> arguments;
  bool wav;  // a WAV cannot go into a pipe: libsndfile needs to seek back to the header
};

std::vector<Writer> Writers(const fs::path& song, const fs::path& manifest, const fs::path& disk) {
  return {
      {"render", "harpsbells: cannot write ",
       [song](const fs::path& target) {
         return std::vector<std::string>{"render",    song.string(), "--device", "speaker",
                                         "--seconds", "1",           "-o",       target.string()};
       },
       true},
      {"headless --wav", "harpsbells: cannot write ",
       [disk](const fs::path& target) {
         return std::vector<std::string>{"--headless", "--dir", disk.string(),  "--until",
                                         "1",          "--wav", target.string()};
       },
       true},
      {"pack", "harpsbells pack: cannot write ",
       [manifest](const fs::path& target) {
         return std::vector<std::string>{"pack", manifest.string(), "-o", target.string()};
       },
       false},
  };
}

// What sits at the target before the run, and what must be there after it.
enum class Target {
  kNew,
  kExisting,
  kLinkToFile,
  kDanglingLink,
  kPipeWithReader,
  kPlantedTemporaries,
  kReadOnlyFolder,
  kFileSizeLimit,
};

struct TargetCase {
  const char* what;
  Target target;
};

const TargetCase kTargetCases[] = {
    {"new file", Target::kNew},
    {"existing file", Target::kExisting},
    {"link to a file", Target::kLinkToFile},
    {"dangling link", Target::kDanglingLink},
    {"pipe with a reader", Target::kPipeWithReader},
    {"links planted at temporary names", Target::kPlantedTemporaries},
    {"read-only folder", Target::kReadOnlyFolder},
    {"file-size limit", Target::kFileSizeLimit},
};

// Names a writer might choose for its temporary, each planted as a link to the victim.
const char* const kPlantedNames[] = {"out.part", ".out.part", ".out.XXXXXX", ".out.tmp", "out~"};

TEST_F(FileSafety, EveryWriterTreatsItsTargetSafely) {
  for (const Writer& writer : Writers(Unpacked("item7.mod"), Unpacked("manifest"), DiskDir())) {
    // The file written to a fresh name is what every other case must produce.
    Bytes expected;
    {
      TempDir dir;
      const Outcome outcome = RunHarpsbellsWith({writer.arguments(dir.path() / "out")});
      ASSERT_EQ(outcome.status, 0) << writer.name << ": " << outcome.errors;
      expected = ReadWholeFile(dir.path() / "out");
      ASSERT_GT(expected.size(), 44u) << writer.name;
      if (!writer.wav) {
        EXPECT_EQ(expected, DiskBytes()) << writer.name;
      }
    }
    for (const TargetCase& c : kTargetCases) {
      SCOPED_TRACE(std::string(writer.name) + ", " + c.what);
      TempDir dir;
      const fs::path out = dir.path() / "out";
      WriteFile(dir.path() / "victim", kVictim);
      Launch launch;
      launch.arguments = writer.arguments(out);
      std::unique_ptr<PipeReader> reader;
      switch (c.target) {
        case Target::kNew:
          break;
        case Target::kExisting:
        case Target::kFileSizeLimit:
          WriteFile(out, kOld);
          launch.file_size_limit = 20000;
          if (c.target == Target::kExisting) launch.file_size_limit = 0;
          break;
        case Target::kLinkToFile:
          fs::create_symlink("victim", out);
          break;
        case Target::kDanglingLink:
          fs::create_symlink("created", out);
          break;
        case Target::kPipeWithReader:
          ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
          reader = std::make_unique<PipeReader>(out);
          break;
        case Target::kPlantedTemporaries:
          WriteFile(out, kOld);
          for (const char* name : kPlantedNames)
            fs::create_symlink("victim", dir.path() / name);
          break;
        case Target::kReadOnlyFolder:
          // Root writes into a folder without write permission, so root gets /proc instead.
          fs::create_directory(dir.path() / "locked");
          fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
          launch.arguments =
              writer.arguments(geteuid() == 0 ? fs::path("/proc/out") : dir.path() / "locked/out");
          break;
      }
      auto before = Listing(dir.path());
      const Outcome outcome = RunHarpsbellsWith(launch);
      ASSERT_FALSE(outcome.hung);
      auto expected_listing = before;
      switch (c.target) {
        case Target::kNew:
        case Target::kExisting:
        case Target::kPlantedTemporaries:
          EXPECT_EQ(outcome.status, 0) << outcome.errors;
          expected_listing["out"] = Text(expected);
          break;
        case Target::kLinkToFile:
          EXPECT_EQ(outcome.status, 0) << outcome.errors;
          expected_listing["victim"] = Text(expected);
          break;
        case Target::kDanglingLink:
          EXPECT_EQ(outcome.status, 0) << outcome.errors;
          expected_listing["created"] = Text(expected);
          break;
        case Target::kPipeWithReader: {
          const Bytes received = reader->Finish();
          if (writer.wav) {
            EXPECT_EQ(outcome.status, 1) << outcome.errors;
            EXPECT_EQ(outcome.errors.rfind(writer.error_prefix + out.string() + ": ", 0), 0u)
                << outcome.errors;
            EXPECT_EQ(Lines(outcome.errors), 1) << outcome.errors;
          } else {
            EXPECT_EQ(outcome.status, 0) << outcome.errors;
            EXPECT_EQ(received, expected);
          }
          break;
        }
        case Target::kFileSizeLimit:
        case Target::kReadOnlyFolder:
          EXPECT_EQ(outcome.status, 1) << outcome.errors;
          EXPECT_EQ(outcome.errors.rfind(writer.error_prefix, 0), 0u) << outcome.errors;
          EXPECT_EQ(Lines(outcome.errors), 1) << outcome.errors;
          break;
      }
      if (c.target == Target::kReadOnlyFolder) {
        fs::permissions(dir.path() / "locked", fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(dir.path() / "locked"));
      }
      EXPECT_EQ(Listing(dir.path()), expected_listing);
    }
  }
}

// unpack fills a folder with regular files of its own: whatever sits at one of their names (a
// link out of the folder, a pipe) is replaced, never written through.
TEST_F(FileSafety, UnpackNeverWritesThroughWhatItFindsInTheFolder) {
  const Bytes item1 = ReadWholeFile(Unpacked("item1.mod"));
  for (const TargetCase& c : kTargetCases) {
    if (c.target == Target::kPipeWithReader) continue;  // a pipe is replaced: no reader needed
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path folder = dir.path() / "songs";
    const fs::path item = folder / "item1.mod";
    fs::create_directory(folder);
    WriteFile(dir.path() / "victim", kVictim);
    Launch launch;
    launch.arguments = {"unpack", (DiskDir() / "SONGS.H&B").string(), folder.string()};
    switch (c.target) {
      case Target::kNew:
        break;
      case Target::kExisting:
        WriteFile(item, kOld);
        break;
      case Target::kFileSizeLimit:
        WriteFile(item, kOld);
        launch.file_size_limit = 20000;
        break;
      case Target::kLinkToFile:
        fs::create_symlink("../victim", item);
        break;
      case Target::kDanglingLink:
        fs::create_symlink("../created", item);
        break;
      case Target::kPipeWithReader:
        break;
      case Target::kPlantedTemporaries:
        for (const std::string name : {"item1.mod.part", ".item1.mod.part", ".item1.mod.XXXXXX",
                                       ".manifest.part", "manifest.part"})
          fs::create_symlink("../victim", folder / name);
        break;
      case Target::kReadOnlyFolder:
        launch.arguments.back() = geteuid() == 0 ? "/proc/songs" : (dir.path() / "locked").string();
        fs::create_directory(dir.path() / "locked");
        fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        break;
    }
    const auto before = Listing(folder);
    const Outcome outcome = RunHarpsbellsWith(launch);
    ASSERT_FALSE(outcome.hung);
    EXPECT_EQ(ReadWholeFile(dir.path() / "victim"), kVictim);
    EXPECT_FALSE(fs::exists(dir.path() / "created"));
    if (c.target == Target::kReadOnlyFolder || c.target == Target::kFileSizeLimit) {
      EXPECT_EQ(outcome.status, 1) << outcome.errors;
      EXPECT_EQ(outcome.errors.rfind("harpsbells unpack: ", 0), 0u) << outcome.errors;
      EXPECT_EQ(Lines(outcome.errors), 1) << outcome.errors;
      // Files written before the one that failed stay; the one that failed is as it was.
      if (c.target == Target::kFileSizeLimit) {
        EXPECT_EQ(ReadWholeFile(item), kOld);
      }
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
      continue;
    }
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_FALSE(fs::is_symlink(item));
    EXPECT_EQ(ReadWholeFile(item), item1);
    // The same files as a fresh unpack, and the planted links left alone.
    auto listing = Listing(folder);
    auto expected = Listing(Unpacked(""));
    for (const auto& [name, what] : before) {
      if (name != "item1.mod") expected[name] = what;
    }
    EXPECT_EQ(listing, expected);
  }
}

// A FIFO at the name unpack writes is replaced by the file, with no reader needed.
TEST_F(FileSafety, UnpackReplacesAPipeInTheFolder) {
  TempDir dir;
  const fs::path item = dir.path() / "item1.mod";
  ASSERT_EQ(mkfifo(item.c_str(), 0600), 0);
  const Outcome outcome =
      RunHarpsbellsWith({{"unpack", (DiskDir() / "SONGS.H&B").string(), dir.path().string()}});
  ASSERT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(ReadWholeFile(item), ReadWholeFile(Unpacked("item1.mod")));
}

// A signal while the staged file exists: the staged file removed, the target as it was, and the
// exit status 128 + the signal's number.
TEST_F(FileSafety, ASignalLeavesTheTargetAsItWas) {
  for (const Writer& writer : Writers(Unpacked("item7.mod"), Unpacked("manifest"), DiskDir())) {
    for (const int signal_number :
         {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGQUIT, SIGRTMIN}) {
      SCOPED_TRACE(std::string(writer.name) + ", signal " + std::to_string(signal_number));
      TempDir dir;
      const fs::path out = dir.path() / "out";
      Launch launch;
      launch.arguments = writer.arguments(out);
      // Long runs, so the signal comes in the middle.
      if (writer.wav) {
        auto& arguments = launch.arguments;
        auto length = std::find(arguments.begin(), arguments.end(), "1");
        *length = "20000";
      }
      launch.watch_dir = dir.path();
      launch.watch_prefix = ".out.";
      launch.on_created = [signal_number](pid_t pid) { kill(pid, signal_number); };
      // pack writes its file in a moment: the signal may come after the rename (on a busy
      // machine, even before pack has ended). Such a run must have written the whole file; a
      // few tries are enough to catch it in the middle.
      bool interrupted = false;
      for (int attempt = 0; attempt < 5 && !interrupted; ++attempt) {
        WriteFile(out, kOld);
        const Outcome outcome = RunHarpsbellsWith(launch);
        ASSERT_FALSE(outcome.hung);
        const auto listing = Listing(dir.path());
        EXPECT_EQ(listing.size(), 1u) << "a temporary file stayed";
        if (!writer.wav && ReadWholeFile(out) == DiskBytes()) {
          EXPECT_TRUE(outcome.status == 0 || outcome.status == 128 + signal_number)
              << outcome.status << ": " << outcome.errors;
          continue;
        }
        interrupted = true;
        EXPECT_EQ(outcome.status, 128 + signal_number) << outcome.errors;
        EXPECT_EQ(ReadWholeFile(out), kOld);
        EXPECT_EQ(Lines(outcome.errors), 1) << outcome.errors;
      }
      EXPECT_TRUE(interrupted);
    }
  }
}

// Inputs that are no regular file, empty or far too large are refused with one line, without
// blocking, reading without end or taking much memory.
TEST_F(FileSafety, HostileInputsAreRefused) {
  TempDir dir;
  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const fs::path empty = dir.path() / "empty";
  WriteFile(empty, {});
  // Sparse: huge to a reader, nothing on the disk.
  const fs::path huge = dir.path() / "huge";
  WriteFile(huge, {});
  fs::resize_file(huge, uint64_t{3} << 30);
  const fs::path long_line = dir.path() / "long-line.keys";
  {
    std::ofstream script(long_line);
    script << "1 " << std::string(900000, 'x') << "\n";
  }
  // A manifest of the default disk with one line changed.
  auto manifest_with = [&](const std::string& key, const fs::path& file) {
    std::ifstream in(Unpacked("manifest"));
    const fs::path path = dir.path() / ("manifest-" + key + "-" + file.filename().string());
    std::ofstream out(path);
    std::string line;
    bool replaced = false;
    while (std::getline(in, line)) {
      // Title lines name no file.
      const bool names_a_file = line.find(" = ") != std::string::npos && line[0] != '#' &&
                                line.find("-title") == std::string::npos;
      if (line.rfind(key + " =", 0) == 0) {
        line = key + " = " + file.string();
        replaced = true;
      } else if (names_a_file) {
        line = line.substr(0, line.find(" = ")) + " = " +
               Unpacked(line.substr(line.find(" = ") + 3)).string();
      }
      out << line << "\n";
    }
    if (!replaced) out << key << " = " << file.string() << "\n";
    return path.string();
  };
  const std::string disk = DiskDir().string();
  const std::string x = (dir.path() / "x").string();
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"song from a device",
       {"pack", manifest_with("item1", "/dev/zero"), "-o", x},
       2,
       "item 1 (/dev/zero): /dev/zero is a device, not a regular file"},
      {"song from a pipe",
       {"pack", manifest_with("item3", pipe), "-o", x},
       2,
       "item 3 (" + pipe.string() + "): " + pipe.string() + " is a pipe, not a regular file"},
      {"empty song",
       {"pack", manifest_with("item2", empty), "-o", x},
       2,
       "item 2 (" + empty.string() + "): does not load as a module"},
      {"huge song",
       {"pack", manifest_with("item4", huge), "-o", x},
       2,
       "item 4 (" + huge.string() + "): is 3221225472 bytes"},
      {"hidden song from a device",
       {"pack", manifest_with("hidden-song", "/dev/urandom"), "-o", x},
       2,
       "hidden song (/dev/urandom): /dev/urandom is a device, not a regular file"},
      {"huge hidden song",
       {"pack", manifest_with("hidden-song", huge), "-o", x},
       2,
       "hidden song (" + huge.string() + "): is 3221225472 bytes"},
      {"picture from a pipe",
       {"pack", manifest_with("hidden-picture", pipe), "-o", x},
       2,
       pipe.string() + " is a pipe, not a regular file"},
      {"huge picture",
       {"pack", manifest_with("title", huge), "-o", x},
       2,
       huge.string() + " is 3221225472 bytes, more than the 1048576 bytes of a picture"},
      {"huge sprite sheet",
       {"pack", manifest_with("sprites", huge), "-o", x},
       2,
       huge.string() + " is 3221225472 bytes, more than the 1048576 bytes of a picture"},
      {"manifest from a pipe",
       {"pack", pipe.string(), "-o", x},
       2,
       pipe.string() + " is a pipe, not a regular file"},
      {"huge manifest",
       {"pack", huge.string(), "-o", x},
       2,
       huge.string() + " is 3221225472 bytes, more than the 65536 bytes of a manifest"},
      {"data file from a device",
       {"unpack", "/dev/zero", x},
       2,
       "/dev/zero is a device, not a regular file"},
      {"huge data file",
       {"unpack", huge.string(), x},
       2,
       huge.string() + " is 3221225472 bytes, more than the 1477181 bytes"},
      {"key script from a pipe",
       {"--headless", "--dir", disk, "--keys", pipe.string()},
       2,
       pipe.string() + " is a pipe, not a regular file"},
      {"key script from a device",
       {"--headless", "--dir", disk, "--keys", "/dev/zero"},
       2,
       "/dev/zero is a device, not a regular file"},
      {"huge key script",
       {"--headless", "--dir", disk, "--keys", huge.string()},
       2,
       huge.string() + " is 3221225472 bytes, more than the 1048576 bytes of a key script"},
      {"key script with a runaway line",
       {"--headless", "--dir", disk, "--keys", long_line.string()},
       2,
       "line 1: \"" + std::string(40, 'x') + "...\" is not a key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch launch;
    launch.arguments = c.arguments;
    const Outcome outcome = RunHarpsbellsWith(launch);
    ASSERT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.status, c.status) << outcome.errors;
    EXPECT_NE(outcome.errors.find(c.says), std::string::npos) << outcome.errors;
    // A line for the problem (pack may add advice and that it wrote nothing).
    EXPECT_LE(Lines(outcome.errors), 3) << outcome.errors;
    EXPECT_LT(outcome.errors.size(), 600u);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(outcome.max_rss_kb, 64 * 1024) << "kB at most";
#endif
    EXPECT_FALSE(fs::exists(x));
  }
  // An empty key script is a script without keys.
  const Outcome empty_script =
      RunHarpsbellsWith({{"--headless", "--dir", disk, "--keys", empty.string(), "--until", "1"}});
  EXPECT_EQ(empty_script.status, 0) << empty_script.errors;
  // The largest script, of one key a line, costs a few bytes a line (a step and a key), not a
  // hundred: its 262144 lines add well under 16 MB to the run.
  const fs::path many_lines = dir.path() / "many-lines.keys";
  {
    std::ofstream script(many_lines);
    for (uint64_t i = 0; i < (uint64_t{1} << 20) / 4; ++i)
      script << "0 a\n";
  }
  const Outcome many = RunHarpsbellsWith(
      {{"--headless", "--dir", disk, "--keys", many_lines.string(), "--until", "1"}});
  EXPECT_EQ(many.status, 0) << many.errors;
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(many.max_rss_kb - empty_script.max_rss_kb, 16 * 1024) << "kB more";
#endif
}

// A headless run whose standard output is a pipe that its reader closed ends with 128 + SIGPIPE
// and leaves no temporary WAV.
TEST_F(FileSafety, AClosedStandardOutputEndsTheRunWithoutLeavingItsWav) {
  TempDir dir;
  const fs::path wav = dir.path() / "run.wav";
  const std::string command = "'" + testing_support::HarpsbellsBinary() + "' --headless --dir '" +
                              DiskDir().string() + "' --until 60 --wav '" + wav.string() +
                              "' 2>/dev/null | head -c 1 >/dev/null; echo \\${PIPESTATUS[0]}";
  const auto result = testing_support::RunCommand("bash -c \"" + command + "\"");
  EXPECT_EQ(result.output, std::to_string(128 + SIGPIPE) + "\n");
  EXPECT_TRUE(fs::is_empty(dir.path())) << "a temporary file stayed";
}

// An output that is one of the command's inputs, under any name or link, is refused before
// anything is written, and every input stays as it was.
TEST_F(FileSafety, AnOutputThatIsAnInputIsRefused) {
  TempDir dir;
  const fs::path song = dir.path() / "song.mod";
  fs::copy_file(Unpacked("item7.mod"), song);
  fs::create_symlink("song.mod", dir.path() / "link.mod");
  fs::create_hard_link(song, dir.path() / "hard.mod");
  fs::create_directory(dir.path() / "sub");
  // A copy of the unpacked disk, and the data file under a name unpack writes.
  const fs::path own = dir.path() / "own";
  fs::copy(Unpacked(""), own);
  const fs::path data = dir.path() / "data";
  fs::create_directory(data);
  fs::copy_file(DiskDir() / "SONGS.H&B", data / "item1.mod");
  const fs::path disk = dir.path() / "disk";
  fs::create_directory(disk);
  fs::copy_file(DiskDir() / "SONGS.H&B", disk / "Songs.h&b");

  const std::string s = song.string();
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"render onto its module", {"render", s, "--device", "speaker", "-o", s}, "is the module"},
      {"render through another path",
       {"render", s, "--device", "speaker", "-o", (dir.path() / "sub/../song.mod").string()},
       "is the module"},
      {"render onto a link to its module",
       {"render", s, "--device", "speaker", "-o", (dir.path() / "link.mod").string()},
       "is the module"},
      {"render onto a hard link",
       {"render", s, "--device", "speaker", "-o", (dir.path() / "hard.mod").string()},
       "is the module"},
      {"render from the drive in another case",
       {"render", "SONG.MOD", "--dir", dir.path().string(), "--device", "speaker", "-o", s},
       "is the module"},
      {"stems onto its module", {"stems", s, "-o", s}, "is the module"},
      {"pack onto a song it names",
       {"pack", (own / "manifest").string(), "-o", (own / "item1.mod").string()},
       "is item1 of the manifest"},
      {"pack onto its manifest",
       {"pack", (own / "manifest").string(), "-o", (own / "manifest").string()},
       "is the manifest"},
      {"unpack over the data file",
       {"unpack", (data / "item1.mod").string(), data.string()},
       "is the data file being read"},
      {"headless --wav onto the data file",
       {"--headless", "--dir", disk.string(), "--until", "1", "--wav",
        (disk / "Songs.h&b").string()},
       "is the disk's data file"},
  };
  const auto before = [&] {
    return std::vector<Bytes>{ReadWholeFile(song), ReadWholeFile(own / "manifest"),
                              ReadWholeFile(own / "item1.mod"), ReadWholeFile(data / "item1.mod"),
                              ReadWholeFile(disk / "Songs.h&b")};
  };
  const std::vector<Bytes> inputs = before();
  const auto listing = Listing(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = RunHarpsbellsWith({c.arguments});
    ASSERT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.status, 2) << outcome.errors;
    EXPECT_NE(outcome.errors.find(c.says), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find("give the output another name"), std::string::npos)
        << outcome.errors;
    EXPECT_EQ(before(), inputs);
    EXPECT_EQ(Listing(dir.path()), listing);
  }
}

// Text from files (manifests, key scripts) reaches the terminal escaped, and a byte-order mark at
// their start is accepted.
TEST_F(FileSafety, TextFromFilesIsEscapedAndAByteOrderMarkIsAccepted) {
  TempDir dir;
  const auto manifest_with_first_line = [&](const std::string& name, const std::string& first) {
    std::ifstream in(Unpacked("manifest"));
    std::ofstream out(dir.path() / name, std::ios::binary);
    out << first;
    std::string line;
    while (std::getline(in, line)) {
      const size_t equals = line.find(" = ");
      const bool names_a_file =
          equals != std::string::npos && line[0] != '#' && line.find("-title") == std::string::npos;
      if (names_a_file)
        line = line.substr(0, equals) + " = " + Unpacked(line.substr(equals + 3)).string();
      if (line.rfind("item1-title", 0) == 0) continue;
      out << line << "\n";
    }
    return (dir.path() / name).string();
  };
  const std::string hostile =
      "Tec\a\x1b[2J\xff" + std::string(1, '\0') + "with far too many letters";
  const Outcome titled =
      RunHarpsbellsWith({{"pack", "--check",
                          manifest_with_first_line("hostile", "item1-title = " + hostile + "\n")}});
  EXPECT_EQ(titled.status, 2) << titled.errors;
  EXPECT_NE(titled.errors.find("Tec\\x07\\x1b[2J\\xff\\x00with"), std::string::npos)
      << titled.errors;
  for (const char raw : {'\a', '\x1b', '\0'})
    EXPECT_EQ(titled.errors.find(raw), std::string::npos) << static_cast<int>(raw);

  const Outcome marked = RunHarpsbellsWith(
      {{"pack", "--check", manifest_with_first_line("marked", "\xEF\xBB\xBF# own disk\n")}});
  EXPECT_EQ(marked.status, 0) << marked.errors;

  const fs::path script = dir.path() / "keys";
  std::ofstream(script, std::ios::binary) << "\xEF\xBB\xBF"
                                          << "1 Esc\n";
  const Outcome marked_script = RunHarpsbellsWith(
      {{"--headless", "--dir", DiskDir().string(), "--keys", script.string(), "--until", "2"}});
  EXPECT_EQ(marked_script.status, 0) << marked_script.errors;

  std::ofstream(script, std::ios::binary) << "1 \x1b[2J\a" << std::string(1, '\0') << "\xfe\n";
  const Outcome hostile_script = RunHarpsbellsWith(
      {{"--headless", "--dir", DiskDir().string(), "--keys", script.string(), "--until", "2"}});
  EXPECT_EQ(hostile_script.status, 2) << hostile_script.errors;
  EXPECT_NE(hostile_script.errors.find("\\x1b[2J\\x07\\x00\\xfe"), std::string::npos)
      << hostile_script.errors;
  EXPECT_EQ(hostile_script.errors.find('\x1b'), std::string::npos);
}

// A library's failure is said in the program's words, with the file and the cause.
TEST_F(FileSafety, FailuresNameTheirCause) {
  TempDir dir;
  const std::string song = Unpacked("item7.mod").string();
  const auto bad_tmpdir = testing_support::RunHarpsbellsAfter(
      "TMPDIR=/no/such/folder", "render '" + song + "' --device speaker --seconds 1 -o '" +
                                    (dir.path() / "x.wav").string() + "' 2>&1 >/dev/null");
  EXPECT_EQ(bad_tmpdir.exit_status, 1);
  EXPECT_NE(
      bad_tmpdir.output.find("/no/such/folder (the TMPDIR variable): No such file or directory"),
      std::string::npos)
      << bad_tmpdir.output;

  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  PipeReader reader(pipe);
  const Outcome piped = RunHarpsbellsWith(
      {{"render", song, "--device", "speaker", "--seconds", "1", "-o", pipe.string()}});
  reader.Finish();
  EXPECT_NE(piped.errors.find("a WAV file cannot be written into a pipe"), std::string::npos)
      << piped.errors;

  const Outcome limited = RunHarpsbellsWith({{"render", song, "--device", "speaker", "--seconds",
                                              "5", "-o", (dir.path() / "big.wav").string()},
                                             20000});
  EXPECT_EQ(limited.status, 1);
  EXPECT_NE(limited.errors.find("file-size limit (ulimit -f)"), std::string::npos)
      << limited.errors;

  const Outcome unpack = RunHarpsbellsWith(
      {{"unpack", (DiskDir() / "SONGS.H&B").string(), (dir.path() / "pipe/inside").string()}});
  EXPECT_EQ(unpack.status, 1);
  EXPECT_NE(unpack.errors.find("cannot create " + (dir.path() / "pipe/inside").string() + ": "),
            std::string::npos)
      << unpack.errors;
}

}  // namespace
