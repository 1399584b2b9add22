#include "audio/engine/vae_aux_stream_impl.h"

#include <stdio.h>

#include <utility>

#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_json_text.h"
#include "audio/va_audio_aux_interface.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"

namespace vexo {

namespace vae_aux_stream_internal {

constexpr uint32_t kMaxGain = 400;
constexpr const char* kUndefinedTypeText =
    "create aux stream with undefined type or create stream pcm stream "
    "without sink";

// The type an option takes: a VaeValue type, -1 any type, 0 not taken.
int32_t AuxOptionType(int32_t key) {
  switch (key) {
    case 20000:
      return VaeValue::kInt32;
    case 20001:
    case 20002:
    case 20007:
    case 20010:
    case 20011:
    case 20015:
    case 20021:
      return VaeValue::kBool;
    case 20012:
      return VaeValue::kFloat;
    case 20018:
      return VaeValue::kInt64;
    case 20003:
    case 20004:
    case 20005:
    case 20006:
    case 20008:
    case 20009:
    case 20013:
    case 20014:
    case 20016:
    case 20017:
    case 20019:
    case 20020:
    case 20022:
      return VaeValue::kInt32;
    default:
      break;
  }
  if (key >= 40000 && key <= 99999)
    return -1;
  return 0;
}

bool IsFreeKey(int32_t key) {
  return key >= 40000 && key <= 99999;
}

// The key is taken and the value has its type. A value being set for the
// type option must also be 0, 1 or 2 (a read gives -1 while it is unset).
bool AuxOptionAccepted(int32_t key, const VaeValue& value, bool setting) {
  const int32_t type = AuxOptionType(key);
  if (type == 0)
    return false;
  if (type > 0 && type != value.type())
    return false;
  if (setting && key == 20000 && (value.AsInt32() < 0 || value.AsInt32() > 2))
    return false;
  return true;
}

// Keys get_value reads from the stored values while there is no source.
bool ReadableWithoutSource(int32_t key) {
  return (key >= 20001 && key <= 20011) || key == 20013 || key == 20014 ||
         (key >= 20016 && key <= 20018) || key == 20021 || key == 20022 ||
         IsFreeKey(key);
}

std::string AuxAddress(const void* pointer) {
  char text[32];
  snprintf(text, sizeof(text), "%p", pointer);
  return text;
}

void CopyText(char (&out)[128], const std::string& text) {
  snprintf(out, sizeof(out), "%s", text.c_str());
}

bool ValidSampleRate(int32_t rate) {
  switch (rate) {
    case 8000:
    case 16000:
    case 22050:
    case 32000:
    case 44100:
    case 48000:
      return true;
    default:
      return false;
  }
}

}  // namespace vae_aux_stream_internal

using vae_aux_stream_internal::AuxAddress;
using vae_aux_stream_internal::AuxOptionAccepted;

VexoAudioAuxStreamImpl::VexoAudioAuxStreamImpl(int32_t id,
                                               std::string name,
                                               VexoAudioEngineImp* engine)
    : id_(id), name_(std::move(name)), engine_(engine) {}

VexoAudioAuxStreamImpl::~VexoAudioAuxStreamImpl() {
  std::unique_ptr<nbr::VaeAuxInterface> source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = std::move(source_);
  }
  // The source stops its threads and leaves the aux manager's list.
  source.reset();
}

std::string VexoAudioAuxStreamImpl::prefix(const char* operation) const {
  return "[this: " + AuxAddress(this) + "] VexoAudioAuxStream." + operation +
         ", ";
}

void VexoAudioAuxStreamImpl::report(const char* operation,
                                    const std::string& params,
                                    int32_t code,
                                    int64_t begin_ms,
                                    const std::string& message) {
  if (!engine_)
    return;
  // `params` is a JSON object; its members come first.
  std::string body = params.substr(1, params.size() - 2);
  VaeOrderedJson tail;
  tail.add("_inst", AuxAddress(engine_));
  tail.add("_stream", "[" + std::to_string(static_cast<uint32_t>(id_)) + "," +
                          name_ + "]");
  if (code != 0) {
    tail.add("err_msg", message);
    tail.add("elapse", rtc::TimeMillis() - begin_ms);
  }
  const std::string tail_text = tail.text();
  const std::string text = "{" + body + (body.empty() ? "" : ",") +
                           tail_text.substr(1, tail_text.size() - 2) + "}";
  const std::string name = std::string("[va_aux] ") + operation;
  if (code == 0) {
    engine_->on_api_call_entry(name.c_str(), "vae_aux_stream_impl", __LINE__,
                               text.c_str());
  } else {
    engine_->on_api_call_error(name.c_str(), "vae_aux_stream_impl", __LINE__,
                               code, text.c_str());
  }
}

std::string VexoAudioAuxStreamImpl::values_json() const {
  std::string text = "[";
  bool first = true;
  for (const auto& entry : values_) {
    if (!first)
      text += ",";
    first = false;
    text += VaeOrderedJson()
                .add("key", entry.first)
                .add("value", entry.second.to_string())
                .text();
  }
  return text + "]";
}

bool VexoAudioAuxStreamImpl::source_running() const {
  if (!source_)
    return false;
  const int32_t state = source_->state();
  return state == nbr::kAuxStatePlaying || state == nbr::kAuxStatePaused;
}

bool VexoAudioAuxStreamImpl::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return source_running();
}

std::optional<VaeValue> VexoAudioAuxStreamImpl::value(int32_t key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find(key);
  if (found == values_.end())
    return std::nullopt;
  return found->second;
}

int32_t VexoAudioAuxStreamImpl::type() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return type_;
}

std::set<std::string> VexoAudioAuxStreamImpl::names_for_mix() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return names_for_mix_;
}

nbr::VaeAuxInterface* VexoAudioAuxStreamImpl::source() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return source_.get();
}

std::unique_ptr<nbr::VaeAuxInterface>
VexoAudioAuxStreamImpl::make_file_source() {
  int32_t track = 1;
  auto stored = values_.find(20009);
  if (stored != values_.end())
    track = stored->second.AsInt32();
  auto source = std::make_unique<nbr::VaeAuxInterface>(
      source_path_, nbr::kAuxStreamFile, this, track);
  if (sink_)
    source->set_aux_stream_sink(sink_);
  return source;
}

void VexoAudioAuxStreamImpl::apply_options_to_source() {
  for (const auto& entry : values_)
    source_->set_value(entry.first, entry.second);
}

int32_t VexoAudioAuxStreamImpl::set_gain(uint32_t gain) {
  const int64_t begin = rtc::TimeMillis();
  const std::string params =
      VaeOrderedJson().add("gain", static_cast<int64_t>(gain)).text();
  std::lock_guard<std::mutex> lock(mutex_);
  if (gain > vae_aux_stream_internal::kMaxGain) {
    report("set_gain", params, -2, begin, "invalid gain");
    return -2;
  }
  report("set_gain", params, 0, begin, "");
  if (source_)
    source_->set_aux_stream_gain(static_cast<int32_t>(gain));
  gain_ = static_cast<int32_t>(gain);
  return 0;
}

int32_t VexoAudioAuxStreamImpl::get_gain() {
  std::lock_guard<std::mutex> lock(mutex_);
  return source_ ? source_->get_aux_stream_gain() : gain_;
}

int32_t VexoAudioAuxStreamImpl::set_stream_format(
    VexoAudioStreamFormat format) {
  const int64_t begin = rtc::TimeMillis();
  const std::string json = vae_format_json(format);
  const std::string params = VaeOrderedJson().add_raw("format", json).text();
  if (!vae_aux_stream_internal::ValidSampleRate(format.sample_rate) ||
      (format.channel_num != 1 && format.channel_num != 2) ||
      format.codec_type < kVexoAudioCodecPcm16 ||
      format.codec_type > kVexoAudioCodecG7221) {
    report("set_stream_format", params, -2, begin, "invalid format");
    return -2;
  }
  RTC_LOG(LS_INFO) << prefix("set_stream_format") << json;
  std::lock_guard<std::mutex> lock(mutex_);
  if (source_) {
    const int32_t result = source_->set_aux_stream_format(format);
    if (result != 0) {
      report("set_stream_format", params, result, begin, "invalid format");
      return result;
    }
  }
  format_ = format;
  return 0;
}

VexoAudioStreamFormat VexoAudioAuxStreamImpl::get_stream_format() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!source_)
    return format_;
  const VexoAudioStreamFormat from_source = source_->get_aux_stream_format();
  VexoAudioStreamFormat format;
  format.sample_rate = from_source.sample_rate;
  format.channel_num = from_source.channel_num;
  return format;
}

int32_t VexoAudioAuxStreamImpl::set_value(int32_t key, const VaeValue& value) {
  const int64_t begin = rtc::TimeMillis();
  const std::string params =
      VaeOrderedJson().add("key", key).add("value", value.to_string()).text();
  if (!AuxOptionAccepted(key, value, true)) {
    RTC_LOG(LS_ERROR) << "[VexoAudioStreamOption] aux option check failed, key["
                      << key << "] value[" << value.to_string() << "]";
    report("set_value", params, -2, begin, "check failed");
    return -2;
  }
  if (key == 20011) {
    report("set_value", params, 0, begin, "");
  } else {
    RTC_LOG(LS_INFO) << prefix("set_value") << "key:" << key
                     << " value:" << value.to_string();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (key == 20000)
    type_ = value.AsInt32();
  // Text and buffer payloads are kept in the stream's own memory.
  VaeValue stored = value;
  if (value.type() == VaeValue::kText || value.type() == VaeValue::kBuffer) {
    std::string& payload = payloads_[key];
    if (value.type() == VaeValue::kText) {
      payload = value.AsText() ? value.AsText() : "";
      stored = VaeValue(payload.c_str(), payload.size());
    } else {
      const char* data = static_cast<const char*>(value.AsBuffer());
      payload.assign(data ? data : "", data ? value.size() : 0);
      stored = VaeValue(static_cast<void*>(&payload[0]), payload.size());
    }
  } else {
    payloads_.erase(key);
  }
  if (source_)
    source_->set_value(key, stored);
  values_.erase(key);
  values_.emplace(key, stored);
  return 0;
}

int32_t VexoAudioAuxStreamImpl::get_value(int32_t key, VaeValue* out) {
  VaeValue result;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (key == 20015 && !source_) {
      result = VaeValue(false);
    } else if (key == 20000 && !source_) {
      result = VaeValue(type_);
    } else if (source_) {
      if (vae_aux_stream_internal::IsFreeKey(key)) {
        auto found = values_.find(key);
        if (found != values_.end())
          result = found->second;
      } else {
        result = source_->get_value(key);
      }
    } else if (vae_aux_stream_internal::ReadableWithoutSource(key)) {
      auto found = values_.find(key);
      if (found != values_.end())
        result = found->second;
    } else {
      RTC_LOG(LS_ERROR)
          << "[VexoAudioStreamOption] aux option check failed, key[" << key
          << "]";
    }
  }
  if (vae_aux_stream_internal::IsFreeKey(key)) {
    if (out)
      *out = result;
    return 0;
  }
  if (!AuxOptionAccepted(key, result, false)) {
    RTC_LOG(LS_ERROR) << "[VexoAudioStreamOption] aux option check failed, key["
                      << key << "] value[" << result.to_string() << "]";
    return -1;
  }
  if (out)
    *out = result;
  return 0;
}

int32_t VexoAudioAuxStreamImpl::pause_stream() {
  report("pause_stream", "{}", 0, rtc::TimeMillis(), "");
  std::lock_guard<std::mutex> lock(mutex_);
  if (source_)
    source_->pause_aux_stream();
  return 0;
}

int32_t VexoAudioAuxStreamImpl::resume_stream() {
  report("resume_stream", "{}", 0, rtc::TimeMillis(), "");
  std::lock_guard<std::mutex> lock(mutex_);
  if (source_)
    source_->resume_aux_stream();
  return 0;
}

int32_t VexoAudioAuxStreamImpl::preload_stream() {
  const int64_t begin = rtc::TimeMillis();
  report("preload_stream", "{}", 0, begin, "");
  std::lock_guard<std::mutex> lock(mutex_);
  if (!source_) {
    if (type_ != nbr::kAuxStreamFile) {
      report("preload_stream", "{}", -2, begin,
             "preload aux stream only support file stream");
      return -2;
    }
    source_ = make_file_source();
    if (!source_) {
      report("preload_stream", "{}", -1, begin,
             "preload aux stream failed with no reason");
      return -1;
    }
  }
  apply_options_to_source();
  const int32_t result = source_->preload_aux_stream();
  if (result != 0) {
    report(
        "preload_stream", "{}", -3, begin,
        "preload aux stream failed with error code:" + std::to_string(result));
    source_->stop_aux_stream();
    return -3;
  }
  source_->set_aux_stream_gain(gain_);
  return 0;
}

int32_t VexoAudioAuxStreamImpl::unload_stream() {
  const int64_t begin = rtc::TimeMillis();
  report("unload_stream", "{}", 0, begin, "");
  std::lock_guard<std::mutex> lock(mutex_);
  if (!source_)
    return 0;
  const int32_t result = source_->unload_aux_stream();
  if (result != 0) {
    report("unload_stream", "{}", result, begin,
           "unload aux stream failed with error");
    return result;
  }
  return 0;
}

int32_t VexoAudioAuxStreamImpl::start_stream() {
  const int64_t begin = rtc::TimeMillis();
  std::unique_lock<std::mutex> lock(mutex_);
  const std::string params = VaeOrderedJson()
                                 .add("aux_stream_type", type_)
                                 .add("aux_path", source_path_)
                                 .add("sink", AuxAddress(sink_))
                                 .add("preinstall_gain", gain_)
                                 .add_raw("format", vae_format_json(format_))
                                 .add_raw("values", values_json())
                                 .text();
  report("start_stream", params, 0, begin, "");
  // A preloaded source is reused; any other is replaced.
  if (source_) {
    const VaeValue preloaded = source_->get_value(20010);
    if (!(preloaded.type() == VaeValue::kBool && preloaded.AsBool()))
      source_.reset();
  }
  if (!source_) {
    switch (type_) {
      case nbr::kAuxStreamPcmPush:
        source_ = std::make_unique<nbr::VaeAuxInterface>(
            source_path_, nbr::kAuxStreamPcmPush, this, 1);
        break;
      case nbr::kAuxStreamPcmPull:
        if (!sink_) {
          report("start_stream", params, -2, begin,
                 vae_aux_stream_internal::kUndefinedTypeText);
          return -2;
        }
        source_ = std::make_unique<nbr::VaeAuxInterface>(
            source_path_, nbr::kAuxStreamPcmPull, this, 1);
        source_->set_aux_stream_sink(sink_);
        source_->set_aux_stream_format(format_);
        break;
      case nbr::kAuxStreamFile:
        source_ = make_file_source();
        break;
      default:
        report("start_stream", params, -2, begin,
               vae_aux_stream_internal::kUndefinedTypeText);
        return -2;
    }
    if (!source_) {
      report("start_stream", params, -1, begin,
             "create aux stream failed with no reason");
      return -1;
    }
  }
  for (const std::string& name : names_for_mix_)
    source_->add_input_stream_name_for_mix(name);
  apply_options_to_source();
  const int32_t result = source_->start_aux_stream();
  if (result != 0) {
    report("start_stream", params, -3, begin,
           "start aux stream failed with error code:" + std::to_string(result));
    source_->stop_aux_stream();
    return -3;
  }
  source_->set_aux_stream_gain(gain_);
  const VexoAudioStreamFormat format = format_;
  const bool running = source_running();
  // The engine's strategy asks this stream whether it runs: the lock is
  // released before the engine is told.
  lock.unlock();
  if (engine_)
    engine_->on_stream_update_state(id_, name_, kVaeAuxStream, format, running);
  return 0;
}

int32_t VexoAudioAuxStreamImpl::stop_stream() {
  const int64_t begin = rtc::TimeMillis();
  report("stop_stream", "{}", 0, begin, "");
  std::unique_lock<std::mutex> lock(mutex_);
  if (source_) {
    const int32_t result = source_->stop_aux_stream();
    if (result != 0) {
      report("stop_stream", "{}", result, begin,
             "stop aux stream failed with error");
      return result;
    }
  }
  const VexoAudioStreamFormat format = format_;
  const bool running = source_running();
  lock.unlock();
  if (engine_)
    engine_->on_stream_update_state(id_, name_, kVaeAuxStream, format, running);
  return 0;
}

int32_t VexoAudioAuxStreamImpl::set_aux_stream_sink(
    VexoAudioAuxStreamSink* sink) {
  RTC_LOG(LS_INFO) << prefix("set_aux_stream_sink") << AuxAddress(sink);
  std::lock_guard<std::mutex> lock(mutex_);
  if (sink && source_)
    source_->set_aux_stream_sink(sink);
  sink_ = sink;
  return 0;
}

int32_t VexoAudioAuxStreamImpl::set_aux_stream_source_path(const char* path) {
  RTC_LOG(LS_INFO) << prefix("set_aux_stream_source_path")
                   << (path ? path : "");
  std::lock_guard<std::mutex> lock(mutex_);
  source_path_ = path ? path : "";
  return 0;
}

int32_t VexoAudioAuxStreamImpl::add_input_stream_name_for_mix(
    const char* name) {
  if (!name)
    return kNoNameOrSource;
  report("add_input_stream_name_for_mix",
         VaeOrderedJson().add("name_str", name).text(), 0, rtc::TimeMillis(),
         "");
  std::lock_guard<std::mutex> lock(mutex_);
  names_for_mix_.insert(name);
  if (source_)
    source_->add_input_stream_name_for_mix(name);
  return 0;
}

int32_t VexoAudioAuxStreamImpl::clear_input_stream_name_for_mix() {
  report("clear_input_stream_name_for_mix", "{}", 0, rtc::TimeMillis(), "");
  std::lock_guard<std::mutex> lock(mutex_);
  names_for_mix_.clear();
  if (source_)
    source_->clear_input_stream_name_for_mix();
  return 0;
}

int32_t VexoAudioAuxStreamImpl::push_audio_frame(
    const ::VexoAudioStreamBuffer& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!source_)
    return kNoNameOrSource;
  return source_->push_pcm(frame);
}

VexoAudioAuxStreamReport VexoAudioAuxStreamImpl::get_report_stats() {
  VexoAudioAuxStreamReport report_stats;
  std::lock_guard<std::mutex> lock(mutex_);
  vae_aux_stream_internal::CopyText(report_stats.name, name_);
  report_stats.id = id_;
  vae_aux_stream_internal::CopyText(report_stats.address, AuxAddress(this));
  report_stats.type = type_;
  // The option's value from the source, else the stored one, else the
  // record's default.
  auto read = [this](int32_t key) -> VaeValue {
    if (source_)
      return source_->get_value(key);
    auto found = values_.find(key);
    return found == values_.end() ? VaeValue() : found->second;
  };
  auto read_bool = [&read](int32_t key, bool fallback) {
    const VaeValue v = read(key);
    return v.type() == VaeValue::kBool ? v.AsBool() : fallback;
  };
  auto read_int = [&read](int32_t key, int32_t fallback) {
    const VaeValue v = read(key);
    return v.type() == VaeValue::kInt32 ? v.AsInt32() : fallback;
  };
  report_stats.hold = read_bool(20007, false);
  report_stats.publish = read_bool(20001, false);
  report_stats.publish_volume = read_int(20003, 0);
  report_stats.playout = read_bool(20002, false);
  report_stats.playout_volume = read_int(20004, 0);
  report_stats.position_ms = read_int(20005, 0);
  report_stats.duration_ms = read_int(20006, 0);
  report_stats.play_count = read_int(20008, 0);
  report_stats.track = read_int(20009, 0);
  if (source_) {
    report_stats.source_state = source_->state();
    report_stats.gain = source_->get_aux_stream_gain();
    const nbr::VaeAuxStreamStats stats = source_->get_aux_stream_stats();
    report_stats.publish_level = static_cast<int16_t>(stats.publish_level);
    report_stats.publish_energy = stats.publish_energy;
    report_stats.publish_duration = stats.publish_duration;
    report_stats.playout_level = static_cast<int16_t>(stats.playout_level);
    report_stats.playout_energy = stats.playout_energy;
    report_stats.playout_duration = stats.playout_duration;
    report_stats.time_pitch = stats.loudness;
    report_stats.publish_delay_ms = stats.publish_delay_ms;
    vae_aux_stream_internal::CopyText(report_stats.sink_address,
                                      stats.sink_address);
    report_stats.sink_rtf = stats.pull_rtf;
    report_stats.sink_frame_rate = stats.pull_rate;
    report_stats.source_value_a = stats.reserved_a;
    report_stats.source_value_b = stats.reserved_b;
  } else {
    report_stats.source_state = -1;
    report_stats.gain = gain_;
    vae_aux_stream_internal::CopyText(report_stats.sink_address,
                                      AuxAddress(sink_));
  }
  return report_stats;
}

}  // namespace vexo
