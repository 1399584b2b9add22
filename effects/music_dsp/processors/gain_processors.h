// The gain processor ("Gain": a smoothed gain in dB that follows the block's
// change curve sample by sample) and the gain-and-pan processor
// ("GainAndPan": a smoothed gain and, on a stereo output, a smoothed
// constant-power pan). Neither allocates after construction.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_GAIN_PROCESSORS_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_GAIN_PROCESSORS_H_

#include <stdint.h>

#include <string>

#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors {

class GainProcessor : public IProcessor {
 public:
  static constexpr int32_t kGainDbIndex = 0;

  // Mono-or-stereo in and out.
  GainProcessor();
  // std::invalid_argument unless the buses have exactly one input and one
  // output bus.
  explicit GainProcessor(AudioBuses buses);

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override { return 0; }
  const IAudioBuses& getAudioBuses() const override { return audioBuses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Gain"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

 private:
  AudioBuses audioBuses_;
  Parameters parameters_;
  float smoothingCoefficient_ = 0.0f;
  float currentGainDb_ = 0.0f;
  float smoothingTimeMs_ = 20.0f;
};

class GainAndPanProcessor : public IProcessor {
 public:
  static constexpr int32_t kGainDbIndex = 0;
  static constexpr int32_t kPanIndex = 1;

  // A silent processor outputs zeros but still takes parameter changes.
  GainAndPanProcessor(bool silent, float gainDb, float pan);

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override { return 0; }
  const IAudioBuses& getAudioBuses() const override { return audioBuses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "GainAndPan"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

 private:
  Parameters parameters_;
  float gainCoefficient_ = 0.0f;
  float currentGainDb_ = 0.0f;
  float panCoefficient_ = 0.0f;
  float currentPan_ = 0.5f;
  bool silent_;
  float smoothingTimeMs_ = 20.0f;
  AudioBuses audioBuses_;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_GAIN_PROCESSORS_H_
