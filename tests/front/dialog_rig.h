#pragma once
// The disk run from its start to the title sequence with keys typed in advance: once they are
// used up and the program waits for another, the run is ended as the host ends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/program.h"
#include "support/test_support.h"

namespace dialog_rig {

inline const machine::Key kEnter{13, 0x1C};
inline const machine::Key kUp{0, 0x48};
inline const machine::Key kDown{0, 0x50};
inline const machine::Key kLeft{0, 0x4B};
inline const machine::Key kRight{0, 0x4D};
inline const machine::Key kEsc{27, 0x01};
inline machine::Key Letter(char c) {
  return {static_cast<uint8_t>(c), 0};
}

// `count` presses of Down, then Enter.
inline std::vector<machine::Key> Pick(int count) {
  std::vector<machine::Key> keys(static_cast<size_t>(count), kDown);
  keys.push_back(kEnter);
  return keys;
}

inline std::vector<machine::Key> Join(std::initializer_list<std::vector<machine::Key>> parts) {
  std::vector<machine::Key> keys;
  for (const auto& part : parts)
    keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// Configure: device item, rate item, then the answer to the save prompt.
inline std::vector<machine::Key> Configure(int device, int rate, char answer) {
  return Join({Pick(1), Pick(device), Pick(rate), {Letter(answer)}});
}

struct DiskRun {
  DiskRun() {
    t.dir.Write("SONGS.H&B", {0});
    end_at_wait = t.pc->waiting_for_key.Subscribe([this] { t.pc->RequestEnd(); });
  }

  // Runs the start order with these keys; true when the run reached a wait with none left.
  void Run(const std::vector<machine::Key>& keys) {
    for (const machine::Key& key : keys)
      t.pc->PushKey(key);
    exit_code = platform::RunProgram(*t.platform, [this] {
      try {
        program.Main();
      } catch (const machine::RunEnded&) {
        ended_waiting = true;
      }
    });
  }

  // The one-byte data file holds no song, so a start ends at the first song's load with its
  // message: the dialog handed over to the screens.
  bool StartedTheScreens() {
    if (exit_code != 1 || ended_waiting) return false;
    for (int row = 0; row < 25; ++row)
      if (TextAt(0, row, 80).find("Error accesing file!...") != std::string::npos) return true;
    return false;
  }

  machine::TextConsole& console() { return t.pc->console(); }
  std::string TextAt(int column, int row, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
      text += static_cast<char>(console().CharacterAt(column + i, row));
    return text;
  }

  testing_support::TestPc t;
  front::Program program{*t.platform};
  wiring::Subscription end_at_wait;
  int exit_code = -1;
  bool ended_waiting = false;
};

}  // namespace dialog_rig
