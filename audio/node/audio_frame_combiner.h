/*
 * AudioFrameCombiner: mixes a list of 10 ms frames of one sample rate into
 * one frame. Each input is brought to the wanted channel count in place, the
 * samples are summed in floating point, a limiter may run over the sum, and
 * the result is written as saturated 16-bit samples (CombineFrames) or as
 * floats on the 16-bit scale (CombineToFloat). FrameEnergy ranks frames by
 * the mean square of their samples.
 *
 * One node uses a combiner at a time, under that node's lock; the limiter
 * keeps state between calls.
 */
#ifndef AUDIO_NODE_AUDIO_FRAME_COMBINER_H_
#define AUDIO_NODE_AUDIO_FRAME_COMBINER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/base/nbr_audio_frame.h"
#include "voice/signal/audio_mix_limiter.h"

namespace nbr {

namespace audio_frame_combiner_internal {

// The combiner's inner loops, declared for their tests. AccumulateFrame adds
// `n` frames of interleaved 16-bit `s` (`stride` samples a frame) to rows
// 0 .. channels - 1 of `area`; WriteS16 writes `n` frames of the rows
// interleaved to `out`, each sample as nimbra::FloatS16ToS16Sample gives it.
void AccumulateFrame(const int16_t* s,
                     size_t stride,
                     size_t channels,
                     size_t n,
                     float* const* area);
void WriteS16(const float* const* area,
              size_t channels,
              size_t n,
              int16_t* out);

}  // namespace audio_frame_combiner_internal

class AudioFrameCombiner {
 public:
  // The mixing area holds 10 ms of 48000 Hz audio for two channels.
  static constexpr size_t kMaxChannels = 2;
  static constexpr size_t kMaxSamplesPerChannel = 480;

  explicit AudioFrameCombiner(bool use_limiter);
  ~AudioFrameCombiner();
  AudioFrameCombiner(const AudioFrameCombiner&) = delete;
  AudioFrameCombiner& operator=(const AudioFrameCombiner&) = delete;

  // Mixes `frames` (the first must be present) into `out` with `channels`
  // (1 or 2) channels. An unsuitable list leaves `out` untouched.
  void CombineFrames(const std::vector<NBRAudioFrame*>& frames,
                     size_t channels,
                     NBRAudioFrame* out,
                     std::vector<float>* gain_curve = nullptr);
  // The same, writing 32-bit float samples; nothing happens unless
  // `enabled`.
  void CombineToFloat(const std::vector<NBRAudioFrame*>& frames,
                      size_t channels,
                      NBRAudioFrame* out,
                      bool enabled,
                      std::vector<float>* gain_curve = nullptr);

  // Sum of the squares of the frame's 16-bit samples over samples per
  // channel x channels; 0 for a muted frame or one without 16-bit samples.
  static uint64_t FrameEnergy(const NBRAudioFrame& frame);

  bool use_limiter() const { return use_limiter_; }
  const AudioLimiter& limiter() const { return *limiter_; }

 private:
  void Combine(const std::vector<NBRAudioFrame*>& frames,
               size_t channels,
               NBRAudioFrame* out,
               bool to_float,
               std::vector<float>* gain_curve);

  std::unique_ptr<AudioLimiter> limiter_;
  const int32_t use_limiter_;
  int32_t reserved_ = 0;
};

}  // namespace nbr

#endif  // AUDIO_NODE_AUDIO_FRAME_COMBINER_H_
