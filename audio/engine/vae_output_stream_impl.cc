#include "audio/engine/vae_output_stream_impl.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "audio/engine/vae_audio_context.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_pipeline_manager.h"
#include "base/engine/engine_clock.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace vexo {

namespace vae_output_stream_internal {

std::string Address(const void* pointer) {
  char text[32];
  snprintf(text, sizeof(text), "%p", pointer);
  return text;
}

bool ShouldLogMemoryFailure(int32_t n) {
  return n < 16 || (n <= 32 && n % 16 == 0) || (n > 32 && n % 32 == 0);
}

}  // namespace vae_output_stream_internal

VexoAudioOutputStreamImpl::VexoAudioOutputStreamImpl(int32_t id,
                                                     std::string name,
                                                     VexoAudioEngineImp* engine)
    : id_(id), name_(std::move(name)), engine_(engine) {
  set_name("VexoAudioOutputStream");
  pull_memory_ = std::make_shared<nbr::NBRCpuMemory>(kPullCapacity);
}

VexoAudioOutputStreamImpl::~VexoAudioOutputStreamImpl() = default;

std::string VexoAudioOutputStreamImpl::prefix(const char* operation) const {
  return "[this: " + vae_output_stream_internal::Address(this) +
         "] VexoAudioOutputStream." + operation + ", ";
}

void VexoAudioOutputStreamImpl::report(const char* operation,
                                       VaeOrderedJson object,
                                       int32_t code,
                                       int64_t begin_ms,
                                       const char* message) {
  if (!engine_)
    return;
  object.add("_inst", vae_output_stream_internal::Address(engine_));
  object.add("_stream", "[" + std::to_string(static_cast<uint32_t>(id_)) + "," +
                            name_ + "]");
  const std::string name = std::string("[va_output] ") + operation;
  if (code == 0) {
    engine_->on_api_call_entry(name.c_str(), "vae_output_stream_impl", __LINE__,
                               object.text().c_str());
    return;
  }
  if (message)
    object.add("err_msg", message);
  object.add("elapse", rtc::TimeMillis() - begin_ms);
  engine_->on_api_call_error(name.c_str(), "vae_output_stream_impl", __LINE__,
                             code, object.text().c_str());
}

int32_t VexoAudioOutputStreamImpl::apply_stream_format(
    const VaeAudioFormat& format) {
  const int64_t begin = rtc::TimeMillis();
  const std::string json = vae_format_json(format);
  const int32_t rate = format.sample_rate;
  bool valid = (rate == 8000 || rate == 16000 || rate == 32000 ||
                rate == 44100 || rate == 48000) &&
               (format.channel_num == 1 || format.channel_num == 2) &&
               format.codec_type >= 10000 && format.codec_type <= 10005;
  if (valid && engine_) {
    const std::vector<VaeCodecCapabilityEntry> supported =
        engine_->supported_output_formats();
    valid = std::any_of(supported.begin(), supported.end(),
                        [&format](const VaeCodecCapabilityEntry& entry) {
                          return entry.sample_rate == format.sample_rate &&
                                 entry.channels == format.channel_num &&
                                 entry.codec_id == format.codec_type;
                        });
  }
  if (!valid) {
    report("set_stream_format", VaeOrderedJson().add_raw("format", json), -2,
           begin, "invalid format");
    return -2;
  }
  RTC_LOG(LS_INFO) << prefix("set_stream_format") << json;
  std::lock_guard<std::mutex> lock(format_mutex_);
  format_ = format;
  format_set_ = true;
  return 0;
}

int32_t VexoAudioOutputStreamImpl::apply_gain(int32_t percent,
                                              int32_t fade_ms) {
  const int64_t begin = rtc::TimeMillis();
  VaeOrderedJson params;
  params.add("gain", percent).add("fade_interval", fade_ms);
  if (percent < 0 || percent > 400) {
    report("set_gain", params, -2, begin, "invalid gain");
    return -2;
  }
  std::lock_guard<std::mutex> lock(state_mutex_);
  gain_ = percent;
  if (started_ && engine_)
    engine_->on_stream_update_gain(id_, kVaeOutputStream, percent, fade_ms);
  return 0;
}

int32_t VexoAudioOutputStreamImpl::set_mute(bool mute) {
  VaeOrderedJson params;
  params.add("mute", mute);
  report("set_mute", params, 0, rtc::TimeMillis(), nullptr);
  std::lock_guard<std::mutex> lock(state_mutex_);
  mute_ = mute;
  if (started_ && engine_)
    engine_->update_output_stream_volume(this);
  return 0;
}

int32_t VexoAudioOutputStreamImpl::set_spatial_position(float x,
                                                        float y,
                                                        float z,
                                                        float w) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (started_ && engine_) {
    const float position[4] = {x, y, z, w};
    engine_->update_stream_spatial_position(id_, kVaeOutputStream, position);
  }
  return 0;
}

int32_t VexoAudioOutputStreamImpl::get_value(int32_t key, int32_t* value) {
  VaeAudioContext* context =
      engine_ != nullptr ? engine_->audio_context() : nullptr;
  if (value == nullptr || context == nullptr)
    return -1;
  if (key == 30000) {
    *value = context->playout_device_state.level_value_a.load();
    return 0;
  }
  if (key != 30002)
    return -1;
  std::lock_guard<std::mutex> lock(context->output_levels_mutex);
  auto found = context->output_stream_levels.find(id_);
  *value = found == context->output_stream_levels.end() ? 0 : found->second;
  return 0;
}

int32_t VexoAudioOutputStreamImpl::set_value(int32_t key,
                                             const VaeValue& value) {
  RTC_LOG(LS_INFO) << prefix("set_value") << "key:" << key
                   << " value:" << value.to_string();
  if (key != 30003 || value.type() != VaeValue::kBool) {
    RTC_LOG(LS_ERROR) << "output option check failed, key[" << key << "] value["
                      << value.to_string() << "]";
    VaeOrderedJson params;
    params.add("key", key).add("value", value.to_string());
    report("set_value", params, -2, rtc::TimeMillis(), "invalid format");
    return -2;
  }
  // Not stored: it switches the decode pipeline's link into the playout.
  if (auto* decode = dynamic_cast<VaeAudioPipeline*>(pipeline()))
    decode->set_stream_active(value.AsBool());
  return 0;
}

int32_t VexoAudioOutputStreamImpl::start_stream() {
  const int64_t begin = rtc::TimeMillis();
  std::lock_guard<std::mutex> lock(state_mutex_);
  const bool has_format = format_set();
  const VaeAudioFormat stream_format = format();
  if (!has_format) {
    report("start_stream", VaeOrderedJson(), -2, begin, "not started");
    return -2;
  }
  VaeOrderedJson params;
  params.add_raw("format", vae_format_json(stream_format));
  report("start_stream", params, 0, begin, nullptr);
  if (started_) {
    report("start_stream", params, -3, begin, "already started");
    return -3;
  }
  started_ = true;
  if (engine_)
    engine_->on_stream_update_state(id_, name_, kVaeOutputStream, stream_format,
                                    true);
  return 0;
}

int32_t VexoAudioOutputStreamImpl::stop_stream() {
  const int64_t begin = rtc::TimeMillis();
  report("stop_stream", VaeOrderedJson(), 0, begin, nullptr);
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (!started_) {
    report("stop_stream", VaeOrderedJson(), -3, begin, "already stopped");
    return -3;
  }
  started_ = false;
  if (engine_)
    engine_->on_stream_update_state(id_, name_, kVaeOutputStream, format(),
                                    false);
  return 0;
}

void VexoAudioOutputStreamImpl::set_output_stream_sink(
    VexoAudioOutputStreamSink* sink) {
  RTC_LOG(LS_INFO) << prefix("set_output_stream_sink")
                   << vae_output_stream_internal::Address(sink);
  std::lock_guard<std::mutex> lock(sink_mutex_);
  sink_ = sink;
}

void VexoAudioOutputStreamImpl::set_frame_observer(
    VexoAudioFrameObserver* observer) {
  RTC_LOG(LS_INFO) << prefix("set_frame_observer")
                   << vae_output_stream_internal::Address(observer);
  VaeAudioPipeline* pipeline = nullptr;
  {
    std::lock_guard<std::mutex> lock(sink_mutex_);
    observer_ = observer;
    pipeline = decode_pipeline_;
  }
  if (pipeline)
    pipeline->set_frame_observer(observer);
}

void VexoAudioOutputStreamImpl::set_decode_pipeline(
    VaeAudioPipeline* pipeline) {
  NBRNode::set_pipeline(pipeline);
  VexoAudioFrameObserver* observer = nullptr;
  {
    std::lock_guard<std::mutex> lock(sink_mutex_);
    decode_pipeline_ = pipeline;
    observer = observer_;
  }
  if (pipeline && observer)
    pipeline->set_frame_observer(observer);
}

int32_t VexoAudioOutputStreamImpl::on_pull(nbr::NBROutputPort* port,
                                           std::unique_ptr<nbr::NBRBuffer>& out,
                                           const nbr::NBRPullRequest& request) {
  return on_pull_buffer(port, out, request);
}

int32_t VexoAudioOutputStreamImpl::on_pull_buffer(
    nbr::NBROutputPort* port,
    std::unique_ptr<nbr::NBRBuffer>& out,
    const nbr::NBRPullRequest& request) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  if (state() != nbr::kPlaying || port != output_port_)
    return kNotPlaying;
  if (!sink_)
    return kNoSink;
  // The memory handed out with the last buffer is reused once nobody else
  // holds it; a decoder still holding it gets a fresh block instead of
  // having its data overwritten.
  if (!pull_memory_ || pull_memory_.use_count() > 1)
    pull_memory_ = std::make_shared<nbr::NBRCpuMemory>(kPullCapacity);
  nbr::NBRCpuMemory* memory = pull_memory_->as_cpu_memory();
  if (!memory || !memory->mutable_data()) {
    if (vae_output_stream_internal::ShouldLogMemoryFailure(memory_failures_))
      RTC_LOG(LS_ERROR) << prefix("on_pull_buffer")
                        << "output stream out of memory";
    ++memory_failures_;
    return kNoPullMemory;
  }
  memset(memory->mutable_data(), 0, static_cast<size_t>(memory->capacity()));
  memory->set_size(0);
  const VaeAudioFormat stream_format = format();
  VaeAudioBuffer buffer;
  buffer.payload = memory->mutable_data();
  buffer.capacity = static_cast<size_t>(memory->capacity());
  buffer.format = stream_format;
  VaeAudioPullRequest pull;
  // The decoder node pulls with its decoder state; the sink (the jitter
  // buffer's side) answers with the playout operation in `status`.
  const auto* decoder_pull =
      dynamic_cast<const nbr::NBRAudioJitterBufferPullRequest*>(&request);
  if (const auto* typed = dynamic_cast<const VaeOutputPullRequest*>(&request)) {
    pull = typed->pull;
  } else if (decoder_pull) {
    const nbr::AudioPullRequest& state = decoder_pull->decoder;
    pull.frame_mode = decoder_pull->frame_mode;
    pull.payload_extensions = state.payload_extensions;
    pull.dtx = state.dtx;
    pull.sync_buffer_samples = state.sync_buffer_samples;
    pull.target_timestamp = state.target_timestamp;
    pull.time_stretch_samples = state.time_stretch_samples;
    pull.decoder_frame_samples = state.decoder_frame_samples;
    pull.noise_samples = state.noise_samples;
  }
  pull.status = 0;
  pull.flag = 0;
  pull.sample_rate = stream_format.sample_rate;
  pull.channel_num = stream_format.channel_num;
  const int64_t begin_ns = SteadyNowNs();
  const int32_t result = sink_->pull_audio(&buffer, &pull);
  rtf_meter_.AddSample(
      SteadyNowNs() - begin_ns,
      static_cast<int64_t>(std::max(stream_format.frame_duration_ms, 1)) *
          1000000);
  if (result == -4)
    return kSinkRefused;
  if (result == -3)
    return kNotPlaying;
  if (result != 0)
    return kSinkFailed;
  if (decoder_pull) {
    decoder_pull->decoder.operation = static_cast<int32_t>(pull.status);
    decoder_pull->status = pull.status;
  }
  const size_t length = std::min(buffer.length, buffer.capacity);
  if (length == 0 && decoder_pull)
    return 0;  // an answer without a packet (nothing to decode now)
  memory->set_size(length);
  auto produced = std::make_unique<nbr::NBRBuffer>(4);
  nbr::NBREncodedAudioInfo* info = produced->encoded_audio_info();
  info->codec_id = buffer.format.codec_type;
  info->sample_rate = buffer.format.sample_rate;
  info->channels = buffer.format.channel_num;
  info->rtp_timestamp = static_cast<uint32_t>(buffer.frame_value);
  // The voice-activity flag goes on to the decoder node: without it every
  // received frame counts as silence there, and its concealment as silent
  // concealment nobody hears.
  info->voice_flag = buffer.frame_flag_a;
  info->second_flag = buffer.frame_flag_b;
  // The octet the sink answered with (the frame composition of the packet).
  info->third_flag = pull.flag;
  // And the sizes of the frames in it, which the decoder needs to read the
  // composition.
  info->csrc_count = std::min(std::max(buffer.frame_count, 0), 2);
  for (int32_t i = 0; i < info->csrc_count; ++i)
    info->csrcs[i] = static_cast<uint32_t>(buffer.frame_sizes[i]);
  const size_t pairs =
      std::min(buffer.value_pairs.size(),
               static_cast<size_t>(std::max(buffer.value_pair_count, 0)));
  for (size_t i = 0; i < pairs; ++i)
    info->parameters[buffer.value_pairs[i].first] =
        buffer.value_pairs[i].second;
  info->config_octet =
      static_cast<uint8_t>(std::min(std::max(buffer.frame_mode, 0), 5));
  info->channel_mode = buffer.channel_mode >= -1 && buffer.channel_mode <= 3
                           ? buffer.channel_mode
                           : 4;
  info->payload_size = static_cast<int32_t>(length);
  produced->set_route_tag(buffer.route_tag);
  produced->set_route_subtag(buffer.route_subtag);
  produced->set_side_data(0x61656e63 /* 'aenc' */,
                          static_cast<uint64_t>(buffer.extra_a));
  produced->append_shared_memory(pull_memory_);
  out = std::move(produced);
  return 0;
}

int32_t VexoAudioOutputStreamImpl::pull_frame(VaeAudioBuffer* buffer,
                                              VaeAudioPullRequest* request) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  return sink_ ? sink_->pull_audio(buffer, request) : -1;
}

nbr::NBROutputPort* VexoAudioOutputStreamImpl::create_output_port(
    const nbr::NBRPortParams& params) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  if (output_port_)
    return nullptr;
  output_port_ = NBRNode::create_output_port(params);
  RTC_LOG(LS_INFO) << prefix("create_output_port") << "new encoder output port";
  return output_port_;
}

void VexoAudioOutputStreamImpl::remove_output_port(nbr::NBROutputPort* port) {
  std::lock_guard<std::mutex> lock(sink_mutex_);
  if (!port || port != output_port_)
    return;
  output_port_ = nullptr;
  NBRNode::remove_output_port(port);
  RTC_LOG(LS_INFO) << prefix("remove_output_port") << "del encoder output port";
}

int32_t VexoAudioOutputStreamImpl::on_state_change(int32_t from, int32_t to) {
  if (from == nbr::kNull && to == nbr::kReady)
    RTC_LOG(LS_INFO) << prefix("on_state_change")
                     << "state changed form NULL to Ready";
  else if (to == nbr::kNull)
    RTC_LOG(LS_INFO) << prefix("on_state_change")
                     << "state changed form Paused to Null";
  return 0;
}

int32_t VexoAudioOutputStreamImpl::gain() const {
  return gain_.load();
}

bool VexoAudioOutputStreamImpl::muted() const {
  return mute_.load();
}

bool VexoAudioOutputStreamImpl::started() const {
  return started_.load();
}

bool VexoAudioOutputStreamImpl::format_set() const {
  std::lock_guard<std::mutex> lock(format_mutex_);
  return format_set_;
}

VaeAudioFormat VexoAudioOutputStreamImpl::format() const {
  std::lock_guard<std::mutex> lock(format_mutex_);
  return format_;
}

}  // namespace vexo
