// The vibrato ("Vibrato"): periodic pitch modulation by the vibrato engine's
// two sine-modulated delay lines (2400 samples each, grown by prepare for
// higher rates). Four parameters: "Bypass", "Rate Hz" (1 to 8), "Depth
// Semitone" (0 to 2) and "Wetness" (0 to 1, gliding with a 50 ms time
// constant). New rates and depths reach the lines at the oscillator's next
// zero crossing.
//
// All operations run on the rendering thread; parameter values may be set
// from another thread, and the targets read at the start of a block hold for
// the whole block. prepare may allocate; process never does.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_VIBRATO_PROCESSOR_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_VIBRATO_PROCESSOR_H_

#include <stdint.h>

#include <string>

#include "effects/music_dsp/dsp/vibrato_engine.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors {

class VibratoProcessor : public IProcessor {
 public:
  struct Settings {
    float rateHz = 0.0f;
    float depthSemitones = 0.0f;
    float wetness = 0.0f;
  };

  static constexpr int32_t kLineLength = 2400;

  VibratoProcessor();

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  // 20 ms of samples (the engine's centre delay).
  int32_t getLatencySamples() const override;
  int32_t getTailSamples() const override { return 0; }
  const IAudioBuses& getAudioBuses() const override { return audioBuses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Vibrato"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  const Settings& currentSettings() const { return current_; }
  const DSP::VibratoEngine& engine() const { return engine_; }

 private:
  void readTargets();

  AudioBuses audioBuses_;
  Parameters parameters_;
  int32_t bypassIndex_;
  int32_t rateIndex_;
  int32_t depthIndex_;
  int32_t wetnessIndex_;
  float wetCoefficient_ = 0.0f;
  float wetState_ = 0.0f;
  Settings target_;
  Settings current_;
  DSP::VibratoEngine engine_;
  double sampleRate_ = 0.0;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_VIBRATO_PROCESSOR_H_
