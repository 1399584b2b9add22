#include "voice/base/fixed_audio_frame.h"

#include <string.h>

namespace nimbra {

bool FixedAudioFrame::SetLayout(uint32_t timestamp,
                                size_t samples_per_channel,
                                int32_t sample_rate_hz,
                                int32_t speech_type,
                                int32_t vad_activity,
                                size_t num_channels) {
  if (num_channels > 0 &&
      samples_per_channel > kMaxDataSizeSamples / num_channels)
    return false;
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

void FixedAudioFrame::ResetMetadata() {
  timestamp_ = 0;
  first_time_ = -1;
  second_time_ = -1;
  samples_per_channel_ = 0;
  num_channels_ = 0;
}

const int16_t* FixedAudioFrame::data() const {
  static const int16_t* const kZeros = new int16_t[kMaxDataSizeSamples]();
  return muted_ ? kZeros : data_;
}

}  // namespace nimbra
