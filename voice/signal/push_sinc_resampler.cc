#include "voice/signal/push_sinc_resampler.h"

#include <string.h>

#include "voice/base/sample_conversions.h"
#include "voice/base/voice_checks.h"

namespace nbr {

PushSincResampler::PushSincResampler(size_t source_frames,
                                     size_t destination_frames)
    : resampler_(std::make_unique<SincResampler>(
          destination_frames > 0
              ? static_cast<double>(source_frames) / destination_frames
              : 1.0,
          source_frames,
          this)),
      destination_frames_(destination_frames) {}

PushSincResampler::~PushSincResampler() = default;

size_t PushSincResampler::Resample(const int16_t* source,
                                   size_t source_length,
                                   int16_t* destination,
                                   size_t destination_capacity) {
  if (source == nullptr || destination == nullptr)
    return 0;
  // Checked before the chunk is taken, so a refused call keeps the state.
  if (!VOICE_CHECK_GE(destination_capacity, destination_frames_))
    return 0;
  if (!float_buffer_)
    float_buffer_.reset(new float[destination_frames_]);
  source_ptr_int_ = source;
  const size_t produced =
      Resample(static_cast<const float*>(nullptr), source_length,
               float_buffer_.get(), destination_frames_);
  source_ptr_int_ = nullptr;
  if (produced == 0)
    return 0;
  nimbra::FloatS16ToS16(float_buffer_.get(), destination_frames_, destination);
  return destination_frames_;
}

size_t PushSincResampler::Resample(const float* source,
                                   size_t source_length,
                                   float* destination,
                                   size_t destination_capacity) {
  if (!VOICE_CHECK_EQ(source_length, resampler_->request_frames()) ||
      !VOICE_CHECK(resampler_->valid())) {
    return 0;
  }
  if (!VOICE_CHECK(destination != nullptr) ||
      !VOICE_CHECK_GE(destination_capacity, destination_frames_)) {
    return 0;
  }
  if (source == nullptr && source_ptr_int_ == nullptr)
    return 0;
  source_ptr_ = source;
  source_available_ = source_length;
  // The first pass primes the buffer with half a kernel of silence; its
  // output is overwritten below.
  if (first_pass_)
    resampler_->Resample(resampler_->ChunkSize(), destination);
  resampler_->Resample(destination_frames_, destination);
  source_ptr_ = nullptr;
  return destination_frames_;
}

void PushSincResampler::Run(size_t frames, float* destination) {
  if (first_pass_) {
    memset(destination, 0, frames * sizeof(float));
    first_pass_ = false;
    return;
  }
  if (!VOICE_CHECK_EQ(source_available_, frames)) {
    // Cannot happen with whole chunks; silence rather than a read past the
    // caller's chunk.
    memset(destination, 0, frames * sizeof(float));
    return;
  }
  if (source_ptr_ != nullptr) {
    memcpy(destination, source_ptr_, frames * sizeof(float));
  } else {
    for (size_t i = 0; i < frames; ++i)
      destination[i] = static_cast<float>(source_ptr_int_[i]);
  }
  source_available_ -= frames;
}

}  // namespace nbr
