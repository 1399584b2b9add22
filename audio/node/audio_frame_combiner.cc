#include "audio/node/audio_frame_combiner.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "voice/base/sample_conversions.h"

namespace nbr {

namespace audio_frame_combiner_internal {

// A frame whose store holds `n` x `channels` 16-bit samples.
bool HasSamples(const NBRAudioFrame& frame, size_t n, size_t channels) {
  return frame.data() != nullptr &&
         frame.capacity() >= n * channels * sizeof(int16_t);
}

// Adds `n` frames of `s` (interleaved, `stride` samples a frame) to the
// first `channels` rows of the mixing area. One frame after another, each
// sample converted to float and added once, so the vector forms of the two
// common layouts give the scalar form's sums exactly.
void AccumulateFrame(const int16_t* s,
                     size_t stride,
                     size_t channels,
                     size_t n,
                     float* const* area) {
  size_t i = 0;
#if defined(__SSE2__)
  if (stride == 1 && channels == 1) {
    float* a = area[0];
    for (; i + 8 <= n; i += 8) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
      const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
      _mm_storeu_ps(a + i,
                    _mm_add_ps(_mm_loadu_ps(a + i), _mm_cvtepi32_ps(lo)));
      _mm_storeu_ps(a + i + 4,
                    _mm_add_ps(_mm_loadu_ps(a + i + 4), _mm_cvtepi32_ps(hi)));
    }
  } else if (stride == 2 && channels == 2) {
    // Four frames a load: each 32-bit lane holds left (low half) and right.
    float* left = area[0];
    float* right = area[1];
    for (; i + 4 <= n; i += 4) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
      const __m128i l = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
      const __m128i r = _mm_srai_epi32(v, 16);
      _mm_storeu_ps(left + i,
                    _mm_add_ps(_mm_loadu_ps(left + i), _mm_cvtepi32_ps(l)));
      _mm_storeu_ps(right + i,
                    _mm_add_ps(_mm_loadu_ps(right + i), _mm_cvtepi32_ps(r)));
    }
  }
#endif
  for (; i < n; ++i) {
    for (size_t c = 0; c < channels; ++c)
      area[c][i] += static_cast<float>(s[i * stride + c]);
  }
}

#if defined(__SSE2__)
// nimbra::FloatS16ToS16Sample on four lanes: NaN gives 0, the rest is held
// to the 16-bit range and rounded half away from zero, with the same float
// additions as the scalar form.
__m128i FloatS16ToS16x4(__m128 v) {
  v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
  v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  const __m128 positive = _mm_cmpgt_ps(v, _mm_setzero_ps());
  const __m128 half = _mm_or_ps(_mm_and_ps(positive, _mm_set1_ps(0.5f)),
                                _mm_andnot_ps(positive, _mm_set1_ps(-0.5f)));
  return _mm_cvttps_epi32(_mm_add_ps(v, half));
}
#endif

// Writes the mixing area interleaved as saturated 16-bit samples.
void WriteS16(const float* const* area,
              size_t channels,
              size_t n,
              int16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  if (channels == 1) {
    for (; i + 8 <= n; i += 8) {
      const __m128i lo = FloatS16ToS16x4(_mm_loadu_ps(area[0] + i));
      const __m128i hi = FloatS16ToS16x4(_mm_loadu_ps(area[0] + i + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_packs_epi32(lo, hi));
    }
  } else if (channels == 2) {
    for (; i + 8 <= n; i += 8) {
      const __m128i l =
          _mm_packs_epi32(FloatS16ToS16x4(_mm_loadu_ps(area[0] + i)),
                          FloatS16ToS16x4(_mm_loadu_ps(area[0] + i + 4)));
      const __m128i r =
          _mm_packs_epi32(FloatS16ToS16x4(_mm_loadu_ps(area[1] + i)),
                          FloatS16ToS16x4(_mm_loadu_ps(area[1] + i + 4)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                       _mm_unpacklo_epi16(l, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8),
                       _mm_unpackhi_epi16(l, r));
    }
  }
#endif
  for (; i < n; ++i) {
    for (size_t c = 0; c < channels; ++c)
      out[i * channels + c] = nimbra::FloatS16ToS16Sample(area[c][i]);
  }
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
      internal::AccumulateFrame(frame->data(), frame->num_channels(), channels,
                                n, area_channels);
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
      internal::WriteS16(area_channels, channels, n,
                         reinterpret_cast<int16_t*>(dst));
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
