#include "machine/parallel_dac.h"

namespace machine {

namespace {
// The converter's whole range, 00h to FFh, spans 1.8 of full scale: a full-scale wave centred on
// 80h peaks at 0.9.
constexpr double kDacGain = 0.9 / 128.0;
}  // namespace

ParallelDac::ParallelDac(AudioCapture& capture, const std::string& name, AudioSide side)
    : capture_(capture) {
  source_ = capture_.AddSource({name, kDacGain, false, &analog_presets::kParallelDac, side},
                               [this](uint64_t to_clocks) {
                                 HandOver();
                                 capture_.Hold(source_, to_clocks, int32_t{latch_} - 0x80);
                               });
}

}  // namespace machine
