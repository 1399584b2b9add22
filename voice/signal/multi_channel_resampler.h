/*
 * MultiChannelResampler and the remix-resample entries of the audio nodes.
 *
 * MultiChannelResampler resamples interleaved int16 audio in 10 ms chunks
 * with one PushSincResampler per channel (band-limited windowed sinc; the
 * output lags the input by 16 input samples from the first call on). It is
 * rebuilt, history and all, whenever a call brings a new rate pair or
 * channel count.
 *
 * RemixResample converts one 10 ms block to another channel count (the
 * routines of channel_remix.h) and, when the rates differ, another rate:
 * more channels than the target are mixed down before resampling, fewer are
 * mixed up after it. RemixResampleFrame and RemixResampleData wrap it for
 * NBRAudioFrame targets, whose rate and channel count choose the format.
 *
 * Failures write nothing: an unusable argument, a result that would not fit
 * the target, a rate change without a resampler or a chunk that is not
 * 10 ms leave the target's samples as they were. Used by one thread.
 */
#ifndef VOICE_SIGNAL_MULTI_CHANNEL_RESAMPLER_H_
#define VOICE_SIGNAL_MULTI_CHANNEL_RESAMPLER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/base/nbr_audio_frame.h"
#include "voice/signal/push_sinc_resampler.h"

namespace nbr {

class MultiChannelResampler {
 public:
  MultiChannelResampler();
  virtual ~MultiChannelResampler();
  MultiChannelResampler(const MultiChannelResampler&) = delete;
  MultiChannelResampler& operator=(const MultiChannelResampler&) = delete;

  // 0 when configured for the three values (rebuilt when any changed); -1,
  // changing nothing, for a rate below 1, no channels, or a rate whose 10 ms
  // chunk is shorter than the sinc kernel (below 3200 Hz).
  int InitializeIfNeeded(int input_rate, int output_rate, size_t channels);
  // Resamples `source_length` interleaved samples (exactly 10 ms of every
  // channel) into `destination`. Returns the samples written over all
  // channels: output rate / 100 x channels, or 0 when refused. At equal
  // rates (also before any configuration) the samples are copied.
  size_t Resample(const int16_t* source,
                  size_t source_length,
                  int16_t* destination,
                  size_t destination_capacity);

  int input_rate() const { return input_rate_; }
  int output_rate() const { return output_rate_; }
  size_t channels() const { return channels_; }

 private:
  struct Channel {
    std::unique_ptr<PushSincResampler> resampler;
    std::vector<int16_t> input;
    std::vector<int16_t> output;
  };

  int input_rate_ = 0;
  int output_rate_ = 0;
  size_t channels_ = 0;
  std::vector<Channel> channel_list_;
};

// One block to convert: interleaved int16 samples.
struct RemixResampleInput {
  int sample_rate = 0;
  int channels = 0;
  size_t frames = 0;  // per channel
  const int16_t* samples = nullptr;
};

// Where the block goes; `frames` is written (per channel) on success.
struct RemixResampleOutput {
  int sample_rate = 0;
  int channels = 0;
  size_t frames = 0;
  int16_t* samples = nullptr;
  size_t capacity = 0;  // samples, all channels together
};

// The largest input the down-mix before resampling takes, and the largest
// result the frame entries produce, in samples over all channels (10 ms of
// 4 channels at 192 kHz).
constexpr size_t kRemixResampleMaxSamples = 7680;

// The common core. `prefer_first_channel` makes the 2 -> 1 down-mix take the
// left channel instead of the mean. Leaves `output->frames` untouched when
// it refuses.
void RemixResample(const RemixResampleInput& input,
                   RemixResampleOutput* output,
                   MultiChannelResampler* resampler,
                   bool prefer_first_channel);

// Converts `source` into `target`'s rate and channel count and copies the
// RTP timestamp, voice activity, speech type and the two times (those not
// negative). Nothing happens (false, target untouched) without a target,
// with a sample format other than int16 or a result above
// kRemixResampleMaxSamples; when the conversion itself refuses, the target's
// samples per channel becomes 0. True when samples were written.
bool RemixResampleFrame(const NBRAudioFrame& source,
                        MultiChannelResampler* resampler,
                        NBRAudioFrame* target);
// The same from raw interleaved samples; no metadata is copied.
bool RemixResampleData(const int16_t* samples,
                       size_t frames,
                       size_t channels,
                       int32_t sample_rate,
                       MultiChannelResampler* resampler,
                       NBRAudioFrame* target,
                       bool prefer_first_channel = false);

}  // namespace nbr

#endif  // VOICE_SIGNAL_MULTI_CHANNEL_RESAMPLER_H_
