#include "audio/engine/vae_input_stream_impl.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_json_text.h"
#include "base/engine/engine_clock.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"

namespace vexo {

namespace vae_input_stream_internal {

constexpr int64_t kSyncInfoMaxAgeMs = 2000;
constexpr size_t kSyncInfoMaxQueued = 25;
constexpr int32_t kSyncInfoMaxLength = 256;

// The type an option takes: a VaeValue type, -1 any type, 0 not taken.
int32_t OptionType(int32_t key) {
  if ((key >= 10001 && key <= 10008) || key == 10012 || key == 10014 ||
      key == 10017) {
    return VaeValue::kBool;
  }
  if (key == 10009 || key == 10015)
    return VaeValue::kInt32;
  if (key == 10016)
    return VaeValue::kUint32;
  if (key >= 40000 && key <= 99999)
    return -1;
  return 0;
}

std::string Address(const void* pointer) {
  char text[32];
  snprintf(text, sizeof(text), "%p", pointer);
  return text;
}

int32_t ParameterInt(std::map<std::string, std::string>& parameters,
                     const char* name) {
  // A missing parameter is inserted empty and reads as 0.
  return static_cast<int32_t>(strtol(parameters[name].c_str(), nullptr, 10));
}

bool ValidRate(int32_t rate) {
  return rate == 8000 || rate == 16000 || rate == 32000 || rate == 44100 ||
         rate == 48000;
}

}  // namespace vae_input_stream_internal

const char* vae_codec_name(int32_t codec) {
  switch (codec) {
    case 10000:
      return "pcm16";
    case 10001:
      return "opus";
    case 10002:
      return "g711a";
    case 10003:
      return "g711u";
    case 10004:
      return "aac";
    case 10005:
      return "G7221";
    default:
      return "unknow";
  }
}

std::string vae_format_json(const VaeAudioFormat& format) {
  return VaeOrderedJson()
      .add("sr", format.sample_rate)
      .add("chn", format.channel_num)
      .add("codec", vae_codec_name(format.codec_type))
      .add("bitrate_bps", format.bitrate_bps)
      .text();
}

VexoAudioInputStreamImpl::VexoAudioInputStreamImpl(int32_t id,
                                                   std::string name,
                                                   VexoAudioEngineImp* engine)
    : id_(id), name_(std::move(name)), engine_(engine) {
  set_name("VexoAudioInputStream");
  values_.emplace(10001, VaeValue(false));
  values_.emplace(10002, VaeValue(false));
  values_.emplace(10003, VaeValue(true));
  values_.emplace(10004, VaeValue(false));
  values_.emplace(10005, VaeValue(false));
  values_.emplace(10006, VaeValue(false));
  values_.emplace(10007, VaeValue(false));
  values_.emplace(10008, VaeValue(false));
  values_.emplace(10009, VaeValue(int32_t{0}));
  values_.emplace(10012, VaeValue(true));
  values_.emplace(10014, VaeValue(false));
  values_.emplace(10015, VaeValue(int32_t{57600}));
  values_.emplace(10017, VaeValue(false));
}

VexoAudioInputStreamImpl::~VexoAudioInputStreamImpl() = default;

std::string VexoAudioInputStreamImpl::prefix(const char* operation) const {
  return "[this: " + vae_input_stream_internal::Address(this) +
         "] VexoAudioInputStream." + operation + ", ";
}

int64_t VexoAudioInputStreamImpl::now_ms() const {
  return clock_ ? clock_() : SteadyNowNs() / 1000000;
}

void VexoAudioInputStreamImpl::report(const char* operation,
                                      VaeOrderedJson object,
                                      int32_t code,
                                      int64_t begin_ms,
                                      const char* message) {
  if (!engine_)
    return;
  object.add("_inst", vae_input_stream_internal::Address(engine_));
  object.add("_stream", "[" + std::to_string(static_cast<uint32_t>(id_)) + "," +
                            name_ + "]");
  const std::string name = std::string("[va_input] ") + operation;
  if (code == 0) {
    engine_->on_api_call_entry(name.c_str(), "vae_input_stream_impl", __LINE__,
                               object.text().c_str());
    return;
  }
  if (message)
    object.add("err_msg", message);
  object.add("elapse", rtc::TimeMillis() - begin_ms);
  engine_->on_api_call_error(name.c_str(), "vae_input_stream_impl", __LINE__,
                             code, object.text().c_str());
}

int32_t VexoAudioInputStreamImpl::get_value(int32_t key, int32_t* value) {
  if (value == nullptr || engine_ == nullptr ||
      engine_->audio_context() == nullptr || (key != 10010 && key != 10013))
    return -1;
  *value = engine_->audio_context()->capture_device_state.level_value_a.load();
  return 0;
}

int32_t VexoAudioInputStreamImpl::set_value(int32_t key,
                                            const VaeValue& value) {
  const int64_t begin = rtc::TimeMillis();
  VaeOrderedJson params;
  params.add("key", key).add("value", value.to_string());
  if (key == 10012) {
    report("set_value", params, 0, begin, nullptr);
  } else {
    RTC_LOG(LS_INFO) << prefix("set_value") << "key:" << key
                     << " value:" << value.to_string();
  }
  std::lock_guard<std::mutex> lock(state_mutex_);
  const int32_t type = vae_input_stream_internal::OptionType(key);
  if (type == 0 || (type > 0 && type != value.type())) {
    RTC_LOG(LS_ERROR) << "[VexoAudioInputStream] input option check failed, "
                         "key["
                      << key << "] value[" << value.to_string() << "]";
    report("set_value", params, -2, begin, "check failed");
    return -2;
  }
  bool impact_changed = false;
  {
    std::lock_guard<std::mutex> data_lock(data_mutex_);
    if (key == 10012) {
      auto found = values_.find(key);
      impact_changed =
          found == values_.end() || found->second.AsBool() != value.AsBool();
    }
    values_.erase(key);
    values_.emplace(key, value);
  }
  if (started_ && engine_) {
    if (impact_changed)
      engine_->update_audio_device_strategy("input_stream_impact_changed");
    else
      engine_->update_input_stream_options(this);
  }
  return 0;
}

std::optional<VaeValue> VexoAudioInputStreamImpl::value(int32_t key) const {
  std::lock_guard<std::mutex> lock(data_mutex_);
  auto found = values_.find(key);
  if (found == values_.end())
    return std::nullopt;
  return found->second;
}

bool VexoAudioInputStreamImpl::has_value(int32_t key) const {
  return value(key).has_value();
}

int32_t VexoAudioInputStreamImpl::set_gain(uint32_t gain) {
  const int64_t begin = rtc::TimeMillis();
  VaeOrderedJson params;
  params.add("gain", static_cast<int64_t>(gain));
  if (gain > 400) {
    report("set_gain", params, -2, begin, "invalid gain");
    return -2;
  }
  report("set_gain", params, 0, begin, nullptr);
  std::lock_guard<std::mutex> lock(state_mutex_);
  gain_ = gain;
  if (started_ && engine_)
    engine_->on_stream_update_gain(id_, kVaeInputStream,
                                   static_cast<int32_t>(gain), 0);
  return 0;
}

void VexoAudioInputStreamImpl::set_mute(bool mute) {
  VaeOrderedJson params;
  params.add("mute", mute);
  report("set_mute", params, 0, rtc::TimeMillis(), nullptr);
  std::lock_guard<std::mutex> lock(state_mutex_);
  mute_ = mute;
  if (started_ && engine_)
    engine_->update_input_stream_options(this);
}

int32_t VexoAudioInputStreamImpl::check_format(const VaeAudioFormat& format,
                                               bool full) const {
  if (!vae_input_stream_internal::ValidRate(format.sample_rate))
    return -2;
  if (full && format.channel_num != 1 && format.channel_num != 2)
    return -2;
  if (format.codec_type < 10000 || format.codec_type > 10005)
    return -2;
  if (format.bitrate_bps < 6000 || format.bitrate_bps > 510000)
    return -2;
  if (full && format.codec_type == 10000 &&
      (format.frame_duration_ms <= 0 || format.frame_duration_ms % 10 != 0))
    return -2;
  if (engine_) {
    const std::vector<VaeCodecCapabilityEntry> supported =
        engine_->supported_input_formats();
    const bool listed =
        std::any_of(supported.begin(), supported.end(),
                    [&format](const VaeCodecCapabilityEntry& entry) {
                      return entry.sample_rate == format.sample_rate &&
                             entry.channels == format.channel_num &&
                             entry.codec_id == format.codec_type;
                    });
    if (!listed)
      return -2;
  }
  return 0;
}

int32_t VexoAudioInputStreamImpl::apply_stream_format(
    const VaeAudioFormat& format) {
  const int64_t begin = rtc::TimeMillis();
  const std::string json = vae_format_json(format);
  int32_t result = check_format(format, true);
  if (result == 0) {
    RTC_LOG(LS_INFO) << prefix("set_stream_format") << json;
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (started_) {
      result = -3;
    } else {
      std::lock_guard<std::mutex> data_lock(data_mutex_);
      format_ = format;
      format_set_ = true;
    }
  }
  if (result != 0)
    report("set_stream_format", VaeOrderedJson().add_raw("format", json),
           result, begin, "invalid format");
  return result;
}

int32_t VexoAudioInputStreamImpl::apply_updated_stream_format(
    const VaeAudioFormat& format) {
  const int64_t begin = rtc::TimeMillis();
  const std::string json = vae_format_json(format);
  if (check_format(format, false) != 0) {
    report("update_stream_format", VaeOrderedJson().add_raw("format", json), -2,
           begin, "invalid format");
    return -2;
  }
  RTC_LOG(LS_INFO) << prefix("update_stream_format") << json;
  std::lock_guard<std::mutex> lock(state_mutex_);
  {
    std::lock_guard<std::mutex> data_lock(data_mutex_);
    format_ = format;
    format_set_ = true;
  }
  if (engine_)
    engine_->update_input_stream_context(id_, format, this);
  return 0;
}

int32_t VexoAudioInputStreamImpl::start_stream() {
  const int64_t begin = rtc::TimeMillis();
  std::lock_guard<std::mutex> lock(state_mutex_);
  const bool has_format = format_set();
  const VaeAudioFormat stream_format = format();
  VaeOrderedJson params;
  params.add("sink", vae_input_stream_internal::Address(sink_));
  if (has_format)
    params.add_raw("format", vae_format_json(stream_format));
  report("start_stream", params, 0, begin, nullptr);
  if (!has_format) {
    report("start_stream", params, -2, begin, "not started");
    return -2;
  }
  if (started_) {
    report("start_stream", params, -3, begin, "already started");
    return -3;
  }
  started_ = true;
  if (engine_)
    engine_->on_stream_update_state(id_, name_, kVaeInputStream, stream_format,
                                    true);
  return 0;
}

int32_t VexoAudioInputStreamImpl::stop_stream() {
  const int64_t begin = rtc::TimeMillis();
  report("stop_stream", VaeOrderedJson(), 0, begin, nullptr);
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (!started_) {
    report("stop_stream", VaeOrderedJson(), -3, begin, "already stopped");
    return -3;
  }
  started_ = false;
  if (engine_)
    engine_->on_stream_update_state(id_, name_, kVaeInputStream, format(),
                                    false);
  return 0;
}

void VexoAudioInputStreamImpl::set_input_stream_sink(
    VexoAudioInputStreamSink* sink) {
  RTC_LOG(LS_INFO) << prefix("set_input_stream_sink")
                   << vae_input_stream_internal::Address(sink);
  bool replaced = false;
  {
    std::lock_guard<std::mutex> lock(sink_mutex_);
    replaced = sink && sink_ && sink != sink_;
    sink_ = sink;
  }
  // A new sink gets its own first-frame event; the started flag is read
  // without the state mutex, as the two mutexes are never held together.
  if (replaced && engine_ && started())
    engine_->reset_first_event(id_);
}

void VexoAudioInputStreamImpl::drop_stale_sync_info(int64_t now) {
  while (!sync_queue_.empty() &&
         now - sync_queue_.front().first >
             vae_input_stream_internal::kSyncInfoMaxAgeMs) {
    sync_queue_.pop_front();
  }
}

int32_t VexoAudioInputStreamImpl::send_stream_sync_info(const uint8_t* data,
                                                        int32_t length,
                                                        int32_t repeat) {
  if (!data)
    return -2;
  if (length >= vae_input_stream_internal::kSyncInfoMaxLength)
    return -1;
  if (length <= 0)
    return -2;
  const std::string text(reinterpret_cast<const char*>(data),
                         static_cast<size_t>(length));
  std::lock_guard<std::mutex> lock(sync_mutex_);
  const int64_t now = now_ms();
  drop_stale_sync_info(now);
  if (repeat == -1)
    return 0;
  int32_t queued = 0;
  for (int64_t i = 0; i <= static_cast<int64_t>(repeat); ++i) {
    if (sync_queue_.size() >= vae_input_stream_internal::kSyncInfoMaxQueued)
      break;
    sync_queue_.emplace_back(now, text);
    ++queued;
  }
  return queued;
}

int32_t VexoAudioInputStreamImpl::on_push(
    nbr::NBRInputPort* port,
    std::unique_ptr<nbr::NBRBuffer>& buffer) {
  return on_push_buffer(port, std::move(buffer));
}

int32_t VexoAudioInputStreamImpl::on_push_buffer(
    nbr::NBRInputPort* port,
    std::unique_ptr<nbr::NBRBuffer> buffer) {
  if (!port || !buffer)
    return kNoPortOrBuffer;
  std::lock_guard<std::mutex> lock(sink_mutex_);
  if (state() != nbr::kPlaying)
    return kNotPlaying;
  if (port != encoder_input_port_ || !sink_)
    return kNotConsumed;
  nbr::NBREncodedAudioInfo* info =
      buffer->kind() == 4 ? buffer->encoded_audio_info() : nullptr;
  nbr::NBRCpuMemory* memory =
      info && !buffer->memories().empty() && buffer->memory(0)
          ? buffer->memory(0)->as_cpu_memory()
          : nullptr;
  if (!memory) {
    RTC_LOG(LS_ERROR) << prefix("on_push_buffer")
                      << "input buffer memory error";
    return kBadBuffer;
  }
  VaeAudioBuffer out;
  out.payload = memory->mutable_data();
  out.length = static_cast<size_t>(memory->size());
  out.capacity = static_cast<size_t>(memory->capacity());
  out.format.sample_rate = info->sample_rate;
  out.format.channel_num = info->channels;
  out.format.codec_type =
      info->codec_id >= 10000 && info->codec_id <= 10005 ? info->codec_id : 0;
  out.format.bitrate_bps =
      vae_input_stream_internal::ParameterInt(info->parameters, "bitrate_bps");
  out.format.alloc_bitrate_bps = vae_input_stream_internal::ParameterInt(
      info->parameters, "alloc_bitrate_bps");
  out.format.frame_duration_ms = vae_input_stream_internal::ParameterInt(
      info->parameters, "frame_size_ms");
  out.format.dtx = info->dtx_enabled;
  out.frame_flag_a = info->voice_flag;
  out.frame_flag_b = info->second_flag;
  out.frame_value = static_cast<int32_t>(info->rtp_timestamp);
  out.frame_mode = std::min<int32_t>(info->config_octet, 5);
  out.channel_mode = info->channel_mode;
  out.route_tag = buffer->route_tag();
  out.route_subtag = buffer->route_subtag();
  uint64_t side = 0;
  if (buffer->find_side_data(0x61656e63 /* 'aenc' */, &side))
    out.extra_a = static_cast<int64_t>(side);
  side = 0;
  if (buffer->find_side_data(0x61434150 /* 'aCAP' */, &side))
    out.extra_b = static_cast<int64_t>(side);
  bool mark = false;
  {
    std::lock_guard<std::mutex> sync_lock(sync_mutex_);
    drop_stale_sync_info(now_ms());
    if (!sync_queue_.empty()) {
      current_sync_info_ = std::move(sync_queue_.front().second);
      sync_queue_.pop_front();
      mark = true;
    } else {
      current_sync_info_.clear();
    }
  }
  if (mark != sync_mark_) {
    sync_mark_ = mark;
    if (engine_)
      engine_->update_input_stream_sync_mark(id_, mark);
  }
  out.text = current_sync_info_;
  const int64_t now = now_ms();
  if (first_frame_ms_ < 0)
    first_frame_ms_ = now;
  ++frames_;
  const int64_t begin_ns = SteadyNowNs();
  sink_->on_push_audio_buffer(this, out);
  rtf_meter_.AddSample(
      SteadyNowNs() - begin_ns,
      static_cast<int64_t>(out.format.frame_duration_ms) * 1000000);
  return 0;
}

int32_t VexoAudioInputStreamImpl::deliver_encoded_frame(
    const VaeAudioBuffer& buffer) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  return sink_ ? sink_->on_push_audio_buffer(this, buffer) : -1;
}

nbr::NBRInputPort* VexoAudioInputStreamImpl::create_input_port(
    const nbr::NBRPortParams& params) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  if (encoder_input_port_)
    return nullptr;
  encoder_input_port_ = NBRNode::create_input_port(params);
  RTC_LOG(LS_INFO) << prefix("create_input_port") << "new encoder input port";
  return encoder_input_port_;
}

void VexoAudioInputStreamImpl::remove_input_port(nbr::NBRInputPort* port) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  if (!port || port != encoder_input_port_)
    return;
  encoder_input_port_ = nullptr;
  NBRNode::remove_input_port(port);
  RTC_LOG(LS_INFO) << prefix("remove_input_port") << "del encoder input port";
}

int32_t VexoAudioInputStreamImpl::on_state_change(int32_t from, int32_t to) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  if (from == nbr::kNull && to == nbr::kReady)
    RTC_LOG(LS_INFO) << prefix("on_state_change")
                     << "state changed form NULL to Ready";
  else if (from == nbr::kPlaying && to == nbr::kPaused)
    RTC_LOG(LS_INFO) << prefix("on_state_change")
                     << "state changed form Playing to Pause";
  else if (to == nbr::kNull)
    RTC_LOG(LS_INFO) << prefix("on_state_change")
                     << "state changed form Paused to Null";
  return 0;
}

VexoAudioStreamReport VexoAudioInputStreamImpl::get_report_stats() {
  VexoAudioStreamReport report;
  report.stream_name = name_;
  report.stream_id = id_;
  report.stream_addr = vae_input_stream_internal::Address(this);
  report.stream_state = state();
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    auto impact = values_.find(10012);
    report.impact_device = impact == values_.end() || impact->second.AsBool();
    auto smart = values_.find(10005);
    report.smart_mix = smart != values_.end() && smart->second.AsBool();
    auto loud = values_.find(10006);
    report.loudnorm = loud != values_.end() && loud->second.AsBool();
  }
  std::lock_guard<std::mutex> lock(sink_mutex_);
  report.input_sink_addr = vae_input_stream_internal::Address(sink_);
  report.input_sink_rtf = rtf_meter_.GetRtf();
  const int64_t span = first_frame_ms_ < 0 ? 0 : now_ms() - first_frame_ms_;
  if (span > 0)
    report.input_sink_frame_rate =
        static_cast<double>(frames_) * 1000.0 / static_cast<double>(span);
  return report;
}

bool VexoAudioInputStreamImpl::started() const {
  return started_.load();
}

bool VexoAudioInputStreamImpl::muted() const {
  return mute_.load();
}

uint32_t VexoAudioInputStreamImpl::gain() const {
  return gain_.load();
}

bool VexoAudioInputStreamImpl::format_set() const {
  std::lock_guard<std::mutex> lock(data_mutex_);
  return format_set_;
}

VaeAudioFormat VexoAudioInputStreamImpl::format() const {
  std::lock_guard<std::mutex> lock(data_mutex_);
  return format_;
}

}  // namespace vexo
