// The channel vocoder processor ("NonInteractive::FilterbankVocoder"): the
// modulator (input bus 0, "Modulator Input") and the carrier (input bus 1,
// "Carrier Input") are split into the same 48 band-pass bands; each carrier
// band passes only as loud as the modulator's band, so the carrier takes on
// the modulator's spectral envelope. The output ("Main Output") is the
// vocoder's stereo result (or its mean on one channel) times 40.
//
// No parameters: band count, filter order, envelope time and output gain are
// fixed. All three buses take Mono or Stereo and stay active. prepare sizes
// the scratch buffers and initialises the vocoder for rates of 8000 to
// 192000 Hz (a processor never prepared at such a rate outputs silence; one
// prepared before keeps its previous rate's filters). process allocates
// nothing; a block longer than the prepared size, or whose buses the block
// does not hold, leaves the output block untouched.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_FILTERBANK_VOCODER_PROCESSOR_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_FILTERBANK_VOCODER_PROCESSOR_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/music_dsp/dsp/filterbank_vocoder.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors::NonInteractive {

class FilterbankVocoderProcessor : public IProcessor {
 public:
  static constexpr int32_t kBands = 48;
  static constexpr int32_t kSectionsPerBand = 3;
  static constexpr int32_t kCarrierChannels = 2;
  static constexpr float kEnvelopeTimeSeconds = 0.01f;
  static constexpr float kOutputGain = 40.0f;

  FilterbankVocoderProcessor();

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override { return 0; }
  const IAudioBuses& getAudioBuses() const override { return buses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override {
    return "NonInteractive::FilterbankVocoder";
  }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  // True when a block of `numSamples` is longer than the prepared size.
  bool isBlockTooLarge(int32_t numSamples) const;
  const DSP::FilterbankVocoder& core() const { return *core_; }

 private:
  Parameters parameters_;
  std::unique_ptr<DSP::FilterbankVocoder> core_;
  std::vector<float> carrierScratch_;    // left, right, left, right, ...
  std::vector<float> modulatorScratch_;  // mono
  std::vector<float> outputScratch_;     // left, right, left, right, ...
  AudioBuses buses_;
};

}  // namespace Melodan::VuzezAVO::Processors::NonInteractive

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_FILTERBANK_VOCODER_PROCESSOR_H_
