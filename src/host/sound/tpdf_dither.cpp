#include "host/sound/tpdf_dither.h"

namespace host {

namespace {

// splitmix32-style scrambling of a counter: spreads the fixed lane seeds over the whole state
// space, so that no two lanes start near each other on the generator's cycle.
uint32_t ScrambledSeed(uint32_t counter) {
  uint32_t z = counter * 0x9E3779B9u + 0x7F4A7C15u;
  z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
  z = (z ^ (z >> 13)) * 0xC2B2AE35u;
  z ^= z >> 16;
  // xorshift128 needs a state that is not all zero: one nonzero word is enough.
  return z != 0 ? z : 1u;
}

}  // namespace

TpdfDither::TpdfDither() {
  for (size_t lane = 0; lane < kLanes; ++lane) {
    const uint32_t base = static_cast<uint32_t>(lane) * 4;
    x_[lane] = ScrambledSeed(base);
    y_[lane] = ScrambledSeed(base + 1);
    z_[lane] = ScrambledSeed(base + 2);
    w_[lane] = ScrambledSeed(base + 3);
  }
}

void TpdfDither::DrawGroup(float* group) {
  std::array<int32_t, kLanes> sum{};
  for (size_t lane = 0; lane < kLanes; ++lane) {
    // Marsaglia's xorshift128 (period 2^128 - 1). Each output word is uniform over all 32-bit
    // values, so its two halves are two independent uniform draws of 0..65535.
    const uint32_t t = x_[lane] ^ (x_[lane] << 11);
    x_[lane] = y_[lane];
    y_[lane] = z_[lane];
    z_[lane] = w_[lane];
    w_[lane] = w_[lane] ^ (w_[lane] >> 19) ^ t ^ (t >> 8);
    sum[lane] = static_cast<int32_t>(w_[lane] & 0xFFFFu) + static_cast<int32_t>(w_[lane] >> 16);
  }
  // Centred: -65535..65535 in steps of 1/65536, exact in a float.
  for (size_t lane = 0; lane < kLanes; ++lane)
    group[lane] = static_cast<float>(sum[lane] - 65535) * (1.0f / 65536.0f);
}

}  // namespace host
