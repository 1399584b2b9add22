// The brick-wall peak limiter ("Limiter"): an input gain, a look-ahead
// dynamics engine with an infinite ratio and an almost instantaneous attack
// that holds peaks under the ceiling, and an optional output gain of the
// inverse input gain so the limiting can be heard at unchanged loudness.
//
// All operations run on the rendering thread; parameter values may be set
// from another thread and take effect at the next block. prepare reserves the
// look-ahead lines for the longest look-ahead (10 ms) at the prepared rate,
// so process never allocates. Input gain, ceiling, release and output gain
// glide with a 50 ms time constant; the look-ahead changes at once.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_LIMITER_PROCESSOR_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_LIMITER_PROCESSOR_H_

#include <stdint.h>

#include <string>

#include "effects/music_dsp/dsp/dynamics_engine.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors {

class LimiterProcessor : public IProcessor {
 public:
  // The values in use for one sample.
  struct Settings {
    float inputGain = 0.0f;  // linear
    float ceilingDb = 0.0f;
    float releaseMs = 0.0f;
    float lookAheadMs = 0.0f;
    float outputGain = 0.0f;  // linear
  };

  // Stereo buses, default parameters, sample rate 0 until prepared.
  LimiterProcessor();

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  // The look-ahead in use, in whole samples.
  int32_t getLatencySamples() const override;
  int32_t getTailSamples() const override { return getLatencySamples(); }
  const IAudioBuses& getAudioBuses() const override { return audioBuses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Limiter"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  const Settings& currentSettings() const { return current_; }
  const DSP::DynamicsEngine& engine() const { return engine_; }

  // The longest look-ahead the parameter allows; prepare reserves it.
  static constexpr float kMaximumLookAheadMs = 10.0f;

 private:
  struct Smoother {
    float coefficient = 0.0f;
    float state = 0.0f;
    float step(float target) {
      state = target + coefficient * (state - target);
      return state;
    }
  };

  Settings computeTargets() const;
  void resetToTargets();

  AudioBuses audioBuses_;
  Parameters parameters_;
  int32_t bypassIndex_;
  int32_t inputGainIndex_;
  int32_t ceilingIndex_;
  int32_t releaseIndex_;
  int32_t lookAheadIndex_;
  int32_t auditionIndex_;
  Smoother inputGainSmoother_;
  Smoother ceilingSmoother_;
  Smoother releaseSmoother_;
  Smoother outputGainSmoother_;
  Settings target_;
  Settings current_;
  DSP::DynamicsEngine engine_;
  double sampleRate_ = 0.0;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_LIMITER_PROCESSOR_H_
