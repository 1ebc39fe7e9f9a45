#include "host/headless/script_player.h"

namespace host {

ScriptPlayer::ScriptPlayer(machine::Machine& pc, KeyScript script, ShotTaker take_shot,
                           uint64_t end_clocks)
    : pc_(pc),
      script_(std::move(script)),
      take_shot_(std::move(take_shot)),
      end_clocks_(end_clocks) {
  pc_.events().Bind(machine::EventSlot::kKeyboardScript, &ScriptPlayer::OnDue, this);
  ScheduleNext();
  waiting_for_key_ = pc_.waiting_for_key.Subscribe([this] {
    if (ScriptDone() && end_clocks_ == machine::kNever) pc_.RequestEnd();
  });
}

void ScriptPlayer::OnDue(void* context, uint64_t due_clocks) {
  static_cast<ScriptPlayer*>(context)->RunDue(due_clocks);
}

void ScriptPlayer::RunDue(uint64_t due_clocks) {
  while (!ScriptDone() && script_.steps[next_].at_clocks <= due_clocks) {
    const ScriptStep& step = script_.steps[next_++];
    for (const machine::Key& key : script_.KeysOf(step))
      pc_.PushKey(key);
    if (const std::string* shot = script_.ShotOf(step)) TakeShot(*shot);
  }
  if (due_clocks >= end_clocks_) {
    pc_.RequestEnd();
    end_clocks_ = machine::kNever;
  }
  ScheduleNext();
}

void ScriptPlayer::ScheduleNext() {
  uint64_t next = end_clocks_;
  if (!ScriptDone()) next = std::min(next, script_.steps[next_].at_clocks);
  pc_.events().Schedule(machine::EventSlot::kKeyboardScript, next);
}

void ScriptPlayer::TakeShot(const std::string& file) {
  pc_.CaptureDisplay(frame_);
  std::string error;
  if (!take_shot_(file, frame_, &error) && shot_error_.empty()) shot_error_ = error;
}

}  // namespace host
