#include "voice/signal/multi_channel_resampler.h"

#include <string.h>

#include "voice/base/voice_checks.h"
#include "voice/base/voice_log.h"
#include "voice/signal/channel_remix.h"

namespace nbr {

namespace {

constexpr int kRemixMaxRate = 192000;
constexpr int kRemixMaxChannels = 4;

// The down-mix layouts the core supports (2 -> 1, 4 -> 2, 4 -> 1); reported
// as failed checks otherwise.
bool RemixDownmixSupported(int in_channels, int out_channels) {
  static const nimbra::CheckArgType kCountArgs[] = {
      nimbra::kCheckArgCharP, nimbra::kCheckArgInt, nimbra::kCheckArgEnd};
  if (in_channels != 2 && in_channels != 4) {
    nimbra::FatalLog(__FILE__, __LINE__,
                     "input.num_channels == 2 || input.num_channels == 4",
                     kCountArgs, "num_channels: ", in_channels);
    return false;
  }
  if (out_channels != 1 && out_channels != 2) {
    nimbra::FatalLog(__FILE__, __LINE__,
                     "output.num_channels == 1 || output.num_channels == 2",
                     kCountArgs, "output.num_channels: ", out_channels);
    return false;
  }
  return true;
}

// Spreads `frames` frames of `in_channels` to `out_channels` in place, from
// the last frame backwards, reading each frame whole before writing it (so
// any widening, 2 -> 3 included, is safe in place). Mono fills channels 0
// and 1; added channels are silent.
void RemixWidenInPlace(int16_t* samples,
                       size_t frames,
                       size_t in_channels,
                       size_t out_channels) {
  for (size_t f = frames; f-- > 0;) {
    int16_t frame[kRemixMaxChannels];
    memcpy(frame, samples + f * in_channels, in_channels * sizeof(int16_t));
    int16_t* out = samples + f * out_channels;
    for (size_t c = 0; c < out_channels; ++c) {
      if (c < in_channels)
        out[c] = frame[c];
      else if (c == 1 && in_channels == 1)
        out[c] = frame[0];
      else
        out[c] = 0;
    }
  }
}

}  // namespace

MultiChannelResampler::MultiChannelResampler() = default;
MultiChannelResampler::~MultiChannelResampler() = default;

int MultiChannelResampler::InitializeIfNeeded(int input_rate,
                                              int output_rate,
                                              size_t channels) {
  if (input_rate == input_rate_ && output_rate == output_rate_ &&
      channels == channels_) {
    return 0;
  }
  if (input_rate < 1 || output_rate < 1 || channels == 0)
    return -1;
  if (static_cast<size_t>(input_rate / 100) < SincResampler::kKernelSize ||
      static_cast<size_t>(output_rate / 100) < SincResampler::kKernelSize) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][%s][::%s] no 10 ms chunk for %d -> %d Hz",
                           nimbra::kVoiceLogModule, "MultiChannelResampler",
                           "InitializeIfNeeded", input_rate, output_rate);
    return -1;
  }
  input_rate_ = input_rate;
  output_rate_ = output_rate;
  channels_ = channels;
  channel_list_.clear();
  channel_list_.resize(channels);
  const size_t in_frames = static_cast<size_t>(input_rate / 100);
  const size_t out_frames = static_cast<size_t>(output_rate / 100);
  for (Channel& channel : channel_list_) {
    channel.resampler =
        std::make_unique<PushSincResampler>(in_frames, out_frames);
    channel.input.assign(in_frames, 0);
    channel.output.assign(out_frames, 0);
  }
  return 0;
}

size_t MultiChannelResampler::Resample(const int16_t* source,
                                       size_t source_length,
                                       int16_t* destination,
                                       size_t destination_capacity) {
  if (source == nullptr || destination == nullptr)
    return 0;
  if (input_rate_ == output_rate_) {
    if (!VOICE_CHECK_LE(source_length, destination_capacity))
      return 0;
    if (source_length > 0 && source != destination)
      memmove(destination, source, source_length * sizeof(int16_t));
    return source_length;
  }
  if (channels_ == 0)
    return 0;
  const size_t frames = source_length / channels_;
  const size_t capacity = destination_capacity / channels_;
  // Whole 10 ms chunks only: checked here, before the channel buffers are
  // filled, so a refused call neither writes past them nor changes the
  // resamplers' state.
  const size_t chunk_frames = channel_list_.front().input.size();
  const size_t chunk_capacity = channel_list_.front().output.size();
  if (!VOICE_CHECK_EQ(frames, chunk_frames) ||
      !VOICE_CHECK_GE(capacity, chunk_capacity)) {
    return 0;
  }
  for (size_t c = 0; c < channels_; ++c) {
    int16_t* input = channel_list_[c].input.data();
    for (size_t i = 0; i < frames; ++i)
      input[i] = source[i * channels_ + c];
  }
  size_t out = 0;
  for (Channel& channel : channel_list_) {
    out = channel.resampler->Resample(channel.input.data(), frames,
                                      channel.output.data(), capacity);
  }
  if (out == 0)
    return 0;
  for (size_t c = 0; c < channels_; ++c) {
    const int16_t* output = channel_list_[c].output.data();
    for (size_t i = 0; i < out; ++i)
      destination[i * channels_ + c] = output[i];
  }
  return out * channels_;
}

void RemixResample(const RemixResampleInput& input,
                   RemixResampleOutput* output,
                   MultiChannelResampler* resampler,
                   bool prefer_first_channel) {
  if (output == nullptr || input.samples == nullptr ||
      output->samples == nullptr || input.frames == 0 ||
      output->capacity == 0 || input.channels < 1 ||
      input.channels > kRemixMaxChannels || input.sample_rate < 1 ||
      input.sample_rate > kRemixMaxRate || output->sample_rate < 1 ||
      output->sample_rate > kRemixMaxRate || output->channels < 1 ||
      output->channels > kRemixMaxChannels) {
    return;
  }
  const size_t in_channels = static_cast<size_t>(input.channels);
  const size_t out_channels = static_cast<size_t>(output->channels);
  // In 64 bits: a 32-bit product wraps for long inputs and would let a
  // result past the capacity.
  const uint64_t needed = static_cast<uint64_t>(output->sample_rate) *
                          input.frames * out_channels /
                          static_cast<uint64_t>(input.sample_rate);
  if (needed > output->capacity)
    return;

  if (input.sample_rate == output->sample_rate) {
    // Every case writes frames x out_channels samples, which the capacity
    // check above covers at equal rates.
    if (in_channels > out_channels) {
      if (!RemixDownmixSupported(input.channels, output->channels))
        return;
      RemixDownmix16(input.samples, in_channels, input.frames, out_channels,
                     output->samples, prefer_first_channel);
    } else if (in_channels < out_channels) {
      RemixUpmix16(input.samples, in_channels, output->samples, out_channels,
                   input.frames);
    } else if (input.samples != output->samples) {
      memmove(output->samples, input.samples,
              input.frames * in_channels * sizeof(int16_t));
    }
    output->frames = input.frames;
    return;
  }

  if (resampler == nullptr)
    return;
  const int16_t* samples = input.samples;
  size_t channels = in_channels;
  int16_t work[kRemixResampleMaxSamples];
  if (in_channels > out_channels) {
    if (!RemixDownmixSupported(input.channels, output->channels))
      return;
    const size_t downmix_samples = input.frames * in_channels;
    if (!VOICE_CHECK_LE(downmix_samples, kRemixResampleMaxSamples))
      return;
    RemixDownmix16(input.samples, in_channels, input.frames, out_channels, work,
                   prefer_first_channel);
    samples = work;
    channels = out_channels;
  }
  if (resampler->InitializeIfNeeded(input.sample_rate, output->sample_rate,
                                    channels) != 0) {
    return;
  }
  const size_t written = resampler->Resample(samples, input.frames * channels,
                                             output->samples, output->capacity);
  const size_t frames = written / channels;
  if (channels < out_channels) {
    // The resampled frames widened to the target layout (mono gives
    // left = right). Checked against the capacity again: for rates that are
    // not multiples of 100 the 10 ms chunk can outgrow the estimate above.
    if (frames * out_channels > output->capacity)
      return;
    RemixWidenInPlace(output->samples, frames, channels, out_channels);
  }
  output->frames = frames;
}

namespace {

// Shared by the two frame entries once the source is known to be int16.
bool RemixResampleIntoFrame(const RemixResampleInput& input,
                            MultiChannelResampler* resampler,
                            NBRAudioFrame* target,
                            bool prefer_first_channel) {
  const uint64_t needed = input.sample_rate > 0
                              ? static_cast<uint64_t>(input.frames) *
                                    target->sample_rate_hz() *
                                    target->num_channels() /
                                    static_cast<uint64_t>(input.sample_rate)
                              : 0;
  if (needed > kRemixResampleMaxSamples)
    return false;
  target->Reserve(static_cast<size_t>(needed) * sizeof(int16_t));
  RemixResampleOutput output;
  output.sample_rate = target->sample_rate_hz();
  output.channels = static_cast<int>(target->num_channels());
  output.samples = target->capacity() > 0 ? target->mutable_data() : nullptr;
  output.capacity = target->capacity() / sizeof(int16_t);
  RemixResample(input, &output, resampler, prefer_first_channel);
  target->set_samples_per_channel(output.frames);
  return output.frames > 0;
}

}  // namespace

bool RemixResampleFrame(const NBRAudioFrame& source,
                        MultiChannelResampler* resampler,
                        NBRAudioFrame* target) {
  if (target == nullptr || source.format() != NBRAudioFrame::kInt16 ||
      target->format() != NBRAudioFrame::kInt16) {
    return false;
  }
  RemixResampleInput input;
  input.sample_rate = source.sample_rate_hz();
  input.channels = static_cast<int>(source.num_channels());
  input.frames = source.samples_per_channel();
  input.samples = source.data();
  // A source whose store is shorter than its layout says is not read.
  if (source.capacity() / sizeof(int16_t) <
      source.samples_per_channel() * source.num_channels()) {
    input.samples = nullptr;
  }
  if (input.sample_rate > 0 &&
      static_cast<uint64_t>(input.frames) * target->sample_rate_hz() *
              target->num_channels() /
              static_cast<uint64_t>(input.sample_rate) >
          kRemixResampleMaxSamples) {
    return false;
  }
  const bool written = RemixResampleIntoFrame(input, resampler, target, false);
  if (written && source.muted())
    target->Mute();
  target->set_timestamp(source.timestamp());
  target->set_vad_activity(source.vad_activity());
  target->set_speech_type(source.speech_type());
  if (source.frame_time() >= 0)
    target->set_frame_time(source.frame_time());
  target->set_source_time_ms(source.source_time_ms());
  return written;
}

bool RemixResampleData(const int16_t* samples,
                       size_t frames,
                       size_t channels,
                       int32_t sample_rate,
                       MultiChannelResampler* resampler,
                       NBRAudioFrame* target,
                       bool prefer_first_channel) {
  if (frames == 0 || samples == nullptr || target == nullptr ||
      target->format() != NBRAudioFrame::kInt16) {
    return false;
  }
  RemixResampleInput input;
  input.sample_rate = sample_rate;
  input.channels =
      channels <= kRemixMaxChannels ? static_cast<int>(channels) : 0;
  input.frames = frames;
  input.samples = samples;
  return RemixResampleIntoFrame(input, resampler, target, prefer_first_channel);
}

}  // namespace nbr
