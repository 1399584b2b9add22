#include "voice/base/nbr_audio_frame.h"

#include <string.h>

#include <algorithm>

namespace nbr {

NBRAudioFrame::NBRAudioFrame(size_t capacity_octets, int32_t sample_format)
    : sample_format_(sample_format), store_(capacity_octets, 0) {}

bool NBRAudioFrame::IsStandardRate(int32_t rate) {
  switch (rate) {
    case 8000:
    case 11025:
    case 16000:
    case 22050:
    case 24000:
    case 32000:
    case 44100:
    case 48000:
    case 88200:
    case 96000:
    case 176400:
    case 192000:
      return true;
    default:
      return false;
  }
}

bool NBRAudioFrame::set_sample_rate_hz(int32_t rate) {
  if (!IsStandardRate(rate))
    return false;
  sample_rate_hz_ = rate;
  return true;
}

bool NBRAudioFrame::set_num_channels(size_t channels) {
  if (channels < 1 || channels > 4)
    return false;
  num_channels_ = channels;
  return true;
}

const int16_t* NBRAudioFrame::data() const {
  if (store_.empty() || sample_format_ != kInt16)
    return nullptr;
  return reinterpret_cast<const int16_t*>(store_.data());
}

int16_t* NBRAudioFrame::mutable_data() {
  if (store_.empty() || sample_format_ != kInt16)
    return nullptr;
  muted_ = false;
  return reinterpret_cast<int16_t*>(store_.data());
}

const uint8_t* NBRAudioFrame::raw_data() const {
  return store_.empty() ? nullptr : store_.data();
}

uint8_t* NBRAudioFrame::mutable_raw_data() {
  if (store_.empty())
    return nullptr;
  muted_ = false;
  return store_.data();
}

void NBRAudioFrame::Reserve(size_t octets) {
  // Whole 4-octet words keep the store aligned for either sample format.
  const size_t rounded = (octets + 3) & ~static_cast<size_t>(3);
  if (store_.size() < rounded)
    store_.resize(rounded, 0);
}

void NBRAudioFrame::Mute() {
  muted_ = true;
  std::fill(store_.begin(), store_.end(), 0);
}

void NBRAudioFrame::CopyFrom(const NBRAudioFrame& other) {
  if (this == &other)
    return;
  *this = other;
}

bool NBRAudioFrame::UpdateData(const void* samples,
                               size_t samples_per_channel,
                               size_t octets,
                               int32_t format,
                               int32_t rate,
                               size_t channels) {
  const size_t sample_size = format == kInt16 ? 2 : 4;
  if (!IsStandardRate(rate) || channels < 1 || channels > 4 ||
      octets != samples_per_channel * channels * sample_size) {
    return false;
  }
  Reserve(octets);
  if (samples != nullptr && octets > 0) {
    memcpy(store_.data(), samples, octets);
    muted_ = false;
  } else {
    std::fill(store_.begin(), store_.end(), 0);
    muted_ = true;
  }
  sample_format_ = format;
  sample_rate_hz_ = rate;
  num_channels_ = channels;
  samples_per_channel_ = samples_per_channel;
  return true;
}

void NBRAudioFrame::ResetWithoutMuting() {
  sample_rate_hz_ = 0;
  num_channels_ = 0;
  samples_per_channel_ = 0;
  vad_activity_ = kVadUnknown;
  speech_type_ = kUndefined;
  timestamp_ = 0;
  time_ms_ = -1;
  source_time_ms_ = -1;
}

void NBRAudioFrame::MonoToStereo() {
  if (num_channels_ != 1 || sample_format_ != kInt16)
    return;
  const size_t n = samples_per_channel_;
  Reserve(n * 2 * sizeof(int16_t));
  int16_t* s = reinterpret_cast<int16_t*>(store_.data());
  // Backwards, so every mono sample is read before its slot is overwritten.
  for (size_t i = n; i-- > 0;) {
    const int16_t v = s[i];
    s[2 * i] = v;
    s[2 * i + 1] = v;
  }
  num_channels_ = 2;
}

void NBRAudioFrame::StereoToMono() {
  if (num_channels_ != 2 || sample_format_ != kInt16)
    return;
  const size_t n = samples_per_channel_;
  if (store_.size() < n * 2 * sizeof(int16_t))
    return;
  int16_t* s = reinterpret_cast<int16_t*>(store_.data());
  for (size_t i = 0; i < n; ++i) {
    s[i] = static_cast<int16_t>(
        (static_cast<int32_t>(s[2 * i]) + static_cast<int32_t>(s[2 * i + 1])) >>
        1);
  }
  num_channels_ = 1;
}

}  // namespace nbr
