// The filtering processors, both built on the state variable filter:
// "Filter" (one filter of selectable type with cutoff, resonance, gain and
// morph, its settings smoothed over 20 ms) and "Equaliser" (eight such
// filters in series, each with bypass, type, frequency, Q and gain, then an
// output gain, smoothed over 50 ms). The type parameters read and write the
// filter type names; a text that names no type reads as "AllPass".
//
// Mono-or-stereo buses. The filter sends a main input of one channel, or of
// more than two, through its mono path (the mean of the channels) and two
// channels through its stereo path; the equaliser works in place on the
// output after copying the main bus into it, and applies its output gain to
// every output channel. Nothing allocates after construction; a process
// before prepare leaves the output block untouched.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_FILTER_PROCESSORS_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_FILTER_PROCESSORS_H_

#include <stdint.h>

#include <array>
#include <string>

#include "effects/music_dsp/dsp/state_variable_filter.h"
#include "effects/music_dsp/processors/processor.h"
#include "effects/music_dsp/processors/processor_signal_path.h"

namespace Melodan::VuzezAVO::Processors {

// The smallest power of two not below int(2 x rate); 0 for no rate.
int32_t filterTailSamples(double sampleRate);

class FilterProcessor : public IProcessor {
 public:
  static constexpr int32_t kModeIndex = 0;
  static constexpr int32_t kCutoffIndex = 1;
  static constexpr int32_t kResonanceIndex = 2;
  static constexpr int32_t kGainIndex = 3;
  static constexpr int32_t kMorphIndex = 4;

  struct Settings {
    int32_t mode = 0;
    float cutoff = 1000.0f;
    float resonance = 1.0f;
    float gain = 1.0f;  // linear
    float morph = 0.0f;
  };

  explicit FilterProcessor(int32_t initialType);

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override {
    return filterTailSamples(sampleRate_);
  }
  const IAudioBuses& getAudioBuses() const override { return buses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Filter"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  const Settings& currentSettings() const { return current_; }
  const DSP::StateVariableFilter& filter(int32_t channel) const {
    return channel == 0 ? left_ : right_;
  }

 private:
  void readSettings();
  void startSmoothers();
  // The next smoothed settings, given to the left filter (and the right one
  // in stereo).
  void advance(bool stereo);
  // True when the smoothers sit at their targets and the mode is current:
  // the filters' settings stay the same for the whole block.
  bool isSettled() const;

  Parameters parameters_;
  DSP::StateVariableFilter left_;
  DSP::StateVariableFilter right_;
  Settings target_;
  Settings current_;
  // Cutoff, resonance, linear gain, morph.
  std::array<SignalPath::ParameterSmoother, 4> smoothers_;
  AudioBuses buses_;
  float smoothingTimeMs_ = 20.0f;
  double sampleRate_ = 0.0;
};

class EqualiserProcessor : public IProcessor {
 public:
  static constexpr int32_t kBandCount = 8;
  static constexpr int32_t kBandParameterCount = 5;
  // Band n (1 to 8) parameter at 5 (n - 1) + position.
  static constexpr int32_t kBypassPosition = 0;
  static constexpr int32_t kModePosition = 1;
  static constexpr int32_t kFrequencyPosition = 2;
  static constexpr int32_t kQPosition = 3;
  static constexpr int32_t kGainPosition = 4;
  static constexpr int32_t kOutputGainIndex = 40;

  struct BandSettings {
    bool bypass = true;
    int32_t type = 4;
    float frequency = 1000.0f;
    float damping = 0.5f;
    float gain = 1.0f;  // linear
  };
  struct Settings {
    std::array<BandSettings, kBandCount> bands;
    float outputGainDb = 0.0f;
  };

  EqualiserProcessor();

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override {
    return filterTailSamples(sampleRate_);
  }
  const IAudioBuses& getAudioBuses() const override { return buses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Equaliser"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  const Settings& currentSettings() const { return current_; }

 private:
  static constexpr size_t kSmootherCount = 3 * kBandCount + 1;

  void readSettings();
  void startSmoothers();
  void advance(bool stereo);
  bool isSettled() const;

  Parameters parameters_;
  // Per band frequency, damping, linear gain; then the output gain.
  std::array<SignalPath::ParameterSmoother, kSmootherCount> smoothers_;
  Settings target_;
  Settings current_;
  // Band 1 left, band 1 right, band 2 left, ...
  std::array<DSP::StateVariableFilter, 2 * kBandCount> filters_;
  double sampleRate_ = 0.0;
  AudioBuses buses_;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_FILTER_PROCESSORS_H_
