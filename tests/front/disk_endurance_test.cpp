// The disk on the default data file over long runs and on data files cut short: the emulated
// heap, the timer vector and divisor, and the host's memory after many song changes and hidden
// screens; every cut of the file ends as the program's rules say, never in a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dialog_rig.h"
#include "front/program.h"
#include "host/datafile/layout.h"
#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define HB_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HB_UNDER_ASAN 1
#endif
#endif

namespace {

using dialog_rig::kDown;
using dialog_rig::kEnter;
using dialog_rig::kEsc;
using dialog_rig::kLeft;
using dialog_rig::kRight;
using dialog_rig::kUp;
using dialog_rig::Letter;
using machine::Key;

constexpr uint16_t kPitChannel0Port = 0x40;
constexpr uint16_t kPitCommandPort = 0x43;
constexpr uint32_t kHiddenVisitSong = 999000;

// From item 5, ten song changes through all eight items, back on item 5.
std::vector<Key> TenChanges() {
  return {kUp,   kEnter, kUp,   kEnter, kUp,   kEnter, kUp,   kEnter, kRight, kEnter,
          kDown, kEnter, kDown, kEnter, kLeft, kEnter, kDown, kEnter, kDown,  kEnter};
}
std::vector<Key> HiddenVisit() {
  return {Letter('w'), Letter('i'), Letter('z'), kEsc};
}
// From item 5: to the quit item and out.
std::vector<Key> Quit() {
  return {kUp, kRight, kEnter};
}

size_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? static_cast<size_t>(resident) * 4096 : 0;
}

class DiskRun : public testing::Test {
 protected:
  void SetUp() override {
    const auto disk = testing_support::DefaultDiskFile();
    if (!disk) GTEST_SKIP() << "no default disk";
    disk_ = *disk;
  }

  struct Rig {
    testing_support::TestPc t;
    front::Program program{*t.platform};
    int exit_code = -1;
    bool ended_waiting = false;

    // Types `keys` one at a time whenever the program waits for one; `at_wait` sees the
    // index of the key about to be typed.
    void Run(const std::vector<Key>& keys, const std::function<void(size_t)>& at_wait = {}) {
      size_t next = 0;
      const wiring::Subscription typing = t.pc->waiting_for_key.Subscribe([&] {
        if (at_wait) at_wait(next);
        if (next < keys.size())
          t.pc->PushKey(keys[next++]);
        else
          t.pc->RequestEnd();
      });
      exit_code = platform::RunProgram(*t.platform, [this] {
        try {
          program.Main();
        } catch (const machine::RunEnded&) {
          ended_waiting = true;
        }
      });
    }
    std::string Screen() const {
      std::string text;
      for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
          text += static_cast<char>(t.pc->console().CharacterAt(column, row));
      return text;
    }
  };

  std::filesystem::path disk_;
};

TEST_F(DiskRun, ThousandSongChangesAndHundredHiddenVisitsLeaveHeapTimerAndHostMemoryAsTheyWere) {
#ifdef HB_UNDER_ASAN
  // The sanitizer build runs some twenty times slower; it keeps the shape of the run, scaled.
  constexpr int kCycles = 5;
#else
  constexpr int kCycles = 100;  // 1000 song changes, 100 hidden visits
#endif
  constexpr int kWarmUpCycles = kCycles / 10;
  std::vector<Key> keys = {kEnter};  // past the intro
  std::vector<size_t> cycle_starts;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    cycle_starts.push_back(keys.size());
    for (const auto& part : {TenChanges(), HiddenVisit()})
      keys.insert(keys.end(), part.begin(), part.end());
  }
  const size_t quit_start = keys.size();
  for (const Key& key : Quit())
    keys.push_back(key);

  Rig rig;
  std::filesystem::copy_file(disk_, rig.t.dir.path() / "SONGS.H&B");
  machine::Machine& pc = *rig.t.pc;
  const machine::VectorEntry bios_timer = pc.Vector(8);

  // The output programs channel 0 while the player is off and the output runs: when a song
  // starts (after the vector is taken) and when it stops (after the vector is given back), in
  // turn. At each, the vector is read; the reload is read at the next port write, once the
  // divisor is in and before anything can program the channel again.
  struct Programming {
    bool bios_vector = false;
    uint32_t reload = 0;
  };
  std::vector<Programming> programmings;
  bool reload_due = false;
  int channel0_bytes = 0;
  const auto read_due_reload = [&] {
    if (!reload_due) return;
    const auto& channel = pc.pit().channel(0);
    programmings.back().reload = channel.has_pending ? channel.pending_count : channel.count;
    reload_due = false;
  };
  const wiring::Subscription timer_writes =
      pc.port_written.Subscribe([&](uint16_t port, uint8_t, uint64_t) {
        read_due_reload();
        if (port == kPitCommandPort) channel0_bytes = 0;
        if (port != kPitChannel0Port) return;
        const bool between_songs =
            rig.program.player().Playing == 0 && rig.program.timer_service().state().Running == 1;
        if (++channel0_bytes == 2 && between_songs) {
          programmings.push_back({pc.Vector(8) == bios_timer, 0});
          reload_due = true;
        }
      });

  // Each song takes its own room, so the heap is compared with the last time the same song
  // played on the menu.
  std::map<uint32_t, uint32_t> menu_heap_by_song;
  int menu_returns = 0, heap_mismatches = 0, hidden_waits = 0, changes_seen = 0;
  uint32_t last_song = 0;
  size_t resident_after_warm_up = 0, resident_at_end = 0;
  rig.Run(keys, [&](size_t next) {
    if (next == 0) return;  // the intro
    const front::SelectionScreen& screen = rig.program.selection_screen();
    if (next < keys.size() && keys[next].ascii == kEsc.ascii) {
      ++hidden_waits;
      EXPECT_EQ(screen.PlayingSong, kHiddenVisitSong);
      return;
    }
    const uint32_t largest = pc.heap().LargestFreeBlock();
    const auto [known, first] = menu_heap_by_song.try_emplace(screen.PlayingSong, largest);
    ++menu_returns;
    if (!first && known->second != largest) ++heap_mismatches;
    if (screen.PlayingSong != last_song) ++changes_seen;
    last_song = screen.PlayingSong;
    if (kWarmUpCycles < kCycles && next == cycle_starts[kWarmUpCycles])
      resident_after_warm_up = ResidentBytes();
    if (next == quit_start) resident_at_end = ResidentBytes();
  });

  read_due_reload();
  EXPECT_EQ(rig.exit_code, 0);
  EXPECT_FALSE(rig.ended_waiting);
  EXPECT_EQ(hidden_waits, kCycles);
  EXPECT_EQ(heap_mismatches, 0) << "of " << menu_returns << " menu waits";
  EXPECT_EQ(menu_heap_by_song.size(), 9u);  // eight items and the hidden song
  // Every change and every hidden visit shows a new song on the menu; the first is item 5's.
  EXPECT_EQ(changes_seen, 1 + kCycles * 11);
  // A start and a stop for each song change and hidden visit, and for item 5's song and the
  // quit; every stop gives the vector back to the BIOS and sets the reload to 0 (65536).
  ASSERT_EQ(programmings.size(), 2u * (kCycles * 11 + 1));
  int stops_not_restored = 0;
  for (size_t i = 0; i < programmings.size(); ++i) {
    const bool stop = i % 2 == 1;
    if (stop && !(programmings[i].bios_vector && programmings[i].reload == 65536))
      ++stops_not_restored;
    if (!stop) {
      EXPECT_FALSE(programmings[i].bios_vector) << "a start at " << i;
    }
  }
  EXPECT_EQ(stops_not_restored, 0);
  EXPECT_EQ(pc.Vector(8), bios_timer);
#ifndef HB_UNDER_ASAN
  // The sanitizer's quarantine holds freed memory, so the host's memory is judged without it.
  ASSERT_GT(resident_after_warm_up, 0u);
  EXPECT_LT(resident_at_end, resident_after_warm_up + (4u << 20))
      << "resident after warm-up " << resident_after_warm_up << ", at the end " << resident_at_end;
#endif
}

// Where a module's parts end, read from its own header: 15-sample modules have no signature.
struct ModuleExtent {
  uint32_t header = 0, patterns = 0, samples = 0;
  uint32_t Total() const { return header + patterns + samples; }
  // The loader always reads 1084 header bytes; samples cut short still load.
  bool LoadsFrom(uint32_t offset, uint32_t file_length) const {
    return file_length >= offset + std::max<uint32_t>(1084, header + patterns);
  }
};

ModuleExtent ReadExtent(const std::vector<uint8_t>& file, uint32_t offset) {
  const auto at = [&](uint32_t i) { return file.at(offset + i); };
  const std::string signature(reinterpret_cast<const char*>(&file.at(offset + 1080)), 4);
  int channels = 0;
  if (signature == "M.K." || signature == "M!K!" || signature == "FLT4" || signature == "4CHN")
    channels = 4;
  else if (signature == "6CHN")
    channels = 6;
  else if (signature == "8CHN" || signature == "FLT8")
    channels = 8;
  const bool long_format = channels != 0;
  const int sample_count = long_format ? 31 : 15;
  if (!long_format) channels = 4;
  ModuleExtent extent;
  extent.header = long_format ? 1084 : 600;
  const uint32_t orders = long_format ? 952 : 472;
  int patterns = 0;
  for (uint32_t i = 0; i < 128; ++i)
    patterns = std::max(patterns, at(orders + i) + 1);
  extent.patterns = static_cast<uint32_t>(patterns) * 64 * channels * 4;
  for (int sample = 0; sample < sample_count; ++sample) {
    const uint32_t record = 20 + static_cast<uint32_t>(sample) * 30;
    extent.samples += 2u * ((at(record + 22) << 8) | at(record + 23));
  }
  return extent;
}

// How a run of the tour ends on a file cut to some length.
enum class Ending { kSongMessage, kRuntimeError, kSilentHiddenScreen, kHiddenSongPlays };

TEST_F(DiskRun, FileCutAtEveryBoundaryAndInsideEverySongEndsAsTheProgramSays) {
  const std::vector<uint8_t> whole = testing_support::ReadWholeFile(disk_);
  // The tour loads item 5 during the title, then changes to every other item, opens the hidden
  // screen, leaves it and quits.
  const std::vector<int> load_order = {5, 4, 3, 2, 1, 6, 7, 8};
  std::vector<Key> keys = {kEnter};
  for (const Key& key : TenChanges()) {
    keys.push_back(key);
    if (keys.size() == 1 + 14) break;  // items 4, 3, 2, 1, 6, 7, 8
  }
  for (const Key& key : HiddenVisit())
    keys.push_back(key);
  keys.insert(keys.end(), {kDown, kEnter});  // 8 -> quit

  struct Cut {
    std::string name;
    uint32_t length;
  };
  std::vector<Cut> cuts;
  std::vector<std::pair<int, ModuleExtent>> modules;
  for (const auto& slot : datafile::kItemSlots) {
    const ModuleExtent extent = ReadExtent(whole, slot.offset);
    ASSERT_LE(extent.Total(), slot.size_bytes) << "item " << slot.item;
    modules.push_back({slot.item, extent});
    const std::string item = "item " + std::to_string(slot.item);
    cuts.push_back({item + " at its start", slot.offset});
    cuts.push_back({item + " inside its header", slot.offset + extent.header / 2});
    cuts.push_back({item + " mid-patterns", slot.offset + extent.header + extent.patterns / 2});
    cuts.push_back({item + " mid-samples",
                    slot.offset + extent.header + extent.patterns + extent.samples / 2});
    cuts.push_back({item + " one byte short", slot.offset + extent.Total() - 1});
  }
  const ModuleExtent hidden = ReadExtent(whole, datafile::kHiddenSongOffset);
  ASSERT_EQ(datafile::kHiddenSongOffset + hidden.Total(), whole.size());
  const std::vector<std::pair<std::string, uint32_t>> resources = {
      {"title picture", datafile::kTitlePictureOffset},
      {"title palette", datafile::kTitlePaletteOffset},
      {"menu picture", datafile::kMenuPictureOffset},
      {"menu palette", datafile::kMenuPaletteOffset},
      {"sprite sheet", datafile::kSpriteSheetOffset},
      {"hidden picture", datafile::kHiddenPictureOffset},
      {"hidden palette", datafile::kHiddenPaletteOffset},
      {"hidden song", datafile::kHiddenSongOffset},
      {"end", static_cast<uint32_t>(whole.size())},
  };
  for (size_t i = 0; i + 1 < resources.size(); ++i) {
    cuts.push_back({resources[i].first + " at its start", resources[i].second});
    cuts.push_back(
        {resources[i].first + " midway", (resources[i].second + resources[i + 1].second) / 2});
  }
  const uint32_t hidden_start = datafile::kHiddenSongOffset;
  cuts.push_back({"hidden song mid-patterns", hidden_start + hidden.header + hidden.patterns / 2});
  cuts.push_back({"hidden song mid-samples",
                  hidden_start + hidden.header + hidden.patterns + hidden.samples / 2});
  cuts.push_back({"hidden song one byte short", static_cast<uint32_t>(whole.size()) - 1});
  cuts.push_back({"whole file", static_cast<uint32_t>(whole.size())});

  const auto expected_ending = [&](uint32_t length) {
    for (int item : load_order) {
      const auto& slot = datafile::ItemSlot(item);
      for (const auto& [module_item, extent] : modules)
        if (module_item == item && !extent.LoadsFrom(slot.offset, length))
          return Ending::kSongMessage;
    }
    if (length < datafile::kHiddenSongOffset) return Ending::kRuntimeError;
    if (!hidden.LoadsFrom(datafile::kHiddenSongOffset, length)) return Ending::kSilentHiddenScreen;
    return Ending::kHiddenSongPlays;
  };

  std::set<Ending> endings_seen;
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name + " (" + std::to_string(cut.length) + " bytes)");
    Rig rig;
    const auto file = rig.t.dir.path() / "SONGS.H&B";
    std::filesystem::copy_file(disk_, file);
    std::filesystem::resize_file(file, cut.length);
    const machine::VectorEntry bios_timer = rig.t.pc->Vector(8);
    bool hidden_song_playing = false;
    rig.Run(keys, [&](size_t next) {
      if (next < keys.size() && keys[next].ascii == kEsc.ascii)
        hidden_song_playing = rig.program.player().Playing != 0;
    });
    EXPECT_FALSE(rig.ended_waiting);
    EXPECT_EQ(rig.t.pc->Vector(8), bios_timer);
    const std::string screen = rig.Screen();
    endings_seen.insert(expected_ending(cut.length));
    switch (expected_ending(cut.length)) {
      case Ending::kSongMessage:
        EXPECT_EQ(rig.exit_code, 1);
        EXPECT_EQ(rig.t.pc->VideoMode(), 3);
        EXPECT_NE(screen.find("Error accesing file!..."), std::string::npos);
        break;
      case Ending::kRuntimeError:
        EXPECT_EQ(rig.exit_code, platform::kDiskReadError);
        EXPECT_NE(screen.find("Runtime error 100"), std::string::npos);
        break;
      case Ending::kSilentHiddenScreen:
      case Ending::kHiddenSongPlays:
        EXPECT_EQ(rig.exit_code, 0);
        EXPECT_EQ(rig.t.pc->VideoMode(), 3);
        EXPECT_EQ(screen.find("Error accesing file!..."), std::string::npos);
        EXPECT_EQ(hidden_song_playing, expected_ending(cut.length) == Ending::kHiddenSongPlays);
        break;
    }
  }
  EXPECT_EQ(endings_seen.size(), 4u) << "the table reaches every ending";
}

}  // namespace
