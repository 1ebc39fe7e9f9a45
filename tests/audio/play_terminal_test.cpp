// The play command in a pseudo-terminal, driven by its keys as a user drives it: what it shows,
// what reaches the sound card (SDL's disk driver, at a card's pace), and the terminal it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_command.h"
#include "support/test_modules.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::ToneModule;

// The player on the slave side of a pseudo-terminal of 100 columns.
class PlayerInTerminal {
 public:
  PlayerInTerminal(const std::vector<std::string>& arguments, const std::filesystem::path& sound) {
    struct winsize size {};
    size.ws_col = 100;
    size.ws_row = 30;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &before_);
    std::vector<std::string> argv = {testing_support::HarpsbellsBinary(), "play"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      login_tty(slave_);
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
      // No desktop bus: the player goes without MPRIS.
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
      std::vector<char*> args;
      for (std::string& a : argv)
        args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~PlayerInTerminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool started() const { return pid_ > 0; }
  void Send(const std::string& keys) {
    [[maybe_unused]] const ssize_t written = write(master_, keys.data(), keys.size());
  }
  void Signal(int signal_number) { kill(pid_, signal_number); }

  // Reads the output until `done` holds for it (true) or `seconds` pass (false).
  bool WaitFor(const std::function<bool(const std::string&)>& done, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done(output_)) {
      if (std::chrono::steady_clock::now() > end) return false;
      Read(50);
    }
    return true;
  }
  bool WaitForText(const std::string& text, double seconds = 20) {
    const size_t from = output_.size();
    return WaitFor(
        [&](const std::string& out) { return out.find(text, from) != std::string::npos; }, seconds);
  }
  // The output from `from` on.
  std::string Since(size_t from) const { return output_.substr(std::min(from, output_.size())); }
  size_t size() const { return output_.size(); }

  // The exit status once the program has ended, within `seconds`.
  std::optional<int> Exit(double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      Read(20);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return std::nullopt;
  }

  // The terminal's settings now are the ones it had before the player started.
  bool TerminalAsBefore() const {
    struct termios after {};
    tcgetattr(slave_, &after);
    return after.c_iflag == before_.c_iflag && after.c_oflag == before_.c_oflag &&
           after.c_lflag == before_.c_lflag && after.c_cflag == before_.c_cflag &&
           std::memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc) == 0;
  }

 private:
  void Read(int timeout_ms) {
    struct pollfd input {
      master_, POLLIN, 0
    };
    if (poll(&input, 1, timeout_ms) <= 0) return;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) output_.append(buffer, static_cast<size_t>(got));
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  struct termios before_ {};
  std::string output_;
};

// The last "M:SS / M:SS  order O/L  row R" the player drew.
struct ShownTime {
  int elapsed_s = -1;
  int total_s = -1;
  int order = -1;
  int row = -1;
};
ShownTime LastTime(const std::string& output) {
  static const std::regex line(R"((\d+):(\d\d) / (\d+):(\d\d)  order (\d+)/\d+  row +(\d+))");
  ShownTime shown;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    shown = {std::stoi(m[1]) * 60 + std::stoi(m[2]), std::stoi(m[3]) * 60 + std::stoi(m[4]),
             std::stoi(m[5]), std::stoi(m[6])};
  }
  return shown;
}

// The song's walk at speed 6 and 50 ticks a second: the row a shown second can be on.
bool RowFitsTime(const ShownTime& shown) {
  const int row = shown.order * 64 + shown.row;
  const int first = shown.elapsed_s * 50 / 6 - 1;
  const int last = (shown.elapsed_s * 50 + 49) / 6 + 1;
  return row >= first && row <= last;
}

// Whether every byte of the card's sound from `from` to `to` is zero.
bool Silent(const std::vector<uint8_t>& sound, size_t from, size_t to) {
  return std::all_of(sound.begin() + static_cast<long>(from), sound.begin() + static_cast<long>(to),
                     [](uint8_t b) { return b == 0; });
}

TEST(PlayTerminal, KeysDriveThePlaylistAndTheTerminalIsGivenBack) {
  TempDir dir;
  dir.Write("first.mod", ToneModule("First tune", 4));
  dir.Write("second.mod", ToneModule("Second\xE9tune", 2));
  dir.Write("broken.mod", std::vector<uint8_t>(100, 7));
  const auto playlist = dir.path() / "list.m3u";
  std::ofstream(playlist) << "#EXTM3U\n#EXTINF:30,First\nfirst.mod\nbroken.mod\nsecond.mod\n";
  const auto sound = dir.path() / "card.raw";
  const auto info = testing_support::RunHarpsbells("info " + (dir.path() / "first.mod").string());
  ASSERT_NE(info.output.find("duration: 0:30.7"), std::string::npos) << info.output;

  PlayerInTerminal player({playlist.string()}, sound);
  ASSERT_TRUE(player.started());
  ASSERT_TRUE(player.WaitForText("\"First tune\"")) << player.Since(0);
  ASSERT_TRUE(player.WaitFor([](const std::string& out) { return LastTime(out).elapsed_s >= 1; }))
      << player.Since(0);
  EXPECT_NE(player.Since(0).find("1/3"), std::string::npos);
  EXPECT_NE(player.Since(0).find("DAC-Stereo"), std::string::npos);
  EXPECT_EQ(LastTime(player.Since(0)).total_s, 30);

  // Right: 10 s on, replayed; the row shown is where the song's walk puts that time.
  const int before_seek = LastTime(player.Since(0)).elapsed_s;
  size_t mark = player.size();
  player.Send("\033[C");
  ASSERT_TRUE(player.WaitFor([&](const std::string& out) {
    return LastTime(out.substr(mark)).elapsed_s >= before_seek + 10;
  })) << player.Since(mark);
  const ShownTime seeked = LastTime(player.Since(mark));
  EXPECT_LE(seeked.elapsed_s, before_seek + 12);
  EXPECT_TRUE(RowFitsTime(seeked))
      << seeked.elapsed_s << " s at order " << seeked.order << " row " << seeked.row;

  // Space: the emulated clock holds and the card hears silence, then the song goes on.
  player.Send(" ");
  ASSERT_TRUE(player.WaitForText("[paused]"));
  const int paused_at = LastTime(player.Since(0)).elapsed_s;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const size_t pause_from = ReadWholeFile(sound).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const std::vector<uint8_t> heard = ReadWholeFile(sound);
  ASSERT_GT(heard.size(), pause_from + 48000 * 8 / 2) << "the card was not fed while paused";
  EXPECT_TRUE(Silent(heard, pause_from, heard.size()));
  EXPECT_FALSE(Silent(heard, 0, pause_from)) << "nothing was heard before the pause";
  EXPECT_EQ(LastTime(player.Since(0)).elapsed_s, paused_at);
  mark = player.size();
  player.Send(" ");
  ASSERT_TRUE(player.WaitFor([&](const std::string& out) {
    return LastTime(out.substr(mark)).elapsed_s >= paused_at + 1;
  }));

  // d: the next device, the song going on from where it was.
  const int before_device = LastTime(player.Since(0)).elapsed_s;
  mark = player.size();
  player.Send("d");
  ASSERT_TRUE(player.WaitForText("Mix-DAC-Stereo")) << player.Since(mark);
  ASSERT_TRUE(player.WaitFor(
      [&](const std::string& out) { return LastTime(out.substr(mark)).elapsed_s >= 0; }));
  EXPECT_GE(LastTime(player.Since(mark)).elapsed_s, before_device);

  // n: the broken file is skipped with a line that says why, then the second song.
  mark = player.size();
  player.Send("n");
  ASSERT_TRUE(player.WaitForText("\"Second\\xE9tune\"")) << player.Since(mark);
  const std::string after_next = player.Since(mark);
  EXPECT_NE(after_next.find("skipped"), std::string::npos) << after_next;
  EXPECT_NE(after_next.find("broken.mod"), std::string::npos) << after_next;
  EXPECT_NE(after_next.find("2/2"), std::string::npos) << after_next;
  EXPECT_EQ(after_next.find('\xE9'), std::string::npos)
      << "the title's byte reached the terminal raw";

  player.Send("q");
  const std::optional<int> status = player.Exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 2) << "a module did not load";
  EXPECT_TRUE(player.TerminalAsBefore());
}

TEST(PlayTerminal, EveryWayOutGivesTheTerminalBack) {
  TempDir dir;
  const auto module = dir.Write("tune.mod", ToneModule("Tune", 2));
  struct Case {
    const char* name;
    std::function<void(PlayerInTerminal&)> stop;
    int status;
  };
  const Case cases[] = {
      {"q", [](PlayerInTerminal& p) { p.Send("q"); }, 0},
      {"Ctrl-C", [](PlayerInTerminal& p) { p.Send("\x03"); }, 128 + SIGINT},
      {"SIGTERM", [](PlayerInTerminal& p) { p.Signal(SIGTERM); }, 128 + SIGTERM},
      {"two Ctrl-C at once", [](PlayerInTerminal& p) { p.Send("\x03\x03"); }, -1},
  };
  for (const Case& c : cases) {
    PlayerInTerminal player({module.string()}, dir.path() / "card.raw");
    ASSERT_TRUE(player.WaitForText("\"Tune\"")) << c.name;
    c.stop(player);
    const std::optional<int> status = player.Exit();
    ASSERT_TRUE(status) << c.name;
    if (c.status >= 0) {
      EXPECT_EQ(*status, c.status) << c.name;
    }
    EXPECT_TRUE(player.TerminalAsBefore()) << c.name;
  }
}

}  // namespace
