// What the processors that run an engine per sample (limiter, reverb, pitch
// shifter, vibrato) share on top of the bounded bus views of
// processor_signal_path.h: finite engine input and the frames a per-sample
// loop runs. Everything here is inline, never allocates and runs on the
// rendering thread.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_BLOCK_BUS_VIEWS_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_BLOCK_BUS_VIEWS_H_

#include <stdint.h>

#include <algorithm>
#include <cmath>

#include "effects/music_dsp/core/audio_buffer.h"
#include "effects/music_dsp/processors/processor_signal_path.h"

namespace Melodan::VuzezAVO::Processors {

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
