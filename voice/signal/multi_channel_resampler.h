/*
 * MultiChannelResampler and the remix-resample helpers: convert interleaved
 * 16-bit audio to another channel count (mono/stereo remix, the mean or the
 * left channel for stereo to mono, the first channels of wider layouts) and
 * another sample rate. The resampler interpolates linearly between input
 * samples with one sample of delay; its position is kept as an exact
 * fraction, so 10 ms blocks convert to exactly 10 ms at the new rate and
 * consecutive blocks join without gaps. The state follows one conversion
 * path and starts again when the rates or the channel count change.
 *
 * Used by one thread.
 */
#ifndef VOICE_SIGNAL_MULTI_CHANNEL_RESAMPLER_H_
#define VOICE_SIGNAL_MULTI_CHANNEL_RESAMPLER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class MultiChannelResampler {
 public:
  // Resamples `frames` interleaved frames of `channels` channels from
  // `in_rate` to `out_rate` and appends the result to `out`.
  void Process(const int16_t* in,
               size_t frames,
               size_t channels,
               int32_t in_rate,
               int32_t out_rate,
               std::vector<int16_t>* out);
  void Reset();

 private:
  int32_t in_rate_ = 0;
  int32_t out_rate_ = 0;
  size_t channels_ = 0;
  // Position of the next output sample in input samples x out_rate_,
  // relative to the first sample of the next block (-out_rate_ at the start:
  // one sample of delay).
  int64_t position_ = 0;
  std::vector<int16_t> previous_;  // last input sample of each channel
};

// The largest result the helpers produce, in samples over all channels.
constexpr size_t kRemixResampleMaxSamples = 7680;

// Converts `samples_per_channel` x `channels` interleaved samples at `rate`
// into `out`'s rate and channel count (both must be set). Returns false,
// leaving `out` untouched, for unusable arguments or a result above
// kRemixResampleMaxSamples.
bool RemixResampleData(const int16_t* samples,
                       size_t samples_per_channel,
                       size_t channels,
                       int32_t rate,
                       MultiChannelResampler* resampler,
                       NBRAudioFrame* out,
                       bool take_left = false);
// The same from a frame, copying its metadata into `out`.
bool RemixResampleFrame(const NBRAudioFrame& src,
                        MultiChannelResampler* resampler,
                        NBRAudioFrame* out);

}  // namespace nbr

#endif  // VOICE_SIGNAL_MULTI_CHANNEL_RESAMPLER_H_
