// Bus views bounded by what a block really holds, shared by the processors
// that run an engine per sample (limiter, reverb, pitch shifter, vibrato).
//
// getBusView trusts the configured layout: a block with fewer channels or
// samples than the configuration would be read or written past its end. The
// bounded view keeps the channels of the bus that exist in the block (none
// when the bus starts past its last channel) and at most the samples the
// audio holds. Everything here is inline, never allocates and runs on the
// rendering thread.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_BLOCK_BUS_VIEWS_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_BLOCK_BUS_VIEWS_H_

#include <stdint.h>

#include <algorithm>
#include <cmath>

#include "effects/music_dsp/core/audio_buffer.h"
#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/processors/audio_buses.h"

namespace Melodan::VuzezAVO::Processors {

// The view of bus `busIndex` of `side` (0 inputs) within `block`; an index
// outside the side gives an empty view.
inline Core::AudioBufferView boundedBusView(const IAudioBuses& buses,
                                            Core::Block& block,
                                            int32_t side,
                                            int32_t busIndex) {
  Core::AudioBufferView view;
  if (busIndex < 0 || busIndex >= getNumBuses(buses, side)) {
    return view;
  }
  const std::vector<AudioBusConfiguration>& configured =
      side == 0 ? buses.getActiveConfiguration().inputs
                : buses.getActiveConfiguration().outputs;
  if (busIndex >= static_cast<int32_t>(configured.size())) {
    return view;
  }
  int32_t first = 0;
  for (int32_t i = 0; i < busIndex; ++i) {
    first += configured[i].audioChannelsLayout.getNumChannels();
  }
  const int32_t blockChannels = block.audio.getNumChannels();
  const int32_t busChannels =
      configured[busIndex].audioChannelsLayout.getNumChannels();
  if (first >= blockChannels || busChannels <= 0) {
    return view;
  }
  view.numChannels = std::min(busChannels, blockChannels - first);
  view.numSamples = std::max(
      0, std::min(block.context.numSamples, block.audio.getNumSamples()));
  view.channels = block.audio.getArrayOfChannels() + first;
  return view;
}

// The bypass copy of input bus 0 into output bus 0, within both blocks.
inline void copyMainBusWithinBlock(const IAudioBuses& buses,
                                   Core::Block& input,
                                   Core::Block& output) {
  const Core::AudioBufferView source = boundedBusView(buses, input, 0, 0);
  const Core::AudioBufferView destination = boundedBusView(buses, output, 1, 0);
  if (source.numChannels > 0 && destination.numChannels > 0) {
    Core::copyAdaptingChannels(source, destination);
  }
}

// A non-finite input sample would stay in an engine's recursive state (the
// reverb network, the limiter's followers, the pitch-mark integrators) and
// make every later block NaN; it enters the engine as silence.
inline float finiteOrZero(float x) {
  return std::isfinite(x) ? x : 0.0f;
}

// The engine input of a mono path at frame i: channel 0 of a mono view, the
// mean of every channel otherwise, and silence without channels.
inline float monoEngineInput(const Core::AudioBufferView& view, int32_t i) {
  if (view.numChannels <= 0) {
    return 0.0f;
  }
  if (view.numChannels == 1) {
    return finiteOrZero(view.channels[0][i]);
  }
  float sum = 0.0f;
  for (int32_t c = 0; c < view.numChannels; ++c) {
    sum += finiteOrZero(view.channels[c][i]);
  }
  return sum / static_cast<float>(view.numChannels);
}

// Frames a per-sample loop runs: the input view's, bounded by the output's
// when the output has channels to write.
inline int32_t engineFrames(const Core::AudioBufferView& in,
                            const Core::AudioBufferView& out) {
  const int32_t frames = in.numChannels > 0 ? in.numSamples : out.numSamples;
  return out.numChannels > 0 ? std::min(frames, out.numSamples) : frames;
}

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_BLOCK_BUS_VIEWS_H_
