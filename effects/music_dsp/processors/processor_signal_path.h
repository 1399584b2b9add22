// What the signal processors of the music DSP library share on the rendering
// thread: bus views bounded by the channels and samples a block really holds,
// the number of samples a block pair may be processed over, block-rate
// parameter changes that never raise, and the one-pole parameter smoother.
// Nothing here allocates.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_SIGNAL_PATH_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_SIGNAL_PATH_H_

#include <stdint.h>

#include "effects/music_dsp/core/audio_buffer.h"
#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/core/parameter_changes.h"
#include "effects/music_dsp/processors/audio_buses.h"
#include "effects/music_dsp/processors/parameter.h"

namespace Melodan::VuzezAVO::Processors::SignalPath {

// The bus's channels inside `block` as getBusView gives them, with the
// channel count cut to the channels the block's buffer holds after the bus's
// first channel (0 when the bus starts beyond them; `channels` is then null)
// and the sample count to the buffer's length. A block narrower than its
// configuration is therefore never read or written past its last channel.
Core::AudioBufferView boundedBusView(const IAudioBuses& buses,
                                     Core::Block& block,
                                     int32_t side,
                                     int32_t busIndex);

// min(input context's numSamples, both buffers' lengths), at least 0.
int32_t blockLength(const Core::Block& input, const Core::Block& output);

// Input bus 0 adapted into output bus 0 (the bypass), within both blocks.
void copyMainBusBounded(const IAudioBuses& buses,
                        Core::Block& input,
                        Core::Block& output);

// The block's changes at block rate. An entry without points (which the
// parameter list refuses with an exception) is skipped with the entries
// after it; the parameters set before it keep their values.
void applyBlockParameterChanges(Parameters& parameters,
                                const Core::ParameterChanges& changes);

// The mean of sample i over `channels` channels of `view` (channel 0 alone
// for one channel, 0 for none).
float channelMean(const Core::AudioBufferView& view, int32_t i);

// state := target + coefficient * (state - target), once per sample. In
// single precision the formula stops short of the target (a step no longer
// moves the state, up to a few hundred ulps away, or deep among the
// denormals near a target of 0); the state then takes the target, so a
// smoother always settles.
struct ParameterSmoother {
  float coefficient = 0.0f;
  float state = 0.0f;

  float step(float target) {
    const float next = target + coefficient * (state - target);
    state = next == state ? target : next;
    return state;
  }
  // At the target, every further step returns it unchanged.
  bool isSettled(float target) const { return state == target; }
};

}  // namespace Melodan::VuzezAVO::Processors::SignalPath

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_SIGNAL_PATH_H_
