// The identity processor ("Through"): each input bus is copied to the output
// bus of the same index (adapting channels), and the block's MIDI events and
// parameter changes are forwarded. No parameters. A stored state may give it
// any buses with as many inputs as outputs.
//
// Threads: process runs on the rendering thread, setState may run on a
// control thread at the same time. The one-octet spin lock is the only
// synchronisation: process tries it once and leaves the output block exactly
// as it was when setState holds it; setState spins for it only while the
// buses are swapped. setAudioBusesConfiguration takes no lock. process never
// allocates.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_THROUGH_PROCESSOR_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_THROUGH_PROCESSOR_H_

#include <stdint.h>

#include <string>

#include "effects/music_dsp/graph/spin_lock.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors {

class ThroughProcessor : public IProcessor {
 public:
  // One stereo input "Main Input" and one stereo output "Main Output".
  ThroughProcessor();
  // std::invalid_argument "ThroughProcessor: number of input and output
  // audio buses must match. Invalid audio buses detected with <n> input
  // buses and <m> output buses" when the counts differ.
  explicit ThroughProcessor(const AudioBuses& buses);

  void prepare(int32_t, double) override {}
  void reset() override {}
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override { return 0; }
  const IAudioBuses& getAudioBuses() const override { return audioBuses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Through"; }
  Parameters& getParameters() override { return parameters_; }
  // The common state plus "audio_buses".
  Core::StateData getState() const override;
  // States before 13.0.0 get one stereo input and output bus. False, with the
  // old buses in force, for a state that does not parse or upgrade, buses
  // that cannot be read and unequal bus counts; a state without
  // "audio_buses" leaves no buses.
  bool setState(const Core::StateData& state) override;

  // The lock setState swaps the buses under; tests hold it to see a block
  // skipped.
  Core::SpinLock& busLockForTesting() { return lock_; }

 private:
  AudioBuses audioBuses_;
  Parameters parameters_;
  Core::SpinLock lock_;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_THROUGH_PROCESSOR_H_
