#include "voice/effects/smart_mix_processor.h"

#include <math.h>
#include <string.h>

#include <new>

#include "voice/base/voice_log.h"

namespace nbr {

namespace smart_mix_processor_internal {

// Mixer parameter numbers of the five values, in the order they are set.
constexpr int kCoreParams[SmartMixProcessor::kParamCount] = {8, 11, 9, 10, 2};
constexpr int kCoreBypass = 6;  // non-zero: every stream's normaliser off

}  // namespace smart_mix_processor_internal

SmartMixProcessor* SmartMixProcessor::Create(int32_t sample_rate) {
  SmartMixProcessor* p = new (std::nothrow) SmartMixProcessor(sample_rate);
  if (p != nullptr && p->core_ != nullptr) {
    p->SetParams(p->params_[0], p->params_[1], p->params_[2], p->params_[3],
                 p->params_[4]);
  }
  return p;
}

SmartMixProcessor::SmartMixProcessor(int32_t sample_rate)
    : sample_rate_(sample_rate), work_(2 * kMaxFrames, 0) {
  core_ = SmartMixerCreate(static_cast<float>(sample_rate));
  // The mixer starts with normalisation on, the flag off: bring them into
  // line so that the first SetLoudnormEnabled(false) is not a no-op.
  if (core_ != nullptr)
    SmartMixerSetParam(core_, smart_mix_processor_internal::kCoreBypass, 1.0f);
}

SmartMixProcessor::~SmartMixProcessor() {
  SmartMixerFree(core_);
}

void SmartMixProcessor::SetLoudnormEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (enabled == loudnorm_)
    return;
  loudnorm_ = enabled;
  if (core_ != nullptr) {
    SmartMixerSetParam(core_, smart_mix_processor_internal::kCoreBypass,
                       enabled ? 0.0f : 1.0f);
  }
}

bool SmartMixProcessor::loudnorm_enabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loudnorm_;
}

void SmartMixProcessor::SetParams(float ducker_gain,
                                  float ducker_hold,
                                  float ducker_attack,
                                  float ducker_release,
                                  float max_gain) {
  std::lock_guard<std::mutex> lock(mutex_);
  const float values[kParamCount] = {ducker_gain, ducker_hold, ducker_attack,
                                     ducker_release, max_gain};
  memcpy(params_, values, sizeof(params_));
  ApplyParamsLocked();
}

void SmartMixProcessor::ApplyParamsLocked() {
  if (core_ == nullptr)
    return;
  for (int i = 0; i < kParamCount; ++i) {
    SmartMixerSetParam(core_, smart_mix_processor_internal::kCoreParams[i],
                       params_[i]);
  }
}

void SmartMixProcessor::MuteOutput(NBRAudioFrame* output,
                                   size_t octets,
                                   const char* why) {
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogError, "[%s][%s][::%s] %s",
                         nimbra::kVoiceLogModule, "nbr::SmartMixProcessor",
                         "Process", why);
  if (output->Reserve(octets) && output->mutable_data() != nullptr)
    memset(output->mutable_data(), 0, octets);
}

void SmartMixProcessor::Process(const std::vector<NBRAudioFrame*>& inputs,
                                const std::vector<int32_t>& ids,
                                NBRAudioFrame* output) {
  if (output == nullptr)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t n = output->samples_per_channel();
  const size_t channels = output->num_channels();
  if (n == 0 || channels == 0)
    return;
  const size_t octets = n * channels * sizeof(int16_t);
  if (core_ == nullptr || n > kMaxFrames) {
    // Logged once per cause; the output is silence rather than stale data.
    bool& logged = core_ == nullptr ? logged_no_core_ : logged_oversize_;
    if (!logged) {
      logged = true;
      MuteOutput(output, octets,
                 core_ == nullptr
                     ? "no smart mixer, output muted"
                     : "more than 1024 samples per channel, output muted");
    } else if (output->Reserve(octets)) {
      memset(output->mutable_data(), 0, octets);
    }
    return;
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    NBRAudioFrame* in = inputs[i];
    if (in == nullptr)
      continue;
    SmartMixerSource source;
    source.id = i < ids.size() ? ids[i] : 0;
    source.stereo = in->num_channels() == 2 ? 1 : 0;
    // The mixer reads its frame length from every source: one of another
    // length or layout joins as silence.
    const bool fits = in->samples_per_channel() == n &&
                      (in->num_channels() == 1 || in->num_channels() == 2) &&
                      in->data() != nullptr &&
                      in->capacity() >= n * in->num_channels() * 2;
    source.samples = fits ? in->mutable_data() : nullptr;
    SmartMixerAddSource(core_, source);
  }
  output->Reserve(channels * kMaxFrames * sizeof(int16_t));
  int16_t* out = output->mutable_data();
  if (out == nullptr)
    return;
  if (channels == 2) {
    SmartMixerMix(core_, out, n);
    return;
  }
  SmartMixerMix(core_, work_.data(), n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t c = 0; c < channels; ++c)
      out[i * channels + c] = c == 0 ? work_[2 * i] : 0;
  }
}

}  // namespace nbr
