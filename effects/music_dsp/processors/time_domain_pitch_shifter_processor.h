// The time-domain pitch shifter ("TimeDomainPitchShifter"): two pitch-shift
// engines, one per stereo channel (the second idle on the mono path), with
// bypass, mono summing and channel mapping. Five parameters: "Bypass",
// "Pitch Ratio" (0.25 to 4, logarithmic), "Interpolation Mode", "Mono Input"
// and "Mode" (the engines' search quality).
//
// All operations run on the rendering thread; parameter values may be set
// from another thread, and the values read at the start of a block hold for
// the whole block. The engines allocate at construction only.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_TIME_DOMAIN_PITCH_SHIFTER_PROCESSOR_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_TIME_DOMAIN_PITCH_SHIFTER_PROCESSOR_H_

#include <stdint.h>

#include <string>

#include "effects/music_dsp/dsp/time_domain_pitch_shifter.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors {

namespace TimeDomainPitchShifterProcessorUtilities {

struct ParameterSettings {
  Parameters parameters;
  int32_t bypassIndex = 0;
  int32_t pitchRatioIndex = 0;
  int32_t interpolationModeIndex = 0;
  int32_t monoInputIndex = 0;
  int32_t modeIndex = 0;
};

ParameterSettings buildParameterSettings();

}  // namespace TimeDomainPitchShifterProcessorUtilities

class TimeDomainPitchShifterProcessor : public IProcessor {
 public:
  // frameLength and halfWidth as the engine takes them (its
  // std::invalid_argument or std::length_error propagates); the factory
  // passes 1024, 256, true and 2.
  TimeDomainPitchShifterProcessor(int32_t frameLength,
                                  int32_t halfWidth,
                                  bool monoInput,
                                  float lengthFactor);

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  // Engine 1's latency, bypassed or not.
  int32_t getLatencySamples() const override { return engine1_.latency(); }
  int32_t getTailSamples() const override { return engine1_.latency(); }
  const IAudioBuses& getAudioBuses() const override { return audioBuses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "TimeDomainPitchShifter"; }
  Parameters& getParameters() override { return settings_.parameters; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  const DSP::TimeDomainPitchShifter& engine(int32_t channel) const {
    return channel == 0 ? engine1_ : engine2_;
  }

 private:
  void readSettings();
  void applySettings(DSP::TimeDomainPitchShifter& engine) const;

  TimeDomainPitchShifterProcessorUtilities::ParameterSettings settings_;
  float pitchRatio_ = 1.0f;
  int32_t interpolationType_ = 1;
  int32_t quality_ = 1;
  DSP::TimeDomainPitchShifter engine1_;
  DSP::TimeDomainPitchShifter engine2_;
  AudioBuses audioBuses_;
  double sampleRate_ = 0.0;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_TIME_DOMAIN_PITCH_SHIFTER_PROCESSOR_H_
