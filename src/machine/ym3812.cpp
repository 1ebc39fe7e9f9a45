#include "machine/ym3812.h"

#include <algorithm>
#include <cmath>

namespace machine {

namespace {

constexpr uint8_t kKeyChannel = 1;
constexpr uint8_t kKeyRhythm = 2;
constexpr int32_t kSilent = 0x1FF;
// From this attenuation on every waveform's magnitude is 0 (4084 shifted right by 12 or more).
constexpr int32_t kInaudible = 0x180;

// The operators in register order (offsets 00h-05h, 08h-0Dh, 10h-15h of 20h-F5h); channel n's
// modulator is kModulator[n], its carrier three further on.
constexpr int8_t kOperatorAt[32] = {0,  1,  2,  3,  4,  5,  -1, -1, 6,  7,  8,  9,  10, 11, -1, -1,
                                    12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr int kModulator[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};
constexpr int kCarrierOffset = 3;
// The rhythm instruments' operators.
constexpr int kBassDrumModulator = 12;
constexpr int kHiHat = 13;
constexpr int kTomTom = 14;
constexpr int kBassDrumCarrier = 15;
constexpr int kSnareDrum = 16;
constexpr int kTopCymbal = 17;

// The frequency multiple, doubled (MULT 0 is a half).
constexpr uint32_t kMultiple[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Key scaling level by the top four fnum bits, in 0.75 dB steps at block 8.
constexpr int32_t kKeyScaleLevel[16] = {0,  32, 40, 45, 48, 51, 53, 55,
                                        56, 58, 59, 60, 61, 62, 63, 64};
// KSL 0, 1 (3 dB/octave), 2 (1.5), 3 (6): the shift of the full 6 dB/octave scaling.
constexpr uint8_t kKeyScaleShift[4] = {8, 1, 2, 0};
// Envelope steps over eight timer counts, by the rate's low two bits: rates 1-12 step by 0 or 1
// every 2^(12 - rate) samples, rates 13-15 by these, doubled per rate above 13, every sample.
constexpr uint8_t kSlowSteps[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1},
                                      {0, 1, 0, 1, 1, 1, 0, 1},
                                      {0, 1, 1, 1, 0, 1, 1, 1},
                                      {0, 1, 1, 1, 1, 1, 1, 1}};
constexpr uint8_t kFastSteps[4][8] = {{1, 1, 1, 1, 1, 1, 1, 1},
                                      {2, 2, 1, 1, 1, 1, 1, 1},
                                      {2, 2, 1, 1, 2, 2, 1, 1},
                                      {2, 2, 2, 2, 2, 2, 1, 1}};
constexpr int kTremoloSteps = 210;
constexpr uint32_t kNoiseTaps = 0x800302;

// The chip's two ROMs: a quarter sine as -log2 in 1/256 steps, and 2^x for the fraction.
struct Tables {
  uint16_t log_sine[256];
  uint16_t exponent[256];  // 2^((255 - i) / 256) in 1/1024 steps, 0x400-0x7FA
  Tables() {
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 256; ++i) {
      log_sine[i] =
          static_cast<uint16_t>(std::lround(-std::log2(std::sin((i + 0.5) * pi / 512.0)) * 256.0));
      exponent[i] = static_cast<uint16_t>(std::lround(std::exp2((255 - i) / 256.0) * 1024.0));
    }
  }
};
const Tables kTables;

// One operator's output for a 10-bit phase: the log-sine of the waveform plus the attenuation,
// through the exponent table. The negative half is the one's complement of the positive.
inline int32_t Wave(uint8_t waveform, uint32_t phase, int32_t attenuation) {
  phase &= 0x3FF;
  const bool negative = waveform == 0 && (phase & 0x200) != 0;
  if (attenuation >= kInaudible) return negative ? -1 : 0;
  // Half-sine silences the second half, pulse-sine the second quarter of each half.
  if ((waveform == 1 && (phase & 0x200) != 0) || (waveform == 3 && (phase & 0x100) != 0)) return 0;
  const uint32_t quarter = (phase & 0x100) != 0 ? (phase & 0xFF) ^ 0xFF : phase & 0xFF;
  const uint32_t level = kTables.log_sine[quarter] + (static_cast<uint32_t>(attenuation) << 3);
  const int32_t magnitude = (kTables.exponent[level & 0xFF] << 1) >> (level >> 8);
  return negative ? ~magnitude : magnitude;
}

}  // namespace

Ym3812::Ym3812() {
  for (int ch = 0; ch < 9; ++ch) {
    operators_[kModulator[ch]].channel = static_cast<uint8_t>(ch);
    operators_[kModulator[ch] + kCarrierOffset].channel = static_cast<uint8_t>(ch);
  }
}

void Ym3812::Write(uint8_t index, uint8_t value) {
  if (index == 0x08) {
    note_select_ = (value & 0x40) != 0;
    return;
  }
  const uint8_t group = index & 0xE0;
  if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
    const int op = kOperatorAt[index & 0x1F];
    if (op < 0) return;
    if (group == 0x40 && IsLevelOfCarrierLeftBehind(op)) {
      // Its level reaches nothing until the channel is heard, and then from the register.
      WriteOperator(group, operators_[op], value);
      return;
    }
    CatchUp(operators_[op].channel);
    WriteOperator(group, operators_[op], value);
    LookAgainAt(operators_[op].channel);
    return;
  }
  if (index == 0xBD) {
    // The depths and rhythm mode change how every channel steps.
    CatchUpAll();
    channels_to_look_at_ = kEveryChannel;
    tremolo_shift_ = (value & 0x80) != 0 ? 2 : 4;
    vibrato_shift_ = (value & 0x40) != 0 ? 0 : 1;
    WriteRhythm(value);
    return;
  }
  const int ch = index & 0x0F;
  if (ch >= 9) return;
  CatchUp(ch);
  switch (index & 0xF0) {
    case 0xA0:
      WriteFnumLow(ch, value);
      break;
    case 0xB0:
      WriteBlockAndKey(ch, value);
      break;
    case 0xC0:
      channels_[ch].feedback = (value >> 1) & 0x07;
      channels_[ch].additive = (value & 0x01) != 0;
      break;
    default:
      break;
  }
  LookAgainAt(ch);
}

void Ym3812::WriteOperator(uint8_t group, Operator& op, uint8_t value) {
  switch (group) {
    case 0x20:
      op.tremolo = (value & 0x80) != 0;
      op.vibrato = (value & 0x40) != 0;
      op.sustained = (value & 0x20) != 0;
      op.key_scale_rate = (value & 0x10) != 0;
      op.multiple = value & 0x0F;
      UpdateRate(op);
      UpdateIncrement(op);
      break;
    case 0x40:
      op.key_scale_level = value >> 6;
      op.total_level = value & 0x3F;
      break;
    case 0x60:
      op.attack_rate = value >> 4;
      op.decay_rate = value & 0x0F;
      UpdateRate(op);
      break;
    case 0x80:
      op.sustain_level = value >> 4;
      if (op.sustain_level == 0x0F) op.sustain_level = 0x1F;
      op.release_rate = value & 0x0F;
      UpdateRate(op);
      break;
    default:  // E0h
      op.waveform = value & 0x03;
      break;
  }
}

void Ym3812::WriteFnumLow(int ch, uint8_t value) {
  channels_[ch].fnum = static_cast<uint16_t>((channels_[ch].fnum & 0x300) | value);
  UpdatePitch(ch);
}

void Ym3812::WriteBlockAndKey(int ch, uint8_t value) {
  Channel& channel = channels_[ch];
  channel.fnum = static_cast<uint16_t>((channel.fnum & 0xFF) | ((value & 0x03) << 8));
  channel.block = (value >> 2) & 0x07;
  UpdatePitch(ch);
  Operator& modulator = operators_[kModulator[ch]];
  Operator& carrier = operators_[kModulator[ch] + kCarrierOffset];
  if ((value & 0x20) != 0) {
    KeyOn(modulator, kKeyChannel);
    KeyOn(carrier, kKeyChannel);
  } else {
    KeyOff(modulator, kKeyChannel);
    KeyOff(carrier, kKeyChannel);
  }
}

void Ym3812::UpdatePitch(int ch) {
  Channel& channel = channels_[ch];
  // NTS picks which fnum bit splits the octave for the rate scaling.
  const int split_bit = note_select_ ? 8 : 9;
  channel.key_scale =
      static_cast<uint8_t>((channel.block << 1) | ((channel.fnum >> split_bit) & 1));
  const int32_t level = (kKeyScaleLevel[channel.fnum >> 6] << 2) - ((8 - channel.block) << 5);
  channel.level_scaling = static_cast<uint8_t>(std::max(level, 0));
  for (Operator* op : {&operators_[kModulator[ch]], &operators_[kModulator[ch] + kCarrierOffset]}) {
    UpdateRate(*op);
    UpdateIncrement(*op);
  }
}

void Ym3812::UpdateIncrement(Operator& op) const {
  const Channel& channel = channels_[op.channel];
  op.increment = (((uint32_t{channel.fnum} << channel.block) >> 1) * kMultiple[op.multiple]) >> 1;
}

void Ym3812::WriteRhythm(uint8_t value) {
  rhythm_ = (value & 0x20) != 0;
  if (!rhythm_) {
    for (int op : {kBassDrumModulator, kHiHat, kTomTom, kBassDrumCarrier, kSnareDrum, kTopCymbal})
      KeyOff(operators_[op], kKeyRhythm);
    return;
  }
  const auto key = [&](int op, uint8_t bit) {
    if ((value & bit) != 0) {
      KeyOn(operators_[op], kKeyRhythm);
    } else {
      KeyOff(operators_[op], kKeyRhythm);
    }
  };
  key(kHiHat, 0x01);
  key(kTopCymbal, 0x02);
  key(kTomTom, 0x04);
  key(kSnareDrum, 0x08);
  key(kBassDrumModulator, 0x10);
  key(kBassDrumCarrier, 0x10);
}

void Ym3812::UpdateRate(Operator& op) const {
  uint8_t rate = 0;
  switch (op.stage) {
    case Stage::kOff:
    case Stage::kAttack:
      rate = op.attack_rate;
      break;
    case Stage::kDecay:
      rate = op.decay_rate;
      break;
    case Stage::kSustain:
    case Stage::kRelease:
      rate = op.release_rate;
      break;
  }
  if (rate == 0) {
    op.rate = 0;
    return;
  }
  const uint8_t key_scale = channels_[op.channel].key_scale;
  const int scaled = rate * 4 + (op.key_scale_rate ? key_scale : key_scale >> 2);
  op.rate = static_cast<uint8_t>(std::min(scaled, 60));
}

void Ym3812::KeyOn(Operator& op, uint8_t why) {
  if (op.key == 0) {
    op.stage = Stage::kAttack;
    UpdateRate(op);
    // At rate 15 the attack is immediate.
    if ((op.rate >> 2) == 15) {
      op.stage = Stage::kDecay;
      UpdateRate(op);
      op.envelope = 0;
    }
    op.phase = 0;
  }
  op.key |= why;
}

void Ym3812::KeyOff(Operator& op, uint8_t why) {
  if (op.key == 0) return;
  op.key &= static_cast<uint8_t>(~why);
  if (op.key == 0) {
    op.stage = Stage::kRelease;
    UpdateRate(op);
  }
}

int32_t Ym3812::Attenuation(const Operator& op) const {
  const Channel& channel = channels_[op.channel];
  const int32_t attenuation = op.envelope + (op.total_level << 2) +
                              (channel.level_scaling >> kKeyScaleShift[op.key_scale_level]) +
                              (op.tremolo ? tremolo_ : 0);
  return std::min(attenuation, kSilent);
}

void Ym3812::StepEnvelope(Operator& op) {
  op.attenuation = Attenuation(op);

  const int high = op.rate >> 2;
  const int low = op.rate & 3;
  int32_t step = 0;
  if (high >= 13) {
    step = kFastSteps[low][timer_ & 7] << (high - 13);
  } else if (high > 0) {
    const int shift = 12 - high;
    if ((timer_ & ((1u << shift) - 1)) == 0) step = kSlowSteps[low][(timer_ >> shift) & 7];
  }
  switch (op.stage) {
    case Stage::kAttack:
      if (op.envelope == 0) {
        op.stage = Stage::kDecay;
        UpdateRate(op);
      } else {
        op.envelope = std::max(op.envelope + ((~op.envelope * step) >> 3), 0);
      }
      return;
    case Stage::kDecay:
      if (op.envelope >= op.sustain_level << 4) {
        op.stage = Stage::kSustain;
        LookAgainAt(op.channel);
        UpdateRate(op);
      } else {
        op.envelope += step;
      }
      return;
    case Stage::kSustain:
      if (op.sustained) return;
      [[fallthrough]];  // without EG-TYP the sustain releases at the release rate
    case Stage::kRelease:
      if (op.envelope >= kSilent) {
        op.stage = Stage::kOff;
        LookAgainAt(op.channel);
        op.envelope = kSilent;
        UpdateRate(op);
      } else {
        op.envelope += step;
      }
      return;
    case Stage::kOff:
      return;
  }
}

uint32_t Ym3812::VibratoIncrement(const Operator& op, uint8_t vibrato_position) const {
  const Channel& channel = channels_[op.channel];
  // Eight positions: 0, +1/2, +1, +1/2, 0, -1/2, -1, -1/2 of the top three fnum bits.
  int32_t range = (channel.fnum >> 7) & 7;
  if ((vibrato_position & 3) == 0) {
    range = 0;
  } else if ((vibrato_position & 1) != 0) {
    range >>= 1;
  }
  range >>= vibrato_shift_;
  if ((vibrato_position & 4) != 0) range = -range;
  const auto fnum = static_cast<uint32_t>(channel.fnum + range);
  return (((fnum << channel.block) >> 1) * kMultiple[op.multiple]) >> 1;
}

inline void Ym3812::StepOperator(Operator& op) {
  op.phase += op.vibrato ? VibratoIncrement(op, vibrato_position_) : op.increment;
  if (op.stage == Stage::kOff) {
    op.attenuation = kSilent;  // the envelope is at 1FFh and stays there
    return;
  }
  StepEnvelope(op);
}

inline void Ym3812::StepModulator(Operator& op) {
  const uint8_t feedback = channels_[op.channel].feedback;
  op.feedback = feedback != 0 ? (op.previous_out + op.out) >> (9 - feedback) : 0;
  op.previous_out = op.out;
  StepOperator(op);
}

int32_t Ym3812::Mix() const {
  int32_t mix = 0;
  const int melodic = rhythm_ ? 6 : 9;
  for (int ch = 0; ch < melodic; ++ch) {
    const int32_t carrier = operators_[kModulator[ch] + kCarrierOffset].out;
    mix += channels_[ch].additive ? operators_[kModulator[ch]].out + carrier : carrier;
  }
  if (rhythm_) {
    // Each rhythm instrument is heard twice as loud as a melodic channel's operator.
    mix += 2 * (operators_[kBassDrumCarrier].out + operators_[kHiHat].out +
                operators_[kSnareDrum].out + operators_[kTomTom].out + operators_[kTopCymbal].out);
  }
  return mix;
}

uint32_t Ym3812::CymbalBit() const {
  const uint32_t hat = (operators_[kHiHat].phase >> 9) & 0x3FF;
  const uint32_t cymbal = (operators_[kTopCymbal].phase >> 9) & 0x3FF;
  const uint32_t bits =
      (hat & 0x08) | (((hat >> 5) ^ hat) & 0x04) | (((cymbal >> 2) ^ cymbal) & 0x08);
  return bits != 0 ? 1 : 0;
}

template <Ym3812::Making kMaking>
int32_t Ym3812::Sample() {
  const auto generate = [](Operator& op, uint32_t phase) {
    op.out = Wave(op.waveform, phase, op.attenuation);
  };
  // The modulators' outputs are made every sample: their feedback and the carriers read them.
  // The first six carriers' outputs are read only by this sample's mix, the last three's by the
  // next sample's.
  constexpr bool sum = kMaking == Making::kSum;
  constexpr bool late_carriers = kMaking != Making::kState;
  const auto generate_carrier = [&](Operator& op, uint32_t phase) {
    if constexpr (sum) generate(op, phase);
  };
  const auto generate_late_carrier = [&](Operator& op, uint32_t phase) {
    if constexpr (late_carriers) generate(op, phase);
  };
  const auto phase_of = [](const Operator& op) { return op.phase >> 9; };
  const auto modulation = [&](int ch) -> uint32_t {
    return channels_[ch].additive ? 0u : static_cast<uint32_t>(operators_[kModulator[ch]].out);
  };

  // A heard sample comes after every channel was caught up: none is left behind then.
  const auto is_left_behind = [this](int ch) {
    return kMaking != Making::kSum && IsLeftBehind(ch);
  };
  for (int ch = 0; ch < 6; ++ch) {
    if (is_left_behind(ch)) continue;
    Operator& modulator = operators_[kModulator[ch]];
    Operator& carrier = operators_[kModulator[ch] + kCarrierOffset];
    StepModulator(modulator);
    generate(modulator, phase_of(modulator) + static_cast<uint32_t>(modulator.feedback));
    StepOperator(carrier);
    generate_carrier(carrier, phase_of(carrier) + modulation(ch));
  }
  // Channels 6-8 are left behind only outside rhythm mode.
  const auto left_behind = [&](int op, int first) { return is_left_behind(op - first + 6); };
  for (int op = kBassDrumModulator; op <= kTomTom; ++op) {
    if (!left_behind(op, kBassDrumModulator)) StepModulator(operators_[op]);
  }
  const uint32_t noise_bit = noise_ & 1;
  if (rhythm_) {
    Operator& bass = operators_[kBassDrumModulator];
    generate(bass, phase_of(bass) + static_cast<uint32_t>(bass.feedback));
    const uint32_t bit = CymbalBit();
    generate(operators_[kHiHat], (bit << 9) | (0x34u << ((bit ^ noise_bit) << 1)));
    generate(operators_[kTomTom], phase_of(operators_[kTomTom]));
  } else {
    for (int op = kBassDrumModulator; op <= kTomTom; ++op) {
      if (left_behind(op, kBassDrumModulator)) continue;
      generate(operators_[op],
               phase_of(operators_[op]) + static_cast<uint32_t>(operators_[op].feedback));
    }
  }

  // The output is taken before the last three carriers: they are heard one sample late.
  const int32_t mix = sum ? Mix() : 0;

  for (int op = kBassDrumCarrier; op <= kTopCymbal; ++op) {
    if (!left_behind(op, kBassDrumCarrier)) StepOperator(operators_[op]);
  }
  if (rhythm_) {
    Operator& bass = operators_[kBassDrumCarrier];
    generate_late_carrier(bass, phase_of(bass) + modulation(6));
    const uint32_t hat = phase_of(operators_[kHiHat]) & 0x3FF;
    generate_late_carrier(operators_[kSnareDrum], (0x100u << ((hat >> 8) & 1)) ^ (noise_bit << 8));
    generate_late_carrier(operators_[kTopCymbal], 0x100u | (CymbalBit() << 9));
  } else {
    for (int ch = 6; ch < 9; ++ch) {
      if (is_left_behind(ch)) continue;
      Operator& carrier = operators_[kModulator[ch] + kCarrierOffset];
      generate_late_carrier(carrier, phase_of(carrier) + modulation(ch));
    }
  }
  StepOscillators();
  return mix;
}

int16_t Ym3812::Generate() {
  CatchUpAll();
  return static_cast<int16_t>(std::clamp(Sample<Making::kSum>(), -32768, 32767));
}

void Ym3812::Skip(uint32_t samples) {
  if (samples == 0) return;
  LeaveSteadyChannelsBehind();
  if (all_left_behind()) {
    StepOscillators(samples);
    return;
  }
  for (uint32_t i = 1; i < samples; ++i)
    Sample<Making::kState>();
  Sample<Making::kLateCarriers>();
}

void Ym3812::StepOscillators() {
  if ((noise_ & 1) != 0) noise_ ^= kNoiseTaps;
  noise_ >>= 1;
  if ((timer_ & 0x3F) == 0x3F) tremolo_position_ = (tremolo_position_ + 1) % kTremoloSteps;
  const int from_edge =
      tremolo_position_ < kTremoloSteps / 2 ? tremolo_position_ : kTremoloSteps - tremolo_position_;
  tremolo_ = static_cast<uint8_t>(from_edge >> tremolo_shift_);
  if ((timer_ & 0x3FF) == 0x3FF) vibrato_position_ = (vibrato_position_ + 1) & 7;
  ++timer_;
  ++samples_;
}

void Ym3812::StepOscillators(uint32_t samples) {
  for (uint32_t i = 0; i < samples; ++i) {
    if ((noise_ & 1) != 0) noise_ ^= kNoiseTaps;
    noise_ >>= 1;
  }
  // The steps each oscillator takes: one each time the timer passes 3Fh (tremolo) or 3FFh.
  const uint32_t tremolo_steps = ((timer_ & 0x3Fu) + samples) >> 6;
  const uint32_t vibrato_steps = ((timer_ & 0x3FFu) + samples) >> 10;
  tremolo_position_ = static_cast<uint8_t>((tremolo_position_ + tremolo_steps) % kTremoloSteps);
  const int from_edge =
      tremolo_position_ < kTremoloSteps / 2 ? tremolo_position_ : kTremoloSteps - tremolo_position_;
  tremolo_ = static_cast<uint8_t>(from_edge >> tremolo_shift_);
  vibrato_position_ = static_cast<uint8_t>((vibrato_position_ + vibrato_steps) & 7);
  timer_ = static_cast<uint16_t>(timer_ + samples);
  samples_ += samples;
}

bool Ym3812::IsSteady(const Operator& op) const {
  switch (op.stage) {
    case Stage::kOff:
      return true;
    case Stage::kSustain:
      return op.sustained && !op.tremolo;
    case Stage::kAttack:
      return op.rate == 0 && op.envelope != 0 && !op.tremolo;
    default:
      return false;
  }
}

int32_t Ym3812::SteadyAttenuation(const Operator& op) const {
  return op.stage == Stage::kOff ? kSilent : Attenuation(op);
}

void Ym3812::LeaveSteadyChannelsBehind() {
  if (channels_to_look_at_ == 0) return;
  for (int ch = 0; ch < 9; ++ch) {
    LeftBehind& left = left_behind_[ch];
    if ((channels_to_look_at_ & (1u << ch)) == 0 || left.behind || (rhythm_ && ch >= 6)) continue;
    if (!IsSteady(operators_[kModulator[ch]]) ||
        !IsSteady(operators_[kModulator[ch] + kCarrierOffset]))
      continue;
    left = {true, samples_, timer_, vibrato_position_};
    ++left_behind_count_;
  }
  channels_to_look_at_ = 0;
}

bool Ym3812::IsLevelOfCarrierLeftBehind(int op) const {
  const int ch = operators_[op].channel;
  // A channel 6-8 carrier's output outlives its sample; a modulator's feeds back.
  return ch < 6 && op == kModulator[ch] + kCarrierOffset && IsLeftBehind(ch);
}

void Ym3812::CatchUpAll() {
  if (left_behind_count_ == 0) return;
  for (int ch = 0; ch < 9; ++ch)
    CatchUp(ch);
}

void Ym3812::CatchUp(int ch) {
  LeftBehind& left = left_behind_[ch];
  if (!left.behind) return;
  left.behind = false;
  --left_behind_count_;
  LookAgainAt(ch);
  const uint64_t samples = samples_ - left.since;
  if (samples == 0) return;
  Operator& modulator = operators_[kModulator[ch]];
  Operator& carrier = operators_[kModulator[ch] + kCarrierOffset];
  modulator.attenuation = SteadyAttenuation(modulator);
  carrier.attenuation = SteadyAttenuation(carrier);
  // With feedback, a modulator's next phase depends on its last two outputs (an off sine's are
  // -1 or 0), and vibrato changes the step every 1024 samples: those are stepped one by one.
  const bool feedback_matters = channels_[ch].feedback != 0 &&
                                (modulator.waveform == 0 || modulator.attenuation < kInaudible);
  if (samples < 4 || modulator.vibrato || carrier.vibrato || feedback_matters) {
    StepSteadyChannel(ch, static_cast<uint32_t>(samples), left);
    return;
  }
  // The phases wrap at 2^32 as the sample-by-sample sum does.
  const auto count = static_cast<uint32_t>(samples);
  carrier.phase += count * carrier.increment;
  modulator.phase += count * modulator.increment;
  modulator.feedback = 0;
  modulator.previous_out =
      Wave(modulator.waveform, (modulator.phase - modulator.increment) >> 9, modulator.attenuation);
  modulator.out = Wave(modulator.waveform, modulator.phase >> 9, modulator.attenuation);
  if (ch >= 6) GenerateLateCarrier(ch);
}

void Ym3812::StepSteadyChannel(int ch, uint32_t samples, LeftBehind from) {
  Operator& modulator = operators_[kModulator[ch]];
  Operator& carrier = operators_[kModulator[ch] + kCarrierOffset];
  const uint8_t feedback = channels_[ch].feedback;
  uint16_t timer = from.timer;
  uint8_t vibrato_position = from.vibrato_position;
  const auto step_phase = [&](Operator& op) {
    op.phase += op.vibrato ? VibratoIncrement(op, vibrato_position) : op.increment;
  };
  for (uint32_t i = 0; i < samples; ++i) {
    modulator.feedback =
        feedback != 0 ? (modulator.previous_out + modulator.out) >> (9 - feedback) : 0;
    modulator.previous_out = modulator.out;
    step_phase(modulator);
    modulator.out =
        Wave(modulator.waveform, (modulator.phase >> 9) + static_cast<uint32_t>(modulator.feedback),
             modulator.attenuation);
    step_phase(carrier);
    if ((timer & 0x3FF) == 0x3FF) vibrato_position = (vibrato_position + 1) & 7;
    ++timer;
  }
  if (ch >= 6) GenerateLateCarrier(ch);
}

void Ym3812::GenerateLateCarrier(int ch) {
  const Operator& modulator = operators_[kModulator[ch]];
  Operator& carrier = operators_[kModulator[ch] + kCarrierOffset];
  const uint32_t modulation = channels_[ch].additive ? 0u : static_cast<uint32_t>(modulator.out);
  carrier.out = Wave(carrier.waveform, (carrier.phase >> 9) + modulation, carrier.attenuation);
}

}  // namespace machine
