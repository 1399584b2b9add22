#include "voice/signal/vv_time_pitch_modifier.h"

#include <algorithm>

#include "voice/base/voice_log.h"

namespace nbr {

int32_t VVTimePitchModifier::Reconfigure(const VVTimePitchConfig& config) {
  if (config.sample_rate < 8000 || config.sample_rate > 192000 ||
      config.channels < 1 || config.channels > 2 ||
      config.pitch_semitones < -12 || config.pitch_semitones > 12 ||
      config.speed_percent < 50 || config.speed_percent > 200) {
    return -1;
  }
  config_ = config;
  return 0;
}

size_t VVTimePitchModifier::RequiredInput(size_t output_samples) const {
  return output_samples * static_cast<size_t>(config_.speed_percent) / 100;
}

void VVTimePitchModifier::Process(NBRAudioFrame* frame) {
  if (frame == nullptr || frame->data() == nullptr)
    return;
  const size_t channels = frame->num_channels();
  const size_t in_spc = frame->samples_per_channel();
  const size_t out_spc = static_cast<size_t>(frame->sample_rate_hz() / 100);
  if (channels == 0 || in_spc == 0 || out_spc == 0)
    return;
  const int16_t* in = frame->data();
  scratch_.resize(out_spc * channels);
  for (size_t i = 0; i < out_spc; ++i) {
    // Position of output sample i in the input, in 1/65536 steps.
    const uint64_t pos = static_cast<uint64_t>(i) * in_spc * 65536 / out_spc;
    const size_t k = static_cast<size_t>(pos >> 16);
    const int32_t frac = static_cast<int32_t>(pos & 0xffff);
    const size_t k1 = std::min(k + 1, in_spc - 1);
    for (size_t c = 0; c < channels; ++c) {
      const int32_t a = in[k * channels + c];
      const int32_t b = in[k1 * channels + c];
      scratch_[i * channels + c] =
          static_cast<int16_t>(a + (((b - a) * frac) >> 16));
    }
  }
  frame->Reserve(scratch_.size() * sizeof(int16_t));
  std::copy(scratch_.begin(), scratch_.end(), frame->mutable_data());
  frame->set_samples_per_channel(out_spc);
}

std::unique_ptr<VVTimePitchModifier> create_vv_time_pitch_modifier(
    const VVTimePitchConfig& config) {
  auto modifier = std::make_unique<VVTimePitchModifier>();
  const int32_t result = modifier->Reconfigure(config);
  if (result != 0) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] init tpm failed: %d", nimbra::kVoiceLogModule,
        "VVTimePitchModifierFactory", "create_vv_time_pitch_modifier",
        static_cast<int>(result));
    return nullptr;
  }
  return modifier;
}

}  // namespace nbr
