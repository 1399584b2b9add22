#include "voice/base/fixed_audio_frame.h"

#include <string.h>

#include <algorithm>

#include "voice/base/voice_checks.h"

namespace nimbra {

namespace {

constexpr int32_t kVadActive = 0;
constexpr int32_t kVadUnknown = 2;
constexpr int32_t kSpeechUndefined = 4;

int16_t SaturateToInt16(int32_t v) {
  return static_cast<int16_t>(std::min(32767, std::max(-32768, v)));
}

int16_t ScaleSample(int16_t sample, float gain) {
  const float v = static_cast<float>(sample) * gain;
  if (v < -32768.0f)
    return -32768;
  if (v > 32767.0f)
    return 32767;
  return static_cast<int16_t>(v);
}

}  // namespace

FixedAudioFrame::FixedAudioFrame(const FixedAudioFrame& other) {
  CopyFrom(other);
}

FixedAudioFrame& FixedAudioFrame::operator=(const FixedAudioFrame& other) {
  CopyFrom(other);
  return *this;
}

void FixedAudioFrame::Reset() {
  ResetWithoutMuting();
  muted_ = true;
}

void FixedAudioFrame::ResetWithoutMuting() {
  timestamp_ = 0;
  first_time_ = -1;
  second_time_ = -1;
  samples_per_channel_ = 0;
  sample_rate_hz_ = 0;
  num_channels_ = 0;
  speech_type_ = kSpeechUndefined;
  vad_activity_ = kVadUnknown;
  profile_time_ = 0;
}

void FixedAudioFrame::CopyFrom(const FixedAudioFrame& other) {
  if (this == &other)
    return;
  const size_t length = other.samples_per_channel_ * other.num_channels_;
  if (!VOICE_CHECK_LE(length, kMaxDataSizeSamples))
    return;
  timestamp_ = other.timestamp_;
  first_time_ = other.first_time_;
  second_time_ = other.second_time_;
  samples_per_channel_ = other.samples_per_channel_;
  sample_rate_hz_ = other.sample_rate_hz_;
  num_channels_ = other.num_channels_;
  speech_type_ = other.speech_type_;
  vad_activity_ = other.vad_activity_;
  muted_ = other.muted_;
  if (!other.muted_)
    memcpy(data_, other.data_, length * sizeof(int16_t));
}

bool FixedAudioFrame::SetLayout(uint32_t timestamp,
                                size_t samples_per_channel,
                                int32_t sample_rate_hz,
                                int32_t speech_type,
                                int32_t vad_activity,
                                size_t num_channels) {
  // Checked without forming the product, which could wrap for hostile
  // counts; the report shows the product when it is representable.
  if (num_channels > 0 &&
      samples_per_channel > kMaxDataSizeSamples / num_channels) {
    const size_t length = samples_per_channel > SIZE_MAX / num_channels
                              ? SIZE_MAX
                              : samples_per_channel * num_channels;
    VOICE_CHECK_LE(length, kMaxDataSizeSamples);
    return false;
  }
  timestamp_ = timestamp;
  samples_per_channel_ = samples_per_channel;
  sample_rate_hz_ = sample_rate_hz;
  speech_type_ = speech_type;
  vad_activity_ = vad_activity;
  num_channels_ = num_channels;
  return true;
}

bool FixedAudioFrame::UpdateFrame(uint32_t timestamp,
                                  const int16_t* data,
                                  size_t samples_per_channel,
                                  int32_t sample_rate_hz,
                                  int32_t speech_type,
                                  int32_t vad_activity,
                                  size_t num_channels) {
  if (!SetLayout(timestamp, samples_per_channel, sample_rate_hz, speech_type,
                 vad_activity, num_channels))
    return false;
  if (!data) {
    muted_ = true;
    return true;
  }
  memcpy(data_, data, samples_per_channel * num_channels * sizeof(int16_t));
  muted_ = false;
  return true;
}

bool FixedAudioFrame::UpdateFrame(uint32_t timestamp,
                                  const float* data,
                                  size_t samples_per_channel,
                                  int32_t sample_rate_hz,
                                  int32_t speech_type,
                                  int32_t vad_activity,
                                  size_t num_channels) {
  if (!SetLayout(timestamp, samples_per_channel, sample_rate_hz, speech_type,
                 vad_activity, num_channels))
    return false;
  if (!data) {
    muted_ = true;
    return true;
  }
  const size_t count = samples_per_channel * num_channels;
  for (size_t i = 0; i < count; ++i) {
    const float value = data[i];
    if (value < -32768.0f)
      data_[i] = -32768;
    else if (value > 32767.0f)
      data_[i] = 32767;
    else
      data_[i] = static_cast<int16_t>(value);
  }
  muted_ = false;
  return true;
}

int16_t* FixedAudioFrame::mutable_data() {
  if (muted_) {
    memset(data_, 0, sizeof(data_));
    muted_ = false;
  }
  return data_;
}

const int16_t* FixedAudioFrame::data() const {
  static const int16_t* const kZeros = new int16_t[kMaxDataSizeSamples]();
  return muted_ ? kZeros : data_;
}

bool FixedAudioFrame::Add(const FixedAudioFrame& other) {
  const size_t length = other.samples_per_channel_ * other.num_channels_;
  if (!VOICE_CHECK_LE(length, kMaxDataSizeSamples))
    return false;
  const bool take_other =
      muted_ || samples_per_channel_ != other.samples_per_channel_;
  if (!other.muted_ && !take_other &&
      !VOICE_CHECK_EQ(num_channels_, other.num_channels_)) {
    return false;
  }
  if (vad_activity_ == kVadActive || other.vad_activity_ == kVadActive)
    vad_activity_ = kVadActive;
  else if (vad_activity_ == kVadUnknown || other.vad_activity_ == kVadUnknown)
    vad_activity_ = kVadUnknown;
  if (speech_type_ != other.speech_type_)
    speech_type_ = kSpeechUndefined;
  if (other.muted_)
    return true;
  if (take_other) {
    samples_per_channel_ = other.samples_per_channel_;
    num_channels_ = other.num_channels_;
    memcpy(data_, other.data_, length * sizeof(int16_t));
  } else {
    for (size_t i = 0; i < length; ++i) {
      data_[i] = SaturateToInt16(static_cast<int32_t>(data_[i]) +
                                 static_cast<int32_t>(other.data_[i]));
    }
  }
  muted_ = false;
  return true;
}

int FixedAudioFrame::MonoToStereo() {
  if (num_channels_ != 1 || 2 * samples_per_channel_ >= kMaxDataSizeSamples) {
    return -1;
  }
  if (!muted_) {
    UpmixBuffer(data_, samples_per_channel_, 1, 2, data_);
  }
  num_channels_ = 2;
  return 0;
}

int FixedAudioFrame::StereoToMono() {
  if (num_channels_ != 2)
    return -1;
  return DownmixChannels(1);
}

int FixedAudioFrame::QuadToStereo() {
  if (num_channels_ != 4)
    return -1;
  return DownmixChannels(2);
}

int FixedAudioFrame::QuadToMono() {
  if (num_channels_ != 4)
    return -1;
  return DownmixChannels(1);
}

int FixedAudioFrame::DownmixChannels(size_t dst_channels) {
  if (samples_per_channel_ * num_channels_ > kMaxDataSizeSamples)
    return -1;
  const bool supported = (num_channels_ == 2 && dst_channels == 1) ||
                         (num_channels_ == 4 && dst_channels == 2) ||
                         (num_channels_ == 4 && dst_channels == 1);
  if (!supported)
    return -1;
  if (!muted_) {
    DownmixBuffer(data_, samples_per_channel_, num_channels_, dst_channels,
                  false, data_);
  }
  num_channels_ = dst_channels;
  return 0;
}

void FixedAudioFrame::SwapStereoChannels() {
  if (num_channels_ != 2 || muted_ ||
      2 * samples_per_channel_ > kMaxDataSizeSamples) {
    return;
  }
  for (size_t i = 0; i < samples_per_channel_; ++i)
    std::swap(data_[2 * i], data_[2 * i + 1]);
}

void FixedAudioFrame::MuteWithFade(bool previous_frame_muted,
                                   bool current_frame_muted) {
  if (!previous_frame_muted && !current_frame_muted)
    return;
  if (previous_frame_muted && current_frame_muted) {
    Mute();
    return;
  }
  if (muted_ || num_channels_ == 0 ||
      samples_per_channel_ * num_channels_ > kMaxDataSizeSamples) {
    return;
  }
  const size_t count = std::min(kMuteFadeFrames, samples_per_channel_);
  if (count == 0)
    return;
  const float step = 1.0f / static_cast<float>(count);
  const bool fade_in = previous_frame_muted;
  float gain = fade_in ? 0.0f : 1.0f;
  const size_t start = fade_in ? 0 : samples_per_channel_ - count;
  for (size_t i = start; i < start + count; ++i) {
    gain += fade_in ? step : -step;
    for (size_t c = 0; c < num_channels_; ++c) {
      int16_t& s = data_[i * num_channels_ + c];
      s = static_cast<int16_t>(static_cast<float>(s) * gain);
    }
  }
}

void FixedAudioFrame::ApplyHalfGain() {
  if (num_channels_ == 0 || muted_)
    return;
  const size_t count =
      std::min(samples_per_channel_ * num_channels_, kMaxDataSizeSamples);
  for (size_t i = 0; i < count; ++i)
    data_[i] = static_cast<int16_t>(data_[i] >> 1);
}

int FixedAudioFrame::ScaleStereo(float left, float right) {
  if (num_channels_ != 2)
    return -1;
  if (muted_)
    return 0;
  const size_t n = std::min(samples_per_channel_, kMaxDataSizeSamples / 2);
  for (size_t i = 0; i < n; ++i) {
    data_[2 * i] =
        static_cast<int16_t>(static_cast<float>(data_[2 * i]) * left);
    data_[2 * i + 1] =
        static_cast<int16_t>(static_cast<float>(data_[2 * i + 1]) * right);
  }
  return 0;
}

int FixedAudioFrame::ScaleWithSaturation(float gain) {
  if (muted_)
    return 0;
  const size_t count =
      std::min(samples_per_channel_ * num_channels_, kMaxDataSizeSamples);
  for (size_t i = 0; i < count; ++i)
    data_[i] = ScaleSample(data_[i], gain);
  return 0;
}

int FixedAudioFrame::DownmixBuffer(const int16_t* src,
                                   size_t samples_per_channel,
                                   size_t src_channels,
                                   size_t dst_channels,
                                   bool left_only,
                                   int16_t* dst) {
  if (src == nullptr || dst == nullptr)
    return -1;
  const size_t n = samples_per_channel;
  if (src_channels == 2 && dst_channels == 1) {
    for (size_t i = 0; i < n; ++i) {
      dst[i] =
          left_only
              ? src[2 * i]
              : static_cast<int16_t>(
                    (static_cast<int32_t>(src[2 * i]) + src[2 * i + 1]) >> 1);
    }
    return 0;
  }
  if (src_channels == 4 && dst_channels == 2) {
    for (size_t i = 0; i < n; ++i) {
      const int32_t a =
          (static_cast<int32_t>(src[4 * i]) + src[4 * i + 1]) >> 1;
      const int32_t b =
          (static_cast<int32_t>(src[4 * i + 2]) + src[4 * i + 3]) >> 1;
      dst[2 * i] = static_cast<int16_t>(a);
      dst[2 * i + 1] = static_cast<int16_t>(b);
    }
    return 0;
  }
  if (src_channels == 4 && dst_channels == 1) {
    for (size_t i = 0; i < n; ++i) {
      const int32_t sum = static_cast<int32_t>(src[4 * i]) + src[4 * i + 1] +
                          src[4 * i + 2] + src[4 * i + 3];
      dst[i] = static_cast<int16_t>(sum >> 2);
    }
    return 0;
  }
  return -1;
}

size_t FixedAudioFrame::UpmixBuffer(const int16_t* src,
                                    size_t samples_per_channel,
                                    size_t src_channels,
                                    size_t dst_channels,
                                    int16_t* dst) {
  if (src == nullptr || dst == nullptr || src_channels < 1 ||
      src_channels >= dst_channels || dst_channels > 4) {
    return 0;
  }
  // Backwards, so an in-place up-mix reads every source frame before any
  // write reaches it.
  for (size_t i = samples_per_channel; i-- > 0;) {
    int16_t frame[4];
    for (size_t c = 0; c < src_channels; ++c)
      frame[c] = src[i * src_channels + c];
    int16_t* out = dst + i * dst_channels;
    for (size_t c = 0; c < src_channels; ++c)
      out[c] = frame[c];
    size_t next = src_channels;
    if (src_channels == 1)
      out[next++] = frame[0];
    for (; next < dst_channels; ++next)
      out[next] = 0;
  }
  return samples_per_channel * dst_channels;
}

}  // namespace nimbra
