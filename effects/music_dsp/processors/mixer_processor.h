// The mixer ("Mixer"): sums every input bus into its single output bus,
// adapting channel counts. No parameters, no DSP state; its configuration is
// its buses, which a stored state can replace while the graph runs.
//
// Threads: process runs on the rendering thread; getState, setState and
// setAudioBusesConfiguration on a control thread. The one-octet spin lock is
// the only synchronisation: process tries it once and leaves the block
// silent when setState holds it (the rendering thread never waits); setState
// takes it by spinning only while the buses are swapped. process never
// allocates.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_MIXER_PROCESSOR_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_MIXER_PROCESSOR_H_

#include <stdint.h>

#include <string>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/graph/spin_lock.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors {

// An old mixer state holds channel counts, not buses; the bus lists it
// stands for have at most this many input channels.
constexpr int32_t kMaximumOldMixerInputChannels = 256;

// The upgrade of a mixer state written by channel counts:
// "num_input_channels" n_in and "num_output_channels" n_out become
// "audio_buses" with n_in / n_out input buses and one output bus, each of the
// standard layout of n_out channels. Raises the JSON library's errors for
// missing counts, std::invalid_argument for counts that are not integers,
// for n_out outside 1 to 8 and for n_in outside 0 to 256.
void updateMixerProcessorStateToV13(nlohmann::json& state);

class MixerProcessor : public IProcessor {
 public:
  // Mono-or-stereo buses, one in and one out.
  MixerProcessor();
  // std::invalid_argument "MixerProcessor audio buses must contain a single
  // output bus." unless there is exactly one output bus.
  explicit MixerProcessor(const AudioBuses& buses);

  void prepare(int32_t, double) override {}
  void reset() override {}
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override { return 0; }
  const IAudioBuses& getAudioBuses() const override { return audioBuses_; }
  // Layouts only; no lock, the bus counts stay.
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Mixer"; }
  Parameters& getParameters() override { return parameters_; }
  // The common state plus "audio_buses".
  Core::StateData getState() const override;
  // False, with the old buses in force, for anything that does not parse,
  // upgrade or describe exactly one output bus.
  bool setState(const Core::StateData& state) override;

  // The lock setState swaps the buses under; tests hold it to see a block
  // skipped.
  Core::SpinLock& busLockForTesting() { return lock_; }

 private:
  Core::SpinLock lock_;
  AudioBuses audioBuses_;
  Parameters parameters_;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_MIXER_PROCESSOR_H_
