// The delay-based processors: "Chorus" (a stereo chorus of sine-modulated
// short delays with feedback and a wet/dry mix) and "Echo" (two taps whose
// delays are free or follow the tempo, each with gain, balance and feedback,
// a dry path, and optional high-pass and low-pass filters on the echoes).
//
// All lines are allocated at construction and processing never allocates.
// The chorus lines hold 25 ms at 192 kHz (the longest delay plus the deepest
// swing), so every rate up to 192 kHz gets the whole modulation range. The
// echo's buses are stereo only: a configuration with a one-channel bus is
// refused and the echo keeps two channels. A process before prepare leaves
// the chorus output untouched and the echo output silent; the echo is also
// silent for a block whose tempo is 0 or less.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_DELAY_PROCESSORS_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_DELAY_PROCESSORS_H_

#include <stdint.h>

#include <array>
#include <string>

#include "effects/music_dsp/dsp/chorus_engine.h"
#include "effects/music_dsp/dsp/delay_lines.h"
#include "effects/music_dsp/dsp/state_variable_filter.h"
#include "effects/music_dsp/processors/processor.h"
#include "effects/music_dsp/processors/processor_signal_path.h"

namespace Melodan::VuzezAVO::Processors {

class ChorusProcessor : public IProcessor {
 public:
  static constexpr int32_t kBypassIndex = 0;
  static constexpr int32_t kDelayIndex = 1;
  static constexpr int32_t kRateIndex = 2;
  static constexpr int32_t kDepthIndex = 3;
  static constexpr int32_t kStereoPhaseOffsetIndex = 4;
  static constexpr int32_t kFeedbackIndex = 5;
  static constexpr int32_t kWetnessIndex = 6;
  // 25 ms at 192 kHz, and one slot for the interpolation.
  static constexpr int32_t kLineLength = 4801;

  struct Settings {
    float delayMs = 4.0f;
    float rateHz = 1.0f;
    float depthMs = 2.0f;
    float stereoPhaseOffset = 1.0f;
    float feedback = 0.0f;
    float wetness = 0.0f;
  };

  ChorusProcessor();

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  // The 80 dB decay of the longest loop the parameters allow (20 ms, 0.96).
  int32_t getTailSamples() const override;
  const IAudioBuses& getAudioBuses() const override { return buses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Chorus"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  const Settings& smoothedSettings() const { return current_; }
  const DSP::ChorusEngine& core() const { return core_; }

 private:
  void readSettings();
  void startSmoothers();
  // One sample of the smoothers, and the settings given to the core.
  void advance();
  // True when the smoothers sit at their targets for the whole block.
  bool isSettled() const;

  Parameters parameters_;
  // Delay, depth, stereo phase offset, wetness.
  std::array<SignalPath::ParameterSmoother, 4> smoothers_;
  Settings target_;
  Settings current_;
  DSP::ChorusEngine core_;
  double sampleRate_ = 0.0;
  AudioBuses buses_;
};

class EchoProcessor : public IProcessor {
 public:
  static constexpr int32_t kDryBypassIndex = 0;
  static constexpr int32_t kDryGainIndex = 1;
  static constexpr int32_t kDryPanIndex = 2;
  // Tap t (0 or 1) starts at 3 + 6 t: bypass, delay time, feedback, gain dB,
  // pan, sync.
  static constexpr int32_t kTapFirstIndex = 3;
  static constexpr int32_t kTapParameterCount = 6;
  static constexpr int32_t kHpfActiveIndex = 15;
  static constexpr int32_t kHpfFrequencyIndex = 16;
  static constexpr int32_t kHpfResonanceIndex = 17;
  static constexpr int32_t kLpfActiveIndex = 18;
  static constexpr int32_t kLpfFrequencyIndex = 19;
  static constexpr int32_t kLpfResonanceIndex = 20;

  struct TapSettings {
    bool bypass = true;
    bool sync = true;
    float gain = 1.0f;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    float feedback = 0.0f;
    float freeDelaySeconds = 0.005f;
    float syncedDelaySeconds = 0.0f;
    int32_t noteIndex = 0;
  };
  struct FilterSettings {
    bool active = false;
    float frequency = 20.0f;
    float resonance = 1.0f;
  };
  struct Settings {
    bool dryBypass = false;
    float dryGain = 1.0f;
    float dryGainLeft = 1.0f;
    float dryGainRight = 1.0f;
    std::array<TapSettings, 2> taps;
    std::array<FilterSettings, 2> filters;  // high-pass, low-pass
  };

  explicit EchoProcessor(bool smoothing);

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  // Unbounded: the largest int32.
  int32_t getTailSamples() const override;
  const IAudioBuses& getAudioBuses() const override { return buses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Echo"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  const Settings& currentSettings() const { return current_; }
  double tempo() const { return tempo_; }

 private:
  // Smoothed fields: dry gain, dry left, dry right; per tap gain, left,
  // right, feedback, free delay, synced delay; per filter frequency and
  // resonance.
  static constexpr size_t kSmootherCount = 3 + 2 * 6 + 2 * 2;

  void readSettings();
  void startSmoothers();
  void advanceDrySmoothers();
  void advanceFilterSmoothers();
  float tapDelay(int32_t tap) const;

  Settings current_;
  Settings target_;
  std::array<SignalPath::ParameterSmoother, kSmootherCount> smoothers_;
  Parameters parameters_;
  bool smoothing_;
  double sampleRate_ = 0.0;
  float smoothingTimeMs_ = 50.0f;
  float delaySmoothingTimeMs_ = 300.0f;
  double tempo_ = 120.0;
  // Tap 1 left, tap 1 right, tap 2 left, tap 2 right.
  std::array<DSP::FixedLengthInterpolatingDelayLine, 4> lines_;
  // High-pass left, right, low-pass left, right.
  std::array<DSP::StateVariableFilter, 4> filters_;
  AudioBuses buses_;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_DELAY_PROCESSORS_H_
