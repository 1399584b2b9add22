#include "voice/base/nbr_audio_frame.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace nbr {

namespace {

std::atomic<uint32_t> g_total_buffer_octets{0};

void AddToTotal(size_t octets) {
  g_total_buffer_octets.fetch_add(static_cast<uint32_t>(octets),
                                  std::memory_order_relaxed);
}

// Subtracts only what the total can give back, so a miscount never wraps
// the total around.
void SubtractFromTotal(size_t octets) {
  if (octets == 0)
    return;
  uint32_t current = g_total_buffer_octets.load(std::memory_order_relaxed);
  while (octets <= current &&
         !g_total_buffer_octets.compare_exchange_weak(
             current, current - static_cast<uint32_t>(octets),
             std::memory_order_relaxed)) {
  }
}

}  // namespace

NBRAudioFrame::NBRAudioFrame(size_t capacity_octets, int32_t format)
    : format_(format) {
  if (capacity_octets > 0 && Reallocate(capacity_octets))
    muted_ = false;
}

NBRAudioFrame::NBRAudioFrame(const NBRAudioFrame& other)
    : muted_(other.muted_),
      sample_rate_hz_(other.sample_rate_hz_),
      num_channels_(other.num_channels_),
      samples_per_channel_(0),
      vad_activity_(other.vad_activity_),
      speech_type_(other.speech_type_),
      timestamp_(other.timestamp_),
      frame_time_(other.frame_time_),
      source_time_ms_(other.source_time_ms_),
      format_(other.format_) {
  const size_t size = other.data_size();
  if (size == 0 || other.data_ == nullptr || size > other.capacity_)
    return;
  if (!Reallocate(size))
    return;
  memcpy(data_, other.data_, size);
  samples_per_channel_ = other.samples_per_channel_;
}

NBRAudioFrame::~NBRAudioFrame() {
  free(data_);
  data_ = nullptr;
  SubtractFromTotal(capacity_);
  capacity_ = 0;
  samples_per_channel_ = 0;
}

uint32_t NBRAudioFrame::TotalBufferSize() {
  return g_total_buffer_octets.load(std::memory_order_relaxed);
}

bool NBRAudioFrame::IsStandardRate(int32_t rate) {
  switch (rate) {
    case 8000:
    case 16000:
    case 22050:
    case 32000:
    case 44100:
    case 48000:
    case 64000:
    case 96000:
    case 192000:
      return true;
    default:
      return false;
  }
}

size_t NBRAudioFrame::OctetsPerSample(int32_t format) {
  switch (format) {
    case kInt16:
      return 2;
    case kInt32:
    case kFloat32:
      return 4;
    default:
      return 0;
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

size_t NBRAudioFrame::data_size() const {
  return samples_per_channel_ * num_channels_ * OctetsPerSample(format_);
}

const int16_t* NBRAudioFrame::data() const {
  return format_ == kInt16 ? reinterpret_cast<const int16_t*>(data_) : nullptr;
}

const float* NBRAudioFrame::float_data() const {
  return format_ == kFloat32 ? reinterpret_cast<const float*>(data_) : nullptr;
}

const int32_t* NBRAudioFrame::int32_data() const {
  return format_ == kInt32 ? reinterpret_cast<const int32_t*>(data_) : nullptr;
}

int16_t* NBRAudioFrame::mutable_data() {
  return reinterpret_cast<int16_t*>(mutable_raw_data());
}

uint8_t* NBRAudioFrame::mutable_raw_data() {
  if (data_ != nullptr)
    muted_ = false;
  return data_;
}

bool NBRAudioFrame::Reallocate(size_t octets) {
  // malloc keeps the buffer aligned for every sample format.
  uint8_t* fresh = static_cast<uint8_t*>(malloc(octets));
  if (fresh == nullptr)
    return false;
  free(data_);
  data_ = fresh;
  if (octets > capacity_)
    AddToTotal(octets - capacity_);
  else
    SubtractFromTotal(capacity_ - octets);
  capacity_ = octets;
  return true;
}

void NBRAudioFrame::Mute() {
  if (muted_)
    return;
  if (data_ != nullptr)
    memset(data_, 0, capacity_);
  muted_ = true;
}

void NBRAudioFrame::ResetWithoutMuting() {
  sample_rate_hz_ = 0;
  num_channels_ = 0;
  samples_per_channel_ = 0;
  timestamp_ = 0;
  vad_activity_ = kVadUnknown;
  speech_type_ = kUndefined;
  frame_time_ = -1;
  source_time_ms_ = -1;
}

bool NBRAudioFrame::Reserve(size_t octets) {
  ReserveWithoutZeroing(octets);
  if (muted_ && data_ != nullptr)
    memset(data_, 0, capacity_);
  return capacity_ >= octets;
}

void NBRAudioFrame::ReserveWithoutZeroing(size_t octets) {
  if (octets > 0 && capacity_ < octets)
    Reallocate(octets);
}

void NBRAudioFrame::CopyFrom(const NBRAudioFrame& other) {
  if (this == &other)
    return;
  muted_ = other.muted_;
  sample_rate_hz_ = other.sample_rate_hz_;
  num_channels_ = other.num_channels_;
  vad_activity_ = other.vad_activity_;
  speech_type_ = other.speech_type_;
  timestamp_ = other.timestamp_;
  frame_time_ = other.frame_time_;
  source_time_ms_ = other.source_time_ms_;
  format_ = other.format_;
  const size_t size = other.data_size();
  // A source whose counts overstate its buffer copies nothing rather than
  // reading past it.
  if (size == 0 || other.data_ == nullptr || size > other.capacity_) {
    samples_per_channel_ = 0;
    return;
  }
  if (capacity_ < size && !Reallocate(size)) {
    samples_per_channel_ = 0;
    muted_ = true;
    return;
  }
  memcpy(data_, other.data_, size);
  samples_per_channel_ = other.samples_per_channel_;
}

bool NBRAudioFrame::UpdateData(const void* samples,
                               size_t octets,
                               int32_t format,
                               int32_t rate,
                               size_t channels) {
  if (samples == nullptr || octets == 0 || !IsStandardRate(rate) ||
      channels < 1 || channels > 4) {
    return false;
  }
  sample_rate_hz_ = rate;
  num_channels_ = channels;
  format_ = format;
  const size_t sample_size = OctetsPerSample(format);
  if (sample_size == 0)
    return false;
  if (capacity_ < octets && !Reallocate(octets)) {
    free(data_);
    data_ = nullptr;
    SubtractFromTotal(capacity_);
    capacity_ = 0;
    samples_per_channel_ = 0;
    muted_ = true;
    return false;
  }
  memcpy(data_, samples, octets);
  samples_per_channel_ = octets / sample_size / channels;
  muted_ = false;
  return true;
}

void NBRAudioFrame::CopyDataOut(void* dst,
                                size_t dst_size,
                                int32_t format,
                                size_t octets) const {
  if (dst == nullptr || dst_size == 0 || format == kNoFormat ||
      octets > dst_size) {
    return;
  }
  if (muted_) {
    memset(dst, 0, octets);
    return;
  }
  if (format != format_ || data_ == nullptr)
    return;
  memcpy(dst, data_, octets < capacity_ ? octets : capacity_);
}

void NBRAudioFrame::MonoToStereoInPlace() {
  const size_t n = samples_per_channel_;
  if (format_ != kInt16 || num_channels_ != 1 || n == 0 || data_ == nullptr ||
      n > capacity_ / sizeof(int16_t)) {
    return;
  }
  const size_t needed = n * 2 * sizeof(int16_t);
  if (capacity_ < needed) {
    uint8_t* fresh = static_cast<uint8_t*>(malloc(needed));
    if (fresh == nullptr)
      return;
    DuplicateMonoToStereo(reinterpret_cast<const int16_t*>(data_), n,
                          reinterpret_cast<int16_t*>(fresh));
    AddToTotal(needed - capacity_);
    free(data_);
    data_ = fresh;
    capacity_ = needed;
  } else {
    int16_t* s = reinterpret_cast<int16_t*>(data_);
    // Backwards, so every mono sample is read before its slot is written.
    for (size_t i = n; i-- > 0;) {
      const int16_t v = s[i];
      s[2 * i] = v;
      s[2 * i + 1] = v;
    }
  }
  num_channels_ = 2;
}

void NBRAudioFrame::StereoToMonoInPlace() {
  const size_t n = samples_per_channel_;
  if (format_ != kInt16 || num_channels_ != 2 || n == 0 || data_ == nullptr ||
      n > capacity_ / (2 * sizeof(int16_t))) {
    return;
  }
  int16_t* s = reinterpret_cast<int16_t*>(data_);
  for (size_t i = 0; i < n; ++i) {
    s[i] = static_cast<int16_t>(
        (static_cast<int32_t>(s[2 * i]) + static_cast<int32_t>(s[2 * i + 1])) >>
        1);
  }
  num_channels_ = 1;
}

void DuplicateMonoToStereo(const int16_t* mono,
                           size_t samples,
                           int16_t* stereo) {
  if (mono == nullptr || stereo == nullptr || samples == 0)
    return;
  for (size_t i = 0; i < samples; ++i) {
    stereo[2 * i] = mono[i];
    stereo[2 * i + 1] = mono[i];
  }
}

}  // namespace nbr
