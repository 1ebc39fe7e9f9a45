#pragma once
// Plays a key script into the machine on its clock: keys go into the BIOS buffer at their time,
// shots are handed to `take_shot` at theirs, and the run is ended at the end time. Without an end
// time the run ends when the program waits for a key and the script has none left.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/headless/key_script.h"
#include "machine/machine.h"
#include "wiring/hook.h"

namespace host {

class ScriptPlayer {
 public:
  // Keeps the picture under the shot's file name; false with `error` set when it cannot.
  using ShotTaker = std::function<bool(const std::string& file, const machine::DisplayFrame& frame,
                                       std::string* error)>;

  ScriptPlayer(machine::Machine& pc, KeyScript script, ShotTaker take_shot, uint64_t end_clocks);
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  // The first shot that could not be written, if any.
  const std::string& shot_error() const { return shot_error_; }

 private:
  static void OnDue(void* context, uint64_t due_clocks);
  void RunDue(uint64_t due_clocks);
  void ScheduleNext();
  void TakeShot(const std::string& file);
  bool ScriptDone() const { return next_ >= script_.steps.size(); }

  machine::Machine& pc_;
  KeyScript script_;
  size_t next_ = 0;
  ShotTaker take_shot_;
  uint64_t end_clocks_ = machine::kNever;
  std::string shot_error_;
  machine::DisplayFrame frame_;
  wiring::Subscription waiting_for_key_;
};

}  // namespace host
