#include "voice/vad/voice_detection_impl.h"

#include "voice/base/voice_checks.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"

namespace nbr {

int VoiceDetectionModeForLikelihood(int likelihood) {
  if (likelihood >= VoiceDetectionImpl::LikelihoodVeryLow &&
      likelihood <= VoiceDetectionImpl::LikelihoodHigh) {
    return 3 - likelihood;
  }
  return 2;
}

VoiceDetectionImpl::VoiceDetectionImpl(pthread_mutex_t* mutex)
    : mutex_(mutex) {}

VoiceDetectionImpl::~VoiceDetectionImpl() = default;

int VoiceDetectionImpl::SetEnabled(bool enabled) {
  nimbra::ScopedMutexLock lock(mutex_);
  if (enabled_ != enabled) {
    enabled_ = enabled;
    Initialize(sample_rate_hz_);
  }
  return 0;
}

bool VoiceDetectionImpl::IsEnabled() {
  nimbra::ScopedMutexLock lock(mutex_);
  return enabled_;
}

bool VoiceDetectionImpl::HasVoice() {
  nimbra::ScopedMutexLock lock(mutex_);
  return has_voice_;
}

int VoiceDetectionImpl::SetHasVoice(bool has_voice) {
  nimbra::ScopedMutexLock lock(mutex_);
  has_voice_ = has_voice;
  external_decision_ = true;
  return 0;
}

int VoiceDetectionImpl::SetLikelihood(int likelihood) {
  nimbra::ScopedMutexLock lock(mutex_);
  likelihood_ = likelihood;
  // The mode is always valid, so the detector's answer says nothing new.
  if (enabled_ && state_ != nullptr)
    FrameVad::SetMode(state_.get(),
                      VoiceDetectionModeForLikelihood(likelihood));
  return 0;
}

int VoiceDetectionImpl::GetLikelihood() {
  nimbra::ScopedMutexLock lock(mutex_);
  return likelihood_;
}

int VoiceDetectionImpl::SetFrameSizeMs(int frame_size_ms) {
  nimbra::ScopedMutexLock lock(mutex_);
  frame_size_ms_ = frame_size_ms;
  Initialize(sample_rate_hz_);
  return 0;
}

int VoiceDetectionImpl::GetFrameSizeMs() {
  nimbra::ScopedMutexLock lock(mutex_);
  return frame_size_ms_;
}

void VoiceDetectionImpl::Initialize(int sample_rate_hz) {
  nimbra::ScopedMutexLock lock(mutex_);
  sample_rate_hz_ = sample_rate_hz;
  std::unique_ptr<FrameVad, FrameVadDeleter> fresh;
  if (enabled_) {
    fresh.reset(FrameVad::Create());
    if (fresh != nullptr && FrameVad::Init(fresh.get()) != 0)
      fresh.reset();
    // Without a detector the component detects nothing until the next
    // Initialize; the old detector goes all the same.
    if (fresh == nullptr)
      nimbra::FatalLog(__FILE__, __LINE__, "state_");
  }
  std::unique_ptr<FrameVad, FrameVadDeleter> previous = std::move(state_);
  state_ = std::move(fresh);
  external_decision_ = false;
  const int64_t samples =
      static_cast<int64_t>(frame_size_ms_) * sample_rate_hz / 1000;
  frame_size_samples_ = samples > 0 ? static_cast<size_t>(samples) : 0;
  SetLikelihood(likelihood_);
  // `previous` is freed here, after the new detector is in place.
}

void VoiceDetectionImpl::ProcessCapture(VoiceAudioBuffer* buffer) {
  nimbra::ScopedMutexLock lock(mutex_);
  if (!enabled_ || buffer == nullptr)
    return;
  if (external_decision_) {
    external_decision_ = false;
    return;
  }
  if (state_ == nullptr)
    return;
  // The detector reads frame_size_samples_ samples; the low band holds
  // FramesPerBand(), so a longer frame setting is refused here rather than
  // read past the band.
  if (frame_size_samples_ > buffer->FramesPerBand())
    return;
  const int16_t* low_band = buffer->MonoLowBand();
  const int result = FrameVad::Process(state_.get(), sample_rate_hz_, low_band,
                                       frame_size_samples_);
  if (result == 1) {
    has_voice_ = true;
    buffer->SetVadActivity(0);
  } else if (result == 0) {
    has_voice_ = false;
    buffer->SetVadActivity(1);
  }
}

}  // namespace nbr
