#include "audio/engine/vae_audio_sample_impl.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"
#include "voice/base/fixed_audio_frame.h"

namespace vexo {

namespace vae_audio_sample_internal {

constexpr const char* kTags[VexoAudioSampleImpl::kSampleTypes] = {
    "record_aec_near_in",
    "record_aec_far_in",
    "record_aec_far_in_refbuffer",
    "record_aec_out",
    "record_agc_out",
    "record_ns_out",
    "record_ainr_out",
    "playback_mixer_out",
    "record_encoder",
    "share_record",
    "share_win_ref",
    "share_record_out",
    "external_audio_in",
    "record_pitchfilter_out",
    "playback_decoder",
};

bool ShouldLog(int32_t count) {
  return count < 5 || count % 5000 == 0;
}

bool UpdateFrame(nimbra::FixedAudioFrame* frame,
                 const int16_t* samples,
                 size_t per_channel,
                 int32_t rate,
                 size_t channels) {
  return frame->UpdateFrame(0, samples, per_channel, rate, 4, 2, channels);
}

bool UpdateFrame(nimbra::FixedAudioFrame* frame,
                 const float* samples,
                 size_t per_channel,
                 int32_t rate,
                 size_t channels) {
  return frame->UpdateFrame(0, samples, per_channel, rate, 4, 2, channels);
}

}  // namespace vae_audio_sample_internal

std::string StreamBoolToString(bool value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

VexoAudioSampleImpl::VexoAudioSampleImpl(WriterFactory factory, Clock clock)
    : enabled_types_(std::make_shared<std::map<int32_t, bool>>()),
      writers_(std::make_shared<
               std::map<int32_t,
                        std::shared_ptr<AudioWaveFilesWriterComposite>>>()),
      queue_(create_vae_thread()),
      factory_(std::move(factory)),
      clock_(std::move(clock)),
      result_callback_(std::make_shared<std::pair<void*, ResultCallback>>()) {
  RTC_LOG(LS_INFO) << "[this: " << this << "] VexoAudioSampleImpl";
  if (!factory_) {
    factory_ = [](const std::string& directory, const std::string& tag) {
      return std::make_shared<AudioWaveFilesWriterComposite>(
          [](const std::string& name, int rate, int channels, int width) {
            return std::make_shared<AudioWaveFilesWriter>(name, rate, channels,
                                                          width);
          },
          directory, tag);
    };
  }
  queue_->SetName("audio_dump_task-queue", nullptr);
  if (!queue_->Start())
    RTC_LOG(LS_ERROR) << "VexoAudioSampleImpl, dump queue not started";
}

VexoAudioSampleImpl::~VexoAudioSampleImpl() {
  RTC_LOG(LS_INFO) << "VexoAudioSampleImpl::~VexoAudioSampleImpl begin";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (starting_)
      stop_locked("destroyed");
  }
  // The queue drains its remaining tasks (the stop above among them) before
  // it ends, so every file gets its header.
  queue_->Stop();
  queue_.reset();
  RTC_LOG(LS_INFO) << "VexoAudioSampleImpl::~VexoAudioSampleImpl end";
}

int64_t VexoAudioSampleImpl::now_ms() const {
  return clock_ ? clock_() : rtc::TimeMillis();
}

void VexoAudioSampleImpl::set_limits(const Limits& limits) {
  std::lock_guard<std::mutex> lock(mutex_);
  limits_ = limits;
}

bool VexoAudioSampleImpl::flush_tasks() {
  return invoke_sync(queue_.get(), RTC_FROM_HERE, [] {});
}

void VexoAudioSampleImpl::set_result_callback(void* context,
                                              ResultCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaced, not changed in place: queued tasks keep the one they saw.
  result_callback_ = std::make_shared<std::pair<void*, ResultCallback>>(
      context, std::move(callback));
}

bool VexoAudioSampleImpl::is_started() {
  std::lock_guard<std::mutex> lock(mutex_);
  return starting_;
}

void VexoAudioSampleImpl::set_sample_types(const bool (&types)[kSampleTypes]) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy for later tasks; the tasks already queued keep theirs.
  auto enabled = std::make_shared<std::map<int32_t, bool>>(*enabled_types_);
  for (auto& entry : *enabled)
    entry.second = false;
  for (int32_t i = 0; i < kSampleTypes; ++i) {
    if (types[i])
      (*enabled)[i] = true;
  }
  enabled_types_ = enabled;
}

bool VexoAudioSampleImpl::dump_enabled() const {
  for (const auto& entry : *enabled_types_) {
    if (entry.second)
      return true;
  }
  return false;
}

void VexoAudioSampleImpl::report(int32_t code, const char* text) {
  const auto callback = result_callback_;
  if (callback->second)
    callback->second(callback->first, code, text);
}

int VexoAudioSampleImpl::start_audio_sample(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!dump_enabled()) {
    RTC_LOG(LS_WARNING) << "start_audio_sample, no configure enabled";
    return -1;
  }
  if (starting_) {
    RTC_LOG(LS_WARNING) << "start_audio_sample, already starting";
    return -1;
  }
  starting_ = true;
  log_counter_.clear();
  started_ms_ = now_ms();
  octets_ = 0;
  RTC_LOG(LS_INFO) << "VexoAudioSampleImpl, audio sample dump starts, path = "
                   << path << ", limits: " << limits_.max_octets << " octets, "
                   << limits_.max_duration_ms << " ms";
  auto enabled = enabled_types_;
  auto writers = writers_;
  auto factory = factory_;
  auto callback = result_callback_;
  queue_->post_task(RTC_FROM_HERE, [this, enabled, writers, factory, callback,
                                    path] {
    for (const auto& entry : *enabled) {
      if (!entry.second || entry.first < 0 || entry.first >= kSampleTypes)
        continue;
      std::string directory = path.empty() ? "/tmp/" : path;
      std::string tag = vae_audio_sample_internal::kTags[entry.first];
      const size_t wav = path.find(".wav");
      if (wav != std::string::npos) {
        // One file name for the whole dump: every type gets its own file
        // under it, so two types never share one.
        const size_t slash = path.rfind('/');
        directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        std::string name =
            slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t suffix = name.rfind(".wav");
        if (suffix != std::string::npos)
          name.erase(suffix);
        tag = name + "_" + tag;
      }
      auto writer = factory(directory, tag);
      (*writers)[entry.first] = writer;
      RTC_LOG(LS_INFO) << ", start_audio_sample lambda, this = " << this
                       << ", create dump file : " << directory << tag;
      if (!writer && callback->second)
        callback->second(callback->first, -1, "start");
    }
    if (callback->second)
      callback->second(callback->first, 0, "start");
    RTC_LOG(LS_INFO) << ", start success";
  });
  return 0;
}

int VexoAudioSampleImpl::stop_locked(const char* reason) {
  starting_ = false;
  log_counter_.clear();
  RTC_LOG(LS_INFO) << "VexoAudioSampleImpl, audio sample dump stops: "
                   << reason;
  auto writers = writers_;
  auto callback = result_callback_;
  queue_->post_task(RTC_FROM_HERE, [this, writers, callback] {
    writers->clear();
    RTC_LOG(LS_INFO) << ", stop_audio_sample lambda, this = " << this
                     << ", stop success";
    if (callback->second)
      callback->second(callback->first, 0, "stop");
  });
  return 0;
}

int VexoAudioSampleImpl::stop_audio_sample() {
  std::lock_guard<std::mutex> lock(mutex_);
  RTC_LOG(LS_INFO) << "VexoAudioSampleImpl::stop_audio_sample, begin";
  if (!starting_) {
    RTC_LOG(LS_WARNING) << "stop_audio_sample, not started";
    return -1;
  }
  stop_locked("stop_audio_sample");
  RTC_LOG(LS_INFO) << "VexoAudioSampleImpl::stop_audio_sample, end";
  return 0;
}

template <typename Sample>
int VexoAudioSampleImpl::queue_frame(int32_t type,
                                     const Sample* samples,
                                     int32_t samples_per_channel,
                                     int32_t sample_rate,
                                     int32_t channels,
                                     const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!starting_)
    return -1;
  int32_t& count = log_counter_[type];
  if (vae_audio_sample_internal::ShouldLog(count)) {
    RTC_LOG(LS_INFO) << "on_audio_frame, type = " << type
                     << ", data = " << static_cast<const void*>(samples)
                     << ", samples = " << samples_per_channel
                     << ", sample_rate = " << sample_rate
                     << ", num_channels = " << channels
                     << ", msg = " << (text ? text : "")
                     << ", log_counter_ = " << count;
  }
  const bool enabled = dump_enabled();
  const int32_t per_channel =
      std::max(0, std::min(samples_per_channel, sample_rate / 100));
  const bool fits =
      static_cast<int64_t>(per_channel) * channels <=
      static_cast<int64_t>(nimbra::FixedAudioFrame::kMaxDataSizeSamples);
  if (!enabled || (channels != 1 && channels != 2) || !fits || !samples) {
    if (vae_audio_sample_internal::ShouldLog(count)) {
      ++count;
      RTC_LOG(LS_WARNING) << "on_audio_frame, error, dump_enable = " << enabled
                          << ", starting_ = " << StreamBoolToString(starting_)
                          << ", num_channels = " << channels;
    }
    return -1;
  }
  const int64_t octets = static_cast<int64_t>(per_channel) * channels * 2;
  if (octets_ + octets > limits_.max_octets ||
      now_ms() - started_ms_ > limits_.max_duration_ms) {
    RTC_LOG(LS_WARNING) << "VexoAudioSampleImpl, audio sample limit reached ("
                        << octets_ << " octets, " << now_ms() - started_ms_
                        << " ms)";
    stop_locked("limit reached");
    return -1;
  }
  octets_ += octets;
  ++count;
  auto frame = std::make_shared<nimbra::FixedAudioFrame>();
  vae_audio_sample_internal::UpdateFrame(
      frame.get(), samples, static_cast<size_t>(per_channel), sample_rate,
      static_cast<size_t>(channels));
  auto enabled_types = enabled_types_;
  auto writers = writers_;
  auto callback = result_callback_;
  const std::string name = text ? text : "";
  queue_->post_task(RTC_FROM_HERE, [type, frame, name, enabled_types, writers,
                                    callback] {
    auto on = enabled_types->find(type);
    if (on == enabled_types->end() || !on->second)
      return;
    auto writer = writers->find(type);
    if (writer == writers->end() || !writer->second)
      return;
    if (writer->second->write_to_file(*frame, name) == 0 && callback->second)
      callback->second(callback->first, -1, "error");
  });
  return 0;
}

int VexoAudioSampleImpl::on_audio_frame(int32_t type,
                                        const int16_t* samples,
                                        int32_t samples_per_channel,
                                        int32_t sample_rate,
                                        int32_t channels,
                                        const char* text) {
  return queue_frame(type, samples, samples_per_channel, sample_rate, channels,
                     text);
}

int VexoAudioSampleImpl::on_audio_frame(int32_t type,
                                        const float* samples,
                                        int32_t samples_per_channel,
                                        int32_t sample_rate,
                                        int32_t channels,
                                        const char* text) {
  return queue_frame(type, samples, samples_per_channel, sample_rate, channels,
                     text);
}

}  // namespace vexo
