#pragma once
// The YM3812's sound generator: nine two-operator channels (the last three also as the five
// rhythm instruments), an envelope, phase and waveform per operator, the tremolo and vibrato
// oscillators and the rhythm noise. One call makes one chip sample (49,716 Hz) of the mixed
// output. Registers are written as the chip decodes 00h-FFh; the timers, the status and the
// waveform-select enable of register 01h belong to Opl2, which owns this generator.
#include <array>
#include <cstdint>

namespace machine {

class Ym3812 {
 public:
  Ym3812();

  // Waveform registers take their two low bits as given; the caller applies the enable bit.
  void Write(uint8_t index, uint8_t value);
  // The next sample of the nine channels' sum, clipped to 16 bits.
  int16_t Generate();
  // Steps over `samples` samples nobody hears (a replay's), leaving the chip exactly as as many
  // Generate calls would, in a fraction of their time: a channel whose operators both stay as
  // they are (off, or held at a level) is left behind and caught up, in one go, when it is
  // written or heard.
  void Skip(uint32_t samples);

 private:
  enum class Stage : uint8_t { kOff, kAttack, kDecay, kSustain, kRelease };

  struct Operator {
    uint8_t channel = 0;
    // 20h-F5h
    bool tremolo = false;
    bool vibrato = false;
    bool sustained = false;
    bool key_scale_rate = false;
    uint8_t multiple = 0;
    uint8_t key_scale_level = 0;
    uint8_t total_level = 0;
    uint8_t attack_rate = 0;
    uint8_t decay_rate = 0;
    uint8_t sustain_level = 0;  // in envelope steps of 16; register value 15 is the bottom, 1Fh
    uint8_t release_rate = 0;
    uint8_t waveform = 0;

    uint8_t key = 0;  // kKeyChannel and kKeyRhythm bits
    Stage stage = Stage::kOff;
    uint8_t rate = 0;             // the stage's effective rate, 0-60
    int32_t envelope = 0x1FF;     // attenuation, 0 loudest; a release may pass 1FFh by one step
    int32_t attenuation = 0x1FF;  // envelope, total level, key scaling and tremolo, this sample
    uint32_t phase = 0;           // the low 19 bits count; the bits above wrap freely
    uint32_t increment = 0;       // the phase step without vibrato
    int32_t out = 0;
    int32_t previous_out = 0;
    int32_t feedback = 0;  // a modulator's input from its last two outputs
  };
  struct Channel {
    uint16_t fnum = 0;
    uint8_t block = 0;
    uint8_t feedback = 0;
    bool additive = false;
    uint8_t key_scale = 0;      // block and one fnum bit: the rate scaling before KSR's shift
    uint8_t level_scaling = 0;  // the key scaling level before KSL's shift
  };

  void WriteOperator(uint8_t group, Operator& op, uint8_t value);
  void WriteFnumLow(int ch, uint8_t value);
  void WriteBlockAndKey(int ch, uint8_t value);
  void WriteRhythm(uint8_t value);
  void UpdatePitch(int ch);
  void UpdateRate(Operator& op) const;
  void UpdateIncrement(Operator& op) const;
  void KeyOn(Operator& op, uint8_t why);
  void KeyOff(Operator& op, uint8_t why);

  // Where a channel left behind by Skip stopped: the sample count and oscillators then.
  struct LeftBehind {
    bool behind = false;
    uint64_t since = 0;
    uint16_t timer = 0;
    uint8_t vibrato_position = 0;
  };

  void StepEnvelope(Operator& op);
  uint32_t VibratoIncrement(const Operator& op, uint8_t vibrato_position) const;
  void StepOperator(Operator& op);
  void StepModulator(Operator& op);
  // What one sample makes besides the chip's state: the sum of the channels (and every output),
  // the outputs the next sample's sum reads, or only the state.
  enum class Making : uint8_t { kSum, kLateCarriers, kState };
  // One sample: the sum of the channels, or 0 when it is not made.
  template <Making kMaking>
  int32_t Sample();
  int32_t Mix() const;
  uint32_t CymbalBit() const;
  void StepOscillators();
  // The same over `samples` samples at once, for a chip with every channel left behind.
  void StepOscillators(uint32_t samples);
  bool all_left_behind() const { return !rhythm_ && left_behind_count_ == 9; }

  // The attenuation from the envelope, levels and tremolo.
  int32_t Attenuation(const Operator& op) const;
  // Whether the envelope and attenuation stay as they are until a register is written: off,
  // held at the sustain level, or attacking at rate 0; tremolo would move the attenuation.
  bool IsSteady(const Operator& op) const;
  int32_t SteadyAttenuation(const Operator& op) const;
  void LookAgainAt(int ch) { channels_to_look_at_ |= static_cast<uint16_t>(1u << ch); }
  void LeaveSteadyChannelsBehind();
  void CatchUp(int ch);
  void CatchUpAll();
  // Steps a channel of two steady operators over `samples` samples from `from`, as Sample would.
  void StepSteadyChannel(int ch, uint32_t samples, LeftBehind from);
  // The output of a channel 6-8 carrier is made at the end of a sample for the next one's mix.
  void GenerateLateCarrier(int ch);
  bool IsLeftBehind(int ch) const { return left_behind_[ch].behind; }
  // A write of a level that may wait: a channel 0-5 carrier's, its channel left behind.
  bool IsLevelOfCarrierLeftBehind(int op) const;

  std::array<Operator, 18> operators_;
  std::array<Channel, 9> channels_;
  bool note_select_ = false;
  bool rhythm_ = false;
  uint8_t vibrato_shift_ = 1;
  uint8_t tremolo_shift_ = 4;
  uint8_t tremolo_position_ = 0;
  uint8_t tremolo_ = 0;
  uint8_t vibrato_position_ = 0;
  uint16_t timer_ = 0;
  uint32_t noise_ = 0x306600;
  uint64_t samples_ = 0;
  std::array<LeftBehind, 9> left_behind_;
  int left_behind_count_ = 0;
  // Channels that may have become steady: written, caught up, or an envelope reached a hold.
  static constexpr uint16_t kEveryChannel = 0x1FF;
  uint16_t channels_to_look_at_ = kEveryChannel;
};

}  // namespace machine
