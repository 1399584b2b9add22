#include "voice/agc/gain_control_impl.h"

#include "base/engine/not_available.h"
#include "voice/base/voice_checks.h"
#include "voice/base/voice_log.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"

namespace nimbra {

namespace {

// The gain control's dumper takes the counter's current value; the proxy's
// counter advances per instance.
std::atomic<int> g_gain_control_dumper_instances{0};
std::atomic<int> g_volume_proxy_dumper_instances{0};

constexpr size_t kMaxBandsPerChannel = 3;
constexpr size_t kMaxAgcChannels = 8;

const char kGainControlClass[] = "GainControlImpl";
const char kVolumeProxyComponent[] = "GainControlVolumeProxy";

int16_t CoreMode(int32_t mode) {
  switch (mode) {
    case 0:
      return kAgcModeAdaptiveAnalog;
    case 1:
      return kAgcModeAdaptiveDigital;
    case 2:
      return kAgcModeFixedDigital;
    default:
      return -1;
  }
}

}  // namespace

GainControlImpl::AgcChannel::~AgcChannel() {
  agc_free(state);
}

GainControlImpl::GainControlImpl(pthread_mutex_t* capture_mutex)
    : capture_mutex_(capture_mutex),
      dumper_(g_gain_control_dumper_instances.load()) {}

GainControlImpl::~GainControlImpl() = default;

AgcState* GainControlImpl::CreateState() {
  return agc_create();
}

AgcState* GainControlImpl::channel_state(size_t i) const {
  return i < channels_.size() && channels_[i] ? channels_[i]->state : nullptr;
}

int32_t GainControlImpl::set_enabled(bool enable) {
  ScopedMutexLock lock(capture_mutex_);
  const bool switching_on = enable && !on_;
  on_ = enable;
  // Before the first initialize there is no format to initialise for; the
  // flag is only stored.
  if (switching_on && channel_count_ && sample_rate_)
    initialize(*channel_count_, *sample_rate_);
  return kGainControlOk;
}

bool GainControlImpl::enabled() const {
  ScopedMutexLock lock(capture_mutex_);
  return on_;
}

int32_t GainControlImpl::set_analog_level(int32_t level) {
  ScopedMutexLock lock(capture_mutex_);
  level_given_ = true;
  if (level < level_min_ || level > level_max_)
    return kGainControlBadParameter;
  current_level_ = level;
  return kGainControlOk;
}

int32_t GainControlImpl::analog_level() const {
  ScopedMutexLock lock(capture_mutex_);
  return current_level_;
}

int32_t GainControlImpl::set_mode(int32_t mode) {
  ScopedMutexLock lock(capture_mutex_);
  if (mode < 0 || mode > 2)
    return kGainControlBadParameter;
  mode_ = mode;
  if (channel_count_ && sample_rate_)
    initialize(*channel_count_, *sample_rate_);
  return kGainControlOk;
}

int32_t GainControlImpl::mode() const {
  ScopedMutexLock lock(capture_mutex_);
  return mode_;
}

int32_t GainControlImpl::set_target_level(int32_t level) {
  if (level < 0 || level > 31)
    return kGainControlBadParameter;
  ScopedMutexLock lock(capture_mutex_);
  target_dbfs_ = level;
  return Reconfigure();
}

int32_t GainControlImpl::target_level() const {
  ScopedMutexLock lock(capture_mutex_);
  return target_dbfs_;
}

int32_t GainControlImpl::set_compression_gain(int32_t gain) {
  if (gain < 0 || gain > 90)
    return kGainControlBadParameter;
  ScopedMutexLock lock(capture_mutex_);
  gain_db_ = gain;
  return Reconfigure();
}

int32_t GainControlImpl::compression_gain() const {
  ScopedMutexLock lock(capture_mutex_);
  return gain_db_;
}

int32_t GainControlImpl::set_limiter_enabled(bool enable) {
  ScopedMutexLock lock(capture_mutex_);
  limiter_on_ = enable;
  return Reconfigure();
}

bool GainControlImpl::limiter_enabled() const {
  ScopedMutexLock lock(capture_mutex_);
  return limiter_on_;
}

int32_t GainControlImpl::set_level_limits(int32_t minimum, int32_t maximum) {
  if (maximum < minimum || minimum < 0 || maximum > 65535)
    return kGainControlBadParameter;
  std::optional<size_t> channels;
  std::optional<int32_t> rate;
  {
    ScopedMutexLock lock(capture_mutex_);
    level_min_ = minimum;
    level_max_ = maximum;
    channels = channel_count_;
    rate = sample_rate_;
  }
  if (channels && rate)
    initialize(*channels, *rate);
  return kGainControlOk;
}

int32_t GainControlImpl::level_minimum() const {
  ScopedMutexLock lock(capture_mutex_);
  return level_min_;
}

int32_t GainControlImpl::level_maximum() const {
  ScopedMutexLock lock(capture_mutex_);
  return level_max_;
}

bool GainControlImpl::saturation_warning() const {
  ScopedMutexLock lock(capture_mutex_);
  return saturated_;
}

int32_t GainControlImpl::Reconfigure() {
  AgcConfig config;
  config.target_level_dbfs = static_cast<int16_t>(target_dbfs_);
  config.compression_gain_db = static_cast<int16_t>(gain_db_);
  config.limiter_enable = limiter_on_ ? 1 : 0;
  int32_t result = kGainControlOk;
  for (const auto& channel : channels_) {
    if (!channel || channel->state == nullptr)
      continue;
    const int32_t rc = agc_set_config(channel->state, config);
    if (rc != 0)
      result = rc;
  }
  return result;
}

void GainControlImpl::initialize(size_t channel_count, int32_t sample_rate) {
  ScopedMutexLock lock(capture_mutex_);
  channel_count_ = channel_count;
  sample_rate_ = sample_rate;
  if (!on_)
    return;
  if (channel_count > kMaxAgcChannels) {
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogWarning,
                   "[%s][%s][::%s] %zu channels, using the first %zu",
                   kVoiceLogModule, kGainControlClass, "initialize",
                   channel_count, kMaxAgcChannels);
    channel_count = kMaxAgcChannels;
  }
  channels_.resize(channel_count);
  for (auto& channel : channels_) {
    if (!channel) {
      AgcState* state = CreateState();
      if (state == nullptr)
        FatalLog("gain_control_impl", 47, "state_");
      channel = std::make_unique<AgcChannel>(state);
    }
    if (channel->state != nullptr) {
      agc_init(channel->state, level_min_, level_max_, CoreMode(mode_),
               static_cast<uint32_t>(sample_rate));
    }
    channel->level = current_level_;
  }
  AgcConfig config;
  config.target_level_dbfs = static_cast<int16_t>(target_dbfs_);
  config.compression_gain_db = static_cast<int16_t>(gain_db_);
  config.limiter_enable = limiter_on_ ? 1 : 0;
  for (const auto& channel : channels_) {
    if (channel->state != nullptr)
      agc_set_config(channel->state, config);
  }
}

bool GainControlImpl::ChannelsUsable(const char* operation) const {
  for (const auto& channel : channels_) {
    if (!channel || channel->state == nullptr) {
      VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError,
                     "[%s][%s][::%s] no AGC state for a channel",
                     kVoiceLogModule, kGainControlClass, operation);
      return false;
    }
  }
  return true;
}

void GainControlImpl::ReportRefusedFrame(const char* operation,
                                         size_t channels,
                                         size_t frames) {
  if (refused_frame_logged_)
    return;
  refused_frame_logged_ = true;
  VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogWarning,
                 "[%s][%s][::%s] frame of %zu channels x %zu samples refused, "
                 "passed unchanged",
                 kVoiceLogModule, kGainControlClass, operation, channels,
                 frames);
}

int32_t GainControlImpl::AnalyzeCaptureBands(int16_t* const* const* bands,
                                             size_t num_channels,
                                             size_t num_bands,
                                             size_t frames) {
  ScopedMutexLock lock(capture_mutex_);
  if (!on_)
    return kGainControlOk;
  if (!channel_count_ || num_channels != *channel_count_)
    initialize(num_channels, sample_rate_.value_or(0));
  if (!ChannelsUsable("analyze_capture"))
    return kGainControlCoreError;
  if (channels_.size() < num_channels || bands == nullptr) {
    ReportRefusedFrame("analyze_capture", num_channels, frames);
    return kGainControlCoreError;
  }
  if (mode_ == 0) {
    for (size_t i = 0; i < num_channels; ++i) {
      channels_[i]->level = current_level_;
      if (agc_add_mic(channels_[i]->state, bands[i], num_bands, frames) != 0) {
        ReportRefusedFrame("analyze_capture", num_channels, frames);
        return kGainControlCoreError;
      }
    }
  } else if (mode_ == 1) {
    for (size_t i = 0; i < num_channels; ++i) {
      int32_t level = 0;
      const int rc = agc_virtual_mic(channels_[i]->state, bands[i], num_bands,
                                     frames, current_level_, &level);
      channels_[i]->level = level;
      if (rc != 0) {
        ReportRefusedFrame("analyze_capture", num_channels, frames);
        return kGainControlCoreError;
      }
    }
  }
  return kGainControlOk;
}

int32_t GainControlImpl::ProcessCaptureBands(int16_t* const* const* bands,
                                             size_t num_channels,
                                             size_t num_bands,
                                             size_t frames,
                                             bool stream_has_echo) {
  ScopedMutexLock lock(capture_mutex_);
  if (!on_)
    return kGainControlOk;
  if (mode_ == 0 && !level_given_)
    return kGainControlLevelNotGiven;
  if (!ChannelsUsable("process_capture"))
    return kGainControlCoreError;
  if (bands == nullptr || num_channels > channels_.size()) {
    ReportRefusedFrame("process_capture", num_channels, frames);
    return kGainControlCoreError;
  }
  saturated_ = false;
  for (size_t i = 0; i < num_channels; ++i) {
    int32_t level_out = 0;
    uint8_t saturation = 0;
    const int rc =
        agc_process(channels_[i]->state, bands[i], num_bands, frames, bands[i],
                    channels_[i]->level.value_or(0), &level_out,
                    stream_has_echo ? 1 : 0, &saturation);
    if (rc != 0) {
      ReportRefusedFrame("process_capture", num_channels, frames);
      return kGainControlCoreError;
    }
    channels_[i]->level = level_out;
    if (saturation == 1)
      saturated_ = true;
  }
  if (mode_ == 0) {
    const size_t count = channel_count_.value_or(0);
    if (count > 0) {
      uint64_t sum = 0;
      for (const auto& channel : channels_)
        sum += static_cast<uint32_t>(channel->level.value_or(0));
      current_level_ = static_cast<int32_t>(sum / count);
    }
  }
  level_given_ = false;
  return kGainControlOk;
}

int32_t GainControlImpl::analyze_capture(nbr::VoiceAudioBuffer* audio) {
  ScopedMutexLock lock(capture_mutex_);
  if (!on_)
    return kGainControlOk;
  if (audio == nullptr)
    return kGainControlCoreError;
  const size_t channels = audio->ChannelCount();
  const size_t num_bands = audio->BandCount();
  if (channels > kMaxAgcChannels || num_bands > kMaxBandsPerChannel ||
      num_bands == 0) {
    ReportRefusedFrame("analyze_capture", channels, audio->FramesPerBand());
    return kGainControlCoreError;
  }
  int16_t* const* bands[kMaxAgcChannels];
  for (size_t c = 0; c < channels; ++c)
    bands[c] = audio->BandsOfChannelI16(c);
  return AnalyzeCaptureBands(bands, channels, num_bands,
                             audio->FramesPerBand());
}

int32_t GainControlImpl::process_capture(nbr::VoiceAudioBuffer* audio,
                                         bool stream_has_echo) {
  ScopedMutexLock lock(capture_mutex_);
  if (!on_)
    return kGainControlOk;
  if (mode_ == 0 && !level_given_)
    return kGainControlLevelNotGiven;
  if (audio == nullptr)
    return kGainControlCoreError;
  const size_t channels = audio->ChannelCount();
  const size_t num_bands = audio->BandCount();
  if (channels > kMaxAgcChannels || num_bands > kMaxBandsPerChannel ||
      num_bands == 0) {
    ReportRefusedFrame("process_capture", channels, audio->FramesPerBand());
    return kGainControlCoreError;
  }
  int16_t* const* bands[kMaxAgcChannels];
  for (size_t c = 0; c < channels; ++c)
    bands[c] = audio->BandsOfChannelI16(c);
  return ProcessCaptureBands(bands, channels, num_bands, audio->FramesPerBand(),
                             stream_has_echo);
}

void GainControlImpl::pack_render(nbr::VoiceAudioBuffer* audio,
                                  std::vector<int16_t>* packed) {
  packed->clear();
  const int16_t* low = audio->MonoLowBand();
  packed->insert(packed->end(), low, low + audio->FramesPerBand());
}

void GainControlImpl::process_render(const int16_t* samples, size_t count) {
  ScopedMutexLock lock(capture_mutex_);
  if (!on_)
    return;
  for (const auto& channel : channels_) {
    if (channel && channel->state != nullptr)
      agc_add_farend(channel->state, samples, count);
  }
}

GainControlVolumeProxy::GainControlVolumeProxy(GainControlImpl* wrapped)
    : dumper_(g_volume_proxy_dumper_instances.fetch_add(1)),
      wrapped_(wrapped) {}

GainControlVolumeProxy::~GainControlVolumeProxy() = default;

int32_t GainControlVolumeProxy::set_enabled(bool enable) {
  return wrapped_->set_enabled(enable);
}
bool GainControlVolumeProxy::enabled() const {
  return wrapped_->enabled();
}
int32_t GainControlVolumeProxy::set_analog_level(int32_t level) {
  volume_.exchange(level);
  return kGainControlOk;
}
int32_t GainControlVolumeProxy::analog_level() const {
  return volume_.load();
}
// The configuration belongs to the wrapped object; these setters refuse
// rather than pretend to apply a setting.
int32_t GainControlVolumeProxy::set_mode(int32_t /*mode*/) {
  return vexo::NotAvailable<int32_t>(kVolumeProxyComponent, "set_mode");
}
int32_t GainControlVolumeProxy::mode() const {
  return 0;
}
int32_t GainControlVolumeProxy::set_target_level(int32_t /*level*/) {
  return vexo::NotAvailable<int32_t>(kVolumeProxyComponent, "set_target_level");
}
int32_t GainControlVolumeProxy::target_level() const {
  return wrapped_->target_level();
}
int32_t GainControlVolumeProxy::set_compression_gain(int32_t /*gain*/) {
  return vexo::NotAvailable<int32_t>(kVolumeProxyComponent,
                                     "set_compression_gain");
}
int32_t GainControlVolumeProxy::compression_gain() const {
  return wrapped_->compression_gain();
}
int32_t GainControlVolumeProxy::set_limiter_enabled(bool /*enable*/) {
  return vexo::NotAvailable<int32_t>(kVolumeProxyComponent,
                                     "set_limiter_enabled");
}
bool GainControlVolumeProxy::limiter_enabled() const {
  return wrapped_->limiter_enabled();
}
int32_t GainControlVolumeProxy::set_level_limits(int32_t /*minimum*/,
                                                 int32_t /*maximum*/) {
  return vexo::NotAvailable<int32_t>(kVolumeProxyComponent, "set_level_limits");
}
int32_t GainControlVolumeProxy::level_minimum() const {
  return wrapped_->level_minimum();
}
int32_t GainControlVolumeProxy::level_maximum() const {
  return wrapped_->level_maximum();
}
bool GainControlVolumeProxy::saturation_warning() const {
  return wrapped_->saturation_warning();
}
void GainControlVolumeProxy::set_mic_volume(int32_t volume) {
  volume_.exchange(volume);
}
int32_t GainControlVolumeProxy::mic_volume() const {
  return volume_.load();
}

}  // namespace nimbra
