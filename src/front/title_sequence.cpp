#include "front/title_sequence.h"

#include "platform/platform.h"

namespace front {

namespace {
constexpr uint8_t kGraphicsMode = 0x13;
}  // namespace

void TitleSequence::RunTitleSequence() {
  platform_.SetVideoMode(kGraphicsMode);
  // Keys are read and ignored: the run ends from outside (window closed, script done).
  while (true)
    platform_.ReadKey();
}

}  // namespace front
