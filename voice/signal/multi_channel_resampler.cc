#include "voice/signal/multi_channel_resampler.h"

#include <string.h>

namespace nbr {

namespace multi_channel_resampler_internal {

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

// Interleaved remix of `frames` frames from `in_ch` to `out_ch` channels.
void Remix(const int16_t* in,
           size_t frames,
           size_t in_ch,
           size_t out_ch,
           bool take_left,
           std::vector<int16_t>* out) {
  out->resize(frames * out_ch);
  for (size_t i = 0; i < frames; ++i) {
    const int16_t* f = in + i * in_ch;
    int16_t* o = out->data() + i * out_ch;
    if (in_ch == out_ch) {
      memcpy(o, f, out_ch * sizeof(int16_t));
    } else if (out_ch == 1) {
      if (take_left) {
        o[0] = f[0];
      } else {
        int32_t sum = 0;
        for (size_t c = 0; c < in_ch; ++c)
          sum += f[c];
        o[0] = static_cast<int16_t>(sum / static_cast<int32_t>(in_ch));
      }
    } else {
      for (size_t c = 0; c < out_ch; ++c)
        o[c] = c < in_ch ? f[c] : f[0];
    }
  }
}

}  // namespace multi_channel_resampler_internal

void MultiChannelResampler::Reset() {
  in_rate_ = 0;
  out_rate_ = 0;
  channels_ = 0;
  position_ = 0;
  previous_.clear();
}

void MultiChannelResampler::Process(const int16_t* in,
                                    size_t frames,
                                    size_t channels,
                                    int32_t in_rate,
                                    int32_t out_rate,
                                    std::vector<int16_t>* out) {
  namespace internal = multi_channel_resampler_internal;
  if (in == nullptr || out == nullptr || channels == 0 || in_rate <= 0 ||
      out_rate <= 0) {
    return;
  }
  if (in_rate == out_rate) {
    out->insert(out->end(), in, in + frames * channels);
    return;
  }
  if (in_rate != in_rate_ || out_rate != out_rate_ || channels != channels_) {
    in_rate_ = in_rate;
    out_rate_ = out_rate;
    channels_ = channels;
    position_ = -static_cast<int64_t>(out_rate);
    previous_.assign(channels, 0);
  }
  const int64_t end = (static_cast<int64_t>(frames) - 1) * out_rate;
  while (frames > 0 && position_ < end) {
    const int64_t index = internal::FloorDiv(position_, out_rate);
    const double frac =
        static_cast<double>(position_ - index * out_rate) / out_rate;
    for (size_t c = 0; c < channels; ++c) {
      const double a = index < 0 ? previous_[c] : in[index * channels + c];
      const double b = in[(index + 1) * channels + c];
      const double v = a + (b - a) * frac;
      out->push_back(static_cast<int16_t>(v < 0 ? v - 0.5 : v + 0.5));
    }
    position_ += in_rate;
  }
  if (frames > 0) {
    position_ -= static_cast<int64_t>(frames) * out_rate;
    for (size_t c = 0; c < channels; ++c)
      previous_[c] = in[(frames - 1) * channels + c];
  }
}

bool RemixResampleData(const int16_t* samples,
                       size_t samples_per_channel,
                       size_t channels,
                       int32_t rate,
                       MultiChannelResampler* resampler,
                       NBRAudioFrame* out,
                       bool take_left) {
  namespace internal = multi_channel_resampler_internal;
  if (samples == nullptr || resampler == nullptr || out == nullptr ||
      channels < 1 || channels > 4 || rate <= 0 ||
      !NBRAudioFrame::IsStandardRate(out->sample_rate_hz()) ||
      out->num_channels() < 1) {
    return false;
  }
  const size_t out_ch = out->num_channels();
  std::vector<int16_t> remixed;
  internal::Remix(samples, samples_per_channel, channels, out_ch, take_left,
                  &remixed);
  std::vector<int16_t> converted;
  resampler->Process(remixed.data(), samples_per_channel, out_ch, rate,
                     out->sample_rate_hz(), &converted);
  if (converted.size() > kRemixResampleMaxSamples)
    return false;
  return out->UpdateData(converted.data(), converted.size() * sizeof(int16_t),
                         NBRAudioFrame::kInt16, out->sample_rate_hz(), out_ch);
}

bool RemixResampleFrame(const NBRAudioFrame& src,
                        MultiChannelResampler* resampler,
                        NBRAudioFrame* out) {
  const size_t count = src.samples_per_channel() * src.num_channels();
  if (out == nullptr || src.data() == nullptr ||
      src.capacity() < count * sizeof(int16_t)) {
    return false;
  }
  if (!RemixResampleData(src.data(), src.samples_per_channel(),
                         src.num_channels(), src.sample_rate_hz(), resampler,
                         out)) {
    return false;
  }
  if (src.muted())
    out->Mute();
  out->set_timestamp(src.timestamp());
  out->set_vad_activity(src.vad_activity());
  out->set_speech_type(src.speech_type());
  out->set_frame_time(src.frame_time());
  out->set_source_time_ms(src.source_time_ms());
  return true;
}

}  // namespace nbr
