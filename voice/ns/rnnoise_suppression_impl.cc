#include "voice/ns/rnnoise_suppression_impl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/engine/not_available.h"
#include "voice/base/voice_checks.h"
#include "voice/base/voice_log.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"

namespace nbr {

namespace {

constexpr char kRnnoiseClass[] = "RNNoiseSuppressionImpl";

}  // namespace

RNNoiseSuppressionImpl::RNNoiseSuppressionImpl(
    pthread_mutex_t* lock,
    std::shared_ptr<const DenoiserWeights> weights)
    : lock_(lock),
      fixed_weights_(weights != nullptr),
      weights_(std::move(weights)) {
  if (!fixed_weights_) {
    weights_ = CurrentDenoiserWeights();
  }
  has_weights_.store(weights_ != nullptr);
}

RNNoiseSuppressionImpl::~RNNoiseSuppressionImpl() = default;

void RNNoiseSuppressionImpl::Initialize(uint64_t channels) {
  nimbra::ScopedMutexLock lock(lock_);
  channels_ = channels;
  if (!fixed_weights_) {
    weights_ = CurrentDenoiserWeights();
    has_weights_.store(weights_ != nullptr);
  }
  std::vector<StateHolder> fresh;
  if (enabled_ && channels > 0) {
    fresh.resize(channels);
    for (StateHolder& holder : fresh) {
      holder.reset(CreateDenoiserState());
      if (!holder) {
        nimbra::FatalLog("nbr_rnnoise_suppression_impl", 22, "state_");
      }
    }
  }
  states_.swap(fresh);
  nimbra::VoiceLogPrintf(
      nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogInfo,
      "[%s][%s][::%s] Initialize RNNoise suppression. Channels:%d, "
      "Enabled:%d",
      nimbra::kVoiceLogModule, kRnnoiseClass, "Initialize",
      static_cast<int>(channels_), enabled_ ? 1 : 0);
  fresh.clear();
}

int32_t RNNoiseSuppressionImpl::SetEnabled(bool enabled) {
  nimbra::ScopedMutexLock lock(lock_);
  if (enabled != enabled_) {
    enabled_ = enabled;
    Initialize(channels_);
  }
  return 0;
}

bool RNNoiseSuppressionImpl::IsEnabled() const {
  nimbra::ScopedMutexLock lock(lock_);
  return enabled_;
}

void RNNoiseSuppressionImpl::SetLevel(int32_t level) {
  nimbra::ScopedMutexLock lock(lock_);
  level_ = std::max(0, std::min(3, level));
}

int32_t RNNoiseSuppressionImpl::GetLevel() const {
  nimbra::ScopedMutexLock lock(lock_);
  return level_;
}

std::vector<int32_t> RNNoiseSuppressionImpl::Process(VoiceAudioBuffer* buffer) {
  std::vector<int32_t> flags;
  ProcessInto(buffer, &flags);
  return flags;
}

void RNNoiseSuppressionImpl::ProcessInto(VoiceAudioBuffer* buffer,
                                         std::vector<int32_t>* out) {
  if (out == nullptr)
    return;
  std::vector<int32_t>& flags = *out;
  if (buffer == nullptr) {
    flags.clear();
    return;
  }
  const size_t channels = buffer->ChannelCount();
  flags.assign(channels, 0);
  nimbra::ScopedMutexLock lock(lock_);
  if (!enabled_) {
    return;
  }
  if (!weights_) {
    vexo::NotAvailableVoid(kRnnoiseClass, "Process");
    return;
  }
  if (buffer->FramesPerBand() != static_cast<size_t>(kDenoiserFrameSize)) {
    // The denoiser works on bands of 10 ms at 16 kHz only.
    if (!frame_size_logged_) {
      frame_size_logged_ = true;
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
          "[%s][%s][::%s] bands of %zu samples, expected %d; the buffer "
          "passes unchanged",
          nimbra::kVoiceLogModule, kRnnoiseClass, "Process",
          buffer->FramesPerBand(), kDenoiserFrameSize);
    }
    return;
  }
  ++frame_count_;
  for (size_t i = 0; i < buffer->ChannelCount(); ++i) {
    if (i >= states_.size() || !states_[i]) {
      if (!missing_state_logged_) {
        missing_state_logged_ = true;
        nimbra::VoiceLogPrintf(
            nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
            "[%s][%s][::%s] channel %zu of %zu has no denoiser state (%zu "
            "states); such channels pass unchanged",
            nimbra::kVoiceLogModule, kRnnoiseClass, "Process", i, channels,
            states_.size());
      }
      continue;
    }
    last_input_energy_ = 0.f;
    last_output_energy_ = 0.f;
    const int16_t* const* input = buffer->BandsOfChannelI16Const(i);
    const int bands = static_cast<int>(buffer->BandCount());
    int16_t* const* output = buffer->BandsOfChannelI16(i);
    DenoiseFrame(states_[i].get(), weights_.get(), input, bands, output,
                 &last_input_energy_, &last_output_energy_, level_, &flags[i]);
    if (frame_count_ < kReportPeriod) {
      input_energy_sum_ += last_input_energy_;
      output_energy_sum_ += last_output_energy_;
    } else {
      suppression_db_.store(static_cast<float>(
          10.0 *
          std::log10((static_cast<double>(input_energy_sum_) + 1e-20) /
                     (static_cast<double>(output_energy_sum_) + 1e-20))));
      input_energy_sum_ = 0.f;
      output_energy_sum_ = 0.f;
      frame_count_ = 0;
    }
  }
}

float RNNoiseSuppressionImpl::GetSuppressionDb() const {
  return has_weights_.load() ? suppression_db_.load() : 0.f;
}

size_t RNNoiseSuppressionImpl::StateCount() const {
  nimbra::ScopedMutexLock lock(lock_);
  return states_.size();
}

const DenoiserState* RNNoiseSuppressionImpl::StateForTesting(
    size_t channel) const {
  nimbra::ScopedMutexLock lock(lock_);
  return channel < states_.size() ? states_[channel].get() : nullptr;
}

}  // namespace nbr
