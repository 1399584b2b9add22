#include "voice/dsp/vv_time_pitch_modifier.h"

#include <new>

#include "voice/base/voice_log.h"

namespace nbr {
namespace {

constexpr char kTpmClass[] = "VVTimePitchModifierImpl";
// Rates below this would make 10 ms frames of no samples.
constexpr int32_t kMinTpmSampleRate = 100;
// The vocoder's amplitude scale: a power threshold of 1073, about 1/1000 of
// the int16 full scale in amplitude.
constexpr float kTpmAmplitudeScale = 32768.0f;

int16_t ToSample(float v) {
  if (v > 32767.0f)
    v = 32767.0f;
  else if (v < -32767.0f)
    v = -32767.0f;
  else if (v != v)
    v = 0.0f;
  return static_cast<int16_t>(v);  // toward zero
}

}  // namespace

VVTimePitchModifierImpl::VVTimePitchModifierImpl() = default;

VVTimePitchModifierImpl::~VVTimePitchModifierImpl() {
  std::lock_guard<std::mutex> lock(mutex_);
  initialized_.store(false);
  ReleaseCore();
}

void VVTimePitchModifierImpl::ReleaseCore() {
  PhaseVocoderFree(core_);
  core_ = nullptr;
  buffers_.clear();
  buffers_.shrink_to_fit();
  channel_pointers_.clear();
}

void VVTimePitchModifierImpl::StoreConfig(const VVTimePitchConfig& config) {
  sample_rate_.store(config.sample_rate);
  channel_num_.store(config.channel_num);
  pitch_shift_.store(config.pitch_shift);
  speed_rate_percentage_.store(config.speed_rate_percentage);
}

void VVTimePitchModifierImpl::ApplyPitchAndSpeed(
    const VVTimePitchConfig& config) {
  // A value the vocoder refuses (a speed outside 50..200 percent) leaves
  // its previous setting in force.
  PhaseVocoderSetParam(core_, 3, static_cast<float>(config.pitch_shift));
  PhaseVocoderSetParam(
      core_, 2, static_cast<float>(config.speed_rate_percentage) / 100.0f);
}

int32_t VVTimePitchModifierImpl::tpm_init_with_config(
    const VVTimePitchConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (config.channel_num <= 0 || config.sample_rate < kMinTpmSampleRate ||
      config.pitch_shift < -12 || config.pitch_shift > 12) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] tpm param invalid, sample_rate=%d, channel_num=%d,"
        "pitch_shift=%d, speed_rate_percentage=%d",
        nimbra::kVoiceLogModule, kTpmClass, "tpm_init_with_config",
        config.sample_rate, config.channel_num, config.pitch_shift,
        config.speed_rate_percentage);
    return -1;
  }
  if (initialized_.load() && config.channel_num == channel_num_.load() &&
      config.sample_rate == sample_rate_.load()) {
    StoreConfig(config);
    ApplyPitchAndSpeed(config);
  } else {
    initialized_.store(false);
    ReleaseCore();
    StoreConfig(config);
    const int32_t out_length = config.sample_rate / 100;
    output_length_.store(out_length);
    // Until a core exists frames pass through untouched, 10 ms at a time.
    input_length_.store(out_length);
    core_ = PhaseVocoderCreate(static_cast<size_t>(config.channel_num),
                               static_cast<size_t>(out_length),
                               static_cast<float>(config.sample_rate));
    bool ok = core_ != nullptr;
    if (ok) {
      ApplyPitchAndSpeed(config);
      PhaseVocoderSetParam(core_, 4, kTpmAmplitudeScale);
      const size_t per_channel = 2 * static_cast<size_t>(out_length);
      try {
        buffers_.assign(static_cast<size_t>(config.channel_num) * per_channel,
                        0.0f);
        channel_pointers_.resize(static_cast<size_t>(config.channel_num));
      } catch (const std::bad_alloc&) {
        ok = false;
      }
      if (ok) {
        for (size_t c = 0; c < channel_pointers_.size(); ++c)
          channel_pointers_[c] = buffers_.data() + c * per_channel;
      }
    }
    if (!ok) {
      ReleaseCore();
      nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                             nimbra::kVoiceLogError, "[%s][%s][::%s] %s",
                             nimbra::kVoiceLogModule, kTpmClass,
                             "tpm_init_with_config", "tpm init failed");
      return -1;
    }
    initialized_.store(true);
  }
  size_t input_hop = 0, output_hop = 0;
  PhaseVocoderGetHops(core_, &input_hop, &output_hop);
  if (output_hop != static_cast<size_t>(output_length_.load())) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError, "[%s][%s][::%s] %s",
                           nimbra::kVoiceLogModule, kTpmClass,
                           "tpm_init_with_config", "tpm init failed");
    return -1;
  }
  input_length_.store(static_cast<int32_t>(input_hop));
  return 0;
}

int32_t VVTimePitchModifierImpl::get_config(VVTimePitchConfig* config) const {
  if (config != nullptr) {
    config->sample_rate = sample_rate_.load();
    config->channel_num = channel_num_.load();
    config->pitch_shift = pitch_shift_.load();
    config->speed_rate_percentage = speed_rate_percentage_.load();
  }
  return 0;
}

int32_t VVTimePitchModifierImpl::get_input_length(int32_t* length) const {
  if (length != nullptr)
    *length = input_length_.load();
  return 0;
}

int32_t VVTimePitchModifierImpl::tpm_process_frame(NBRAudioFrame* frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialized_.load())
    return 0;
  if (frame == nullptr)
    return -1;
  const int32_t channels = channel_num_.load();
  const int32_t in_length = input_length_.load();
  const int32_t out_length = output_length_.load();
  const int32_t rate = sample_rate_.load();
  const int32_t frame_channels = static_cast<int32_t>(frame->num_channels());
  const int32_t frame_length =
      static_cast<int32_t>(frame->samples_per_channel());
  if (frame_channels != channels || frame_length != in_length ||
      frame->sample_rate_hz() != rate ||
      static_cast<size_t>(frame_length) != frame->samples_per_channel()) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] tmp error, ch=%d(e:%d), len=%d(e:%d), fs=%d(e:%d)",
        nimbra::kVoiceLogModule, kTpmClass, "tpm_process_frame", frame_channels,
        channels, frame_length, in_length, frame->sample_rate_hz(), rate);
    return -1;
  }
  const size_t ch = static_cast<size_t>(channels);
  const size_t in_samples = static_cast<size_t>(in_length) * ch;
  const size_t out_samples = static_cast<size_t>(out_length) * ch;
  const int16_t* in = frame->data();
  if (in == nullptr || frame->capacity() < in_samples * sizeof(int16_t)) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] frame holds %zu octets, %zu int16 samples needed",
        nimbra::kVoiceLogModule, kTpmClass, "tpm_process_frame",
        in == nullptr ? size_t{0} : frame->capacity(), in_samples);
    return -1;
  }
  for (size_t i = 0; i < static_cast<size_t>(in_length); ++i) {
    for (size_t c = 0; c < ch; ++c)
      channel_pointers_[c][i] = static_cast<float>(in[i * ch + c]);
  }
  PhaseVocoderProcess(core_, channel_pointers_.data(),
                      static_cast<size_t>(in_length), channel_pointers_.data(),
                      static_cast<size_t>(out_length));
  // Growing the buffer drops its contents, which are in the planar buffers.
  if (!frame->Reserve(out_samples * sizeof(int16_t))) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][%s][::%s] frame buffer of %zu octets failed",
                           nimbra::kVoiceLogModule, kTpmClass,
                           "tpm_process_frame", out_samples * sizeof(int16_t));
    return -1;
  }
  frame->set_samples_per_channel(static_cast<size_t>(out_length));
  int16_t* out = frame->mutable_data();
  for (size_t i = 0; i < static_cast<size_t>(out_length); ++i) {
    for (size_t c = 0; c < ch; ++c)
      out[i * ch + c] = ToSample(channel_pointers_[c][i]);
  }
  current_pitch_.store(PhaseVocoderGetParam(core_, 3));
  current_speed_.store(PhaseVocoderGetParam(core_, 2));
  return 0;
}

int32_t VVTimePitchModifierImpl::get_current_state(float* pitch,
                                                   float* speed) const {
  if (pitch != nullptr)
    *pitch = current_pitch_.load();
  if (speed != nullptr)
    *speed = current_speed_.load();
  return 0;
}

int32_t VVTimePitchModifierImpl::reset() {
  // Under the lock: clearing the history while another thread processes
  // would tear the vocoder's buffers.
  std::lock_guard<std::mutex> lock(mutex_);
  if (initialized_.load())
    PhaseVocoderReset(core_);
  return 0;
}

std::unique_ptr<VVTimePitchModifier> create_vv_time_pitch_modifier(
    const VVTimePitchConfig& config) {
  auto modifier = std::make_unique<VVTimePitchModifierImpl>();
  const int32_t result = modifier->tpm_init_with_config(config);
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
