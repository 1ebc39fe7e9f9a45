#pragma once
// The title sequence. Until the screen resources and the song start are built, it puts up a
// black graphics screen and waits there, reading keys, until the run is ended from outside.
namespace platform {
class Platform;
}

namespace front {

class TitleSequence {
 public:
  explicit TitleSequence(platform::Platform& platform) : platform_(platform) {}

  [[noreturn]] void RunTitleSequence();

 private:
  platform::Platform& platform_;
};

}  // namespace front
