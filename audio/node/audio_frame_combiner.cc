#include "audio/node/audio_frame_combiner.h"

#include <string.h>

#include "voice/base/sample_conversions.h"

namespace nbr {

namespace audio_frame_combiner_internal {

// A frame whose store holds `n` x `channels` 16-bit samples.
bool HasSamples(const NBRAudioFrame& frame, size_t n, size_t channels) {
  return frame.data() != nullptr &&
         frame.capacity() >= n * channels * sizeof(int16_t);
}

}  // namespace audio_frame_combiner_internal

AudioFrameCombiner::AudioFrameCombiner(bool use_limiter)
    : limiter_(new AudioLimiter(48000, "AudioMixer")),
      use_limiter_(use_limiter ? 1 : 0) {}

AudioFrameCombiner::~AudioFrameCombiner() = default;

void AudioFrameCombiner::CombineFrames(
    const std::vector<NBRAudioFrame*>& frames,
    size_t channels,
    NBRAudioFrame* out,
    std::vector<float>* gain_curve) {
  Combine(frames, channels, out, false, gain_curve);
}

void AudioFrameCombiner::CombineToFloat(
    const std::vector<NBRAudioFrame*>& frames,
    size_t channels,
    NBRAudioFrame* out,
    bool enabled,
    std::vector<float>* gain_curve) {
  if (!enabled)
    return;
  Combine(frames, channels, out, true, gain_curve);
}

void AudioFrameCombiner::Combine(const std::vector<NBRAudioFrame*>& frames,
                                 size_t channels,
                                 NBRAudioFrame* out,
                                 bool to_float,
                                 std::vector<float>* gain_curve) {
  namespace internal = audio_frame_combiner_internal;
  if (out == nullptr || frames.empty() || frames[0] == nullptr)
    return;
  // The mixing area has room for two channels; other counts are refused
  // before any input is touched.
  if (channels < 1 || channels > kMaxChannels)
    return;
  const int32_t rate = frames[0]->sample_rate_hz();
  if (rate < 1 || rate > 48000)
    return;
  const size_t n = static_cast<size_t>(rate / 100);
  for (const NBRAudioFrame* frame : frames) {
    if (frame != nullptr && (frame->samples_per_channel() != n ||
                             frame->sample_rate_hz() != rate)) {
      return;
    }
  }

  for (NBRAudioFrame* frame : frames) {
    if (frame == nullptr)
      continue;
    if (channels == 1)
      frame->StereoToMonoInPlace();
    else
      frame->MonoToStereoInPlace();
  }

  if (frames.size() == 1) {
    if (!to_float) {
      out->CopyFrom(*frames[0]);
      return;
    }
    out->set_speech_type(frames[0]->speech_type());
    out->set_vad_activity(frames[0]->vad_activity());
    out->set_timestamp(frames[0]->timestamp());
    out->set_frame_time(frames[0]->frame_time());
  }

  out->set_sample_rate_hz(rate);
  float area[kMaxChannels][kMaxSamplesPerChannel];
  memset(area, 0, sizeof(area));
  float* area_channels[kMaxChannels] = {area[0], area[1]};
  if (rate >= 100) {
    for (const NBRAudioFrame* frame : frames) {
      // Frames without enough 16-bit samples (or whose channel count is
      // below the wanted one) add nothing rather than be read past their
      // store.
      if (frame == nullptr || frame->num_channels() < channels ||
          !internal::HasSamples(*frame, n, frame->num_channels())) {
        continue;
      }
      const int16_t* s = frame->data();
      const size_t stride = frame->num_channels();
      for (size_t c = 0; c < channels; ++c) {
        for (size_t i = 0; i < n; ++i)
          area[c][i] += static_cast<float>(s[i * stride + c]);
      }
    }
  }

  const bool run_limiter =
      use_limiter_ != 0 && (!to_float || frames.size() >= 2);
  if (run_limiter) {
    limiter_->SetSampleRate(n * 100);
    AudioFrameView view;
    view.channels = area_channels;
    view.num_channels = channels;
    view.samples_per_channel = n;
    limiter_->Process(view, gain_curve);
  } else if (!to_float && gain_curve != nullptr) {
    gain_curve->assign(n, 0.0f);
  }

  const size_t sample_size = to_float ? sizeof(float) : sizeof(int16_t);
  out->Reserve(channels * n * sample_size);
  out->set_format(to_float ? NBRAudioFrame::kFloat32 : NBRAudioFrame::kInt16);
  uint8_t* dst = out->mutable_raw_data();
  if (dst == nullptr)
    return;
  if (rate >= 100) {
    if (to_float) {
      float* f = reinterpret_cast<float*>(dst);
      for (size_t i = 0; i < n; ++i) {
        for (size_t c = 0; c < channels; ++c)
          f[i * channels + c] = area[c][i];
      }
    } else {
      int16_t* s = reinterpret_cast<int16_t*>(dst);
      for (size_t i = 0; i < n; ++i) {
        for (size_t c = 0; c < channels; ++c)
          s[i * channels + c] = nimbra::FloatS16ToS16Sample(area[c][i]);
      }
    }
  }
  out->set_samples_per_channel(n);
  out->set_num_channels(channels);
}

uint64_t AudioFrameCombiner::FrameEnergy(const NBRAudioFrame& frame) {
  const size_t count = frame.samples_per_channel() * frame.num_channels();
  if (frame.muted() || frame.data() == nullptr || count == 0 ||
      frame.capacity() < count * sizeof(int16_t)) {
    return 0;
  }
  const int16_t* s = frame.data();
  uint64_t energy = 0;
  for (size_t i = 0; i < count; ++i) {
    const int64_t v = s[i];
    energy += static_cast<uint64_t>(v * v);
  }
  return energy;
}

}  // namespace nbr
