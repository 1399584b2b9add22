// The algorithmic reverb ("Reverb"): fourteen parameters (decay, damping,
// modulation, and the level, width, mix and filtering of the wet signal),
// smoothed per sample with a 50 ms time constant, driving the twelve-line
// feedback delay network.
//
// All operations run on the rendering thread; parameter values may be set
// from another thread and take effect at the next block. prepare allocates
// (the network's modulated delays); process never does.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_REVERB_PROCESSOR_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_REVERB_PROCESSOR_H_

#include <stdint.h>

#include <string>

#include "effects/music_dsp/dsp/feedback_delay_network_reverb.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors {

// The record handed to the network each sample.
struct ReverbSettings {
  float decayTime = 0.0f;  // seconds
  float damping = 0.0f;
  float modulationDepth = 0.0f;
  float modulationRate = 0.0f;  // Hz
  float wetLevel = 0.0f;        // linear
  float width = 0.0f;
  float mix = 0.0f;
  bool lowPassBypass = false;
  bool highPassBypass = false;
  float lowPassFrequency = 0.0f;
  float highPassFrequency = 0.0f;
  float lowPassQ = 0.0f;
  float highPassQ = 0.0f;
};

// Hands every member of `settings` to `engine` in the network's setter
// order; each setter recomputes only when its value changes.
void applyReverbSettings(DSP::FeedbackDelayNetworkReverb& engine,
                         const ReverbSettings& settings);

class ReverbProcessor : public IProcessor {
 public:
  enum ParameterIndex : int32_t {
    kBypass = 0,
    kDecayTime,
    kDamp,
    kModDepth,
    kModRate,
    kWetGain,
    kWetStereoWidth,
    kWetMix,
    kWetLowPassBypass,
    kWetHighPassBypass,
    kWetLowPassFrequency,
    kWetHighPassFrequency,
    kWetLowPassResonance,
    kWetHighPassResonance,
  };

  ReverbProcessor();

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  // Twice the longest decay time, whatever the current one.
  int32_t getTailSamples() const override;
  const IAudioBuses& getAudioBuses() const override { return audioBuses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Reverb"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  const ReverbSettings& currentSettings() const { return current_; }
  const ReverbSettings& targetSettings() const { return target_; }
  const DSP::FeedbackDelayNetworkReverb& engine() const { return engine_; }

 private:
  struct Smoother {
    float coefficient = 0.0f;
    float state = 0.0f;
    float step(float target) {
      state = target + coefficient * (state - target);
      return state;
    }
  };
  static constexpr int32_t kNumSmoothers = 10;

  ReverbSettings computeTargets() const;
  void advanceSmoothers();
  void resetToTargets();

  Parameters parameters_;
  Smoother smoothers_[kNumSmoothers];
  ReverbSettings target_;
  ReverbSettings current_;
  DSP::FeedbackDelayNetworkReverb engine_;
  AudioBuses audioBuses_;
  double sampleRate_ = 0.0;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_REVERB_PROCESSOR_H_
