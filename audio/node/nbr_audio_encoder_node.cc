#include "audio/node/nbr_audio_encoder_node.h"

#include <mutex>
#include <utility>

#include "audio/va_audio_aux_manager.h"
#include "base/media/nbr_clock.h"
#include "base/media/nbr_latency_probe.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {

namespace {

// The configured priority as the thread takes it: 1..5, else none.
int32_t EncoderNodeWantedPriority(int32_t configured) {
  return configured >= 1 && configured <= 5 ? configured : -100;
}

}  // namespace

NBRAudioEncoderNode::NBRAudioEncoderNode(NBRNodeFactory* factory)
    : NBRNode(factory) {}

NBRAudioEncoderNode::~NBRAudioEncoderNode() {
  StopEncodeThread();
  encoder_.reset();
}

uint32_t NBRAudioEncoderNode::pipeline_id() const {
  return pipeline() != nullptr
             ? static_cast<uint32_t>(pipeline()->pipeline_id())
             : 0;
}

size_t NBRAudioEncoderNode::queued_buffers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_ ? queue_->size() : 0;
}

NBRInputPort* NBRAudioEncoderNode::create_input_port(
    const NBRPortParams& params) {
  if (input_port_ != nullptr)
    return nullptr;
  input_port_ = NBRNode::create_input_port(params);
  RTC_LOG_M(LM_AUDIO, LS_INFO) << "new encoder input port";
  return input_port_;
}

void NBRAudioEncoderNode::remove_input_port(NBRInputPort* port) {
  if (port == nullptr || port != input_port_)
    return;
  input_port_ = nullptr;
  NBRNode::remove_input_port(port);
  RTC_LOG_M(LM_AUDIO, LS_INFO) << "del encoder input port";
}

NBROutputPort* NBRAudioEncoderNode::create_output_port(
    const NBRPortParams& params) {
  if (output_port_.load() != nullptr)
    return nullptr;
  NBROutputPort* port = NBRNode::create_output_port(params);
  output_port_.store(port);
  RTC_LOG_M(LM_AUDIO, LS_INFO) << "new encoder output port";
  return port;
}

void NBRAudioEncoderNode::remove_output_port(NBROutputPort* port) {
  if (port == nullptr || port != output_port_.load())
    return;
  output_port_.store(nullptr);
  NBRNode::remove_output_port(port);
  RTC_LOG_M(LM_AUDIO, LS_INFO) << "del encoder output port";
}

int32_t NBRAudioEncoderNode::on_state_change(int32_t from, int32_t to) {
  if (from == kNull && to == kReady) {
    context_ = NodeCompositeContext(pipeline());
    encode_config_ = nullptr;
    encode_stats_ = nullptr;
    if (context_ != nullptr) {
      const int32_t id = static_cast<int32_t>(pipeline_id());
      auto config = context_->input_stream_encode_configs.find(id);
      if (config != context_->input_stream_encode_configs.end())
        encode_config_ = &config->second;
      auto stats = context_->input_stream_encode_stats.find(id);
      if (stats != context_->input_stream_encode_stats.end())
        encode_stats_ = &stats->second;
    }
    node_state_.store(to);
    StartEncodeThread();
  } else if (to == kNull) {
    node_state_.store(to);
    StopEncodeThread();
    encoded_reported_.store(false);
    failure_count_.store(0);
    delay_log_count_ = 0;
    encode_config_ = nullptr;
    encode_stats_ = nullptr;
    context_ = nullptr;
  } else {
    node_state_.store(to);
  }
  return 0;
}

int32_t NBRAudioEncoderNode::on_push(NBRInputPort* port,
                                     std::unique_ptr<NBRBuffer>& buffer) {
  if (port == nullptr || !buffer)
    return 1004;
  if (node_state_.load() != kPlaying)
    return 1001;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!queue_) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR) << "audio encode queue error";
      return 1001;
    }
  }
  if (port != input_port_)
    return 1000;
  if (buffer->kind() != kRawAudio) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "input buffer type error";
    return 1003;
  }
  if (buffer->memories().empty() || buffer->memory(0) == nullptr) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "input buffer memory error";
    return 1003;
  }

  const uint16_t tag = buffer->route_tag();
  bool send = false;
  uint16_t message_tag = tag;
  if (tag != 0 && tag != recorded_route_tag_.load()) {
    recorded_route_tag_.store(tag);
    send = true;
  } else if (!recorded_reported_.load()) {
    message_tag = recorded_route_tag_.load();
    send = true;
  }
  if (send) {
    SendFirstFrameMessage(kMsgFirstFrameRecorded, message_tag);
    recorded_reported_.store(true);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "first audio frame recorded";
    if (rearm_pending_.exchange(false))
      encoded_reported_.store(false);
  }

  if (latency_probe::Recording()) {
    if (const NBRAudioFrame* f =
            NBRAudioFrameMemory::FrameOf(buffer->memory(0))) {
      latency_probe::NoteBlock(latency_probe::Stage::kEncoderInput, f->data(),
                               f->samples_per_channel() * f->num_channels());
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_)
    queue_->push(buffer);  // A refused buffer stays in `buffer`.
  buffer.reset();
  return 0;
}

void NBRAudioEncoderNode::reset_first_frame_events() {
  rearm_pending_.store(true);
  report_flag_.store(true);
  recorded_reported_.store(false);
  recorded_route_tag_.store(0);
  encoded_route_tag_.store(0);
}

void NBRAudioEncoderNode::SendFirstFrameMessage(int32_t type,
                                                uint16_t route_tag) {
  NBRMessage message(type, this);
  message.fields().set(kFieldRouteTag, NbrMessageValue::FromUint16(route_tag));
  message.fields().set(kFieldPipelineId,
                       NbrMessageValue::FromUint32(pipeline_id()));
  message.fields().set(kFieldReportFlag,
                       NbrMessageValue::FromBool(report_flag_.load()));
  stamp_message(&message, true);
  send_message(message);
}

int32_t NBRAudioEncoderNode::StartEncodeThread() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_.load()) {
    RTC_LOG_M(LM_AUDIO, LS_WARNING) << "repeat start audio encode thread";
    return 0;
  }
  if (encode_config_ == nullptr) {
    // Without the pipeline's settings there is nothing to build an encoder
    // from; the node stays without thread and refuses pushes.
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "audio encode config nullptr";
    return kThreadNotStarted;
  }
  int32_t configured_priority = 0;
  {
    std::lock_guard<std::mutex> lock(encode_config_->config_mutex);
    encoder_ =
        std::make_unique<NBRAudioEncoderController>(encode_config_->config);
    configured_priority = encode_config_->config.encode_thread_priority;
  }
  queue_ = std::make_unique<NBRBufferQueue>(queue_capacity_, kQueueDropOldest);
  running_.store(true);
  const int32_t priority = EncoderNodeWantedPriority(configured_priority);
  thread_priority_.store(priority);
  thread_ = std::make_unique<NbrThread>([this] { EncodeLoop(); },
                                        "VaeEncodeThread", priority);
  if (!thread_->joinable()) {
    running_.store(false);
    thread_.reset();
    queue_.reset();
    encoder_.reset();
    return kThreadNotStarted;
  }
  thread_handle_.store(thread_.get());
  RTC_LOG_M(LM_AUDIO, LS_INFO) << "start audio encode thread success";
  return 0;
}

void NBRAudioEncoderNode::StopEncodeThread() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_.exchange(false)) {
    RTC_LOG_M(LM_AUDIO, LS_WARNING) << "repeat stop audio encode thread";
    return;
  }
  if (queue_)
    queue_->close();
  if (thread_)
    thread_->Join();
  thread_handle_.store(nullptr);
  queue_.reset();
  thread_.reset();
  encoder_.reset();
  RTC_LOG_M(LM_AUDIO, LS_INFO) << "stop audio encode thread success";
}

void NBRAudioEncoderNode::RefreshEncoder() {
  if (pipeline() == nullptr) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "audio encode pipeline nullptr";
    return;
  }
  if (encode_config_ == nullptr) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "audio encode config nullptr";
    return;
  }
  if (!encoder_)
    return;
  level_ = context_ != nullptr ? context_->codec.encoder_option : 0;
  if (level_ > previous_level_)
    low_complexity_wanted_ = true;
  else if (level_ < previous_level_)
    low_complexity_wanted_ = false;
  previous_level_ = level_;
  encoder_->set_force_low_complexity(low_complexity_wanted_);

  int32_t expected = 1;
  if (encode_config_->changed.load() == 1 &&
      encode_config_->changed.compare_exchange_strong(expected, 0)) {
    std::lock_guard<std::mutex> lock(encode_config_->config_mutex);
    if (encode_config_->derive_first)
      encoder_->AdaptToBitrate(&encode_config_->config);
    encoder_->ApplyConfig(encode_config_->config);
  }
  encoder_->set_muted(encode_config_->mute);
  encoder_->set_gain(encode_config_->gain);
  encoder_->set_aux_flag(encode_config_->aux);
  encoder_->set_route_tag(encode_config_->route_tag);
  encoder_->set_dtx_suspended(encode_config_->dtx_suspend);
}

void NBRAudioEncoderNode::KeepPriority() {
  NbrThread* thread = thread_handle_.load();
  if (thread == nullptr || !priority_updates_enabled_.load() ||
      encode_config_ == nullptr)
    return;
  int32_t configured = 0;
  {
    std::lock_guard<std::mutex> lock(encode_config_->config_mutex);
    configured = encode_config_->config.encode_thread_priority;
  }
  const int32_t wanted = EncoderNodeWantedPriority(configured);
  if (wanted != thread->GetPriority()) {
    if (thread->SetPriority(wanted)) {
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "audio encode priority update, change to " << configured;
    } else {
      RTC_LOG_M(LM_AUDIO, LS_ERROR) << "audio encode priority update failed!";
      priority_updates_enabled_.store(false);
    }
  }
  thread_priority_.store(thread->GetPriority());
}

void NBRAudioEncoderNode::CopyStatistics() {
  if (pipeline() == nullptr) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "audio encode pipeline nullptr";
    return;
  }
  if (encode_stats_ == nullptr) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "audio encode stats nullptr";
    return;
  }
  if (!encoder_)
    return;
  encode_stats_->mute = encoder_->muted();
  encode_stats_->gain = static_cast<int32_t>(encoder_->gain());
  encode_stats_->encoder = encoder_->stats();
}

void NBRAudioEncoderNode::EncodeLoop() {
  while (running_.load()) {
    // The queue lives until the thread is joined: stop closes it first, and
    // a closed queue gives none. The settings are read after the buffer
    // arrived, so the ones written before it was pushed apply to it.
    std::unique_ptr<NBRBuffer> raw = queue_->pop();
    if (!raw)
      continue;
    RefreshEncoder();
    KeepPriority();
    const int64_t t0 = SteadyNowNs();
    std::unique_ptr<NBRBuffer> out;
    uint64_t capture_time = 0;
    if (encoder_) {
      const int32_t result = encoder_->EncodeFrame(raw.get(), &out);
      if (result != 0) {
        const int32_t failures = failure_count_.load();
        if (failures % 500 == 0) {
          RTC_LOG_M(LM_AUDIO, LS_ERROR)
              << "audio encode failed, error:" << result;
        }
        if (failures % 10 == 0) {
          NBRMessage message(kMsgEncodeFailed, this);
          message.fields().set(kFieldPipelineId,
                               NbrMessageValue::FromUint32(pipeline_id()));
          stamp_message(&message, true);
          send_message(message);
        }
        failure_count_.store(failures + 1);
        continue;
      }
      raw->find_side_data(kCaptureTimeKey, &capture_time);
    }
    if (node_state_.load() != kPlaying)
      continue;

    CopyStatistics();

    const uint16_t tag = out ? out->route_tag() : 0;
    if (tag != 0 && tag != encoded_route_tag_.load()) {
      encoded_route_tag_.store(tag);
      SendFirstFrameMessage(kMsgFirstFrameEncoded, tag);
      encoded_reported_.store(true);
      RTC_LOG_M(LM_AUDIO, LS_INFO) << "first audio frame encoded";
    } else if (!encoded_reported_.load()) {
      SendFirstFrameMessage(kMsgFirstFrameEncoded, encoded_route_tag_.load());
      encoded_reported_.store(true);
      RTC_LOG_M(LM_AUDIO, LS_INFO) << "first audio frame encoded";
    }

    NBROutputPort* port = output_port_.load();
    if (out && port != nullptr) {
      out->set_side_data(kEncodeStartKey, static_cast<uint64_t>(t0));
      out->set_side_data(kCaptureTimeKey, capture_time);
      const int64_t now = SteadyNowNs();
      out->set_timestamp_ns(now);
      if (const NBREncodedAudioInfo* info = out->encoded_audio_info()) {
        latency_probe::NotePacket(latency_probe::Stage::kEncoderOutput,
                                  info->rtp_timestamp);
      }
      port->push(out);
      if (delay_log_count_ % 500 == 0) {
        RTC_LOG_M(LM_AUDIO, LS_INFO)
            << "audio capture to encode delay: "
            << (now / 1000000 - static_cast<int64_t>(capture_time) / 1000000)
            << " ms.";
      }
      ++delay_log_count_;
    }
  }
  RTC_LOG_M(LM_AUDIO, LS_INFO) << "audio encode thread runing over";
}

std::unique_ptr<NBRNode> NBRAudioEncoderNodeFactory::create(void*) {
  return std::make_unique<NBRAudioEncoderNode>(this);
}

std::vector<AudioEncoderFormat>
NBRAudioEncoderNodeFactory::SupportedEncoderFormats() {
  return ::nbr::SupportedEncoderFormats();
}

std::vector<AudioEncoderFormat>
NBRAudioEncoderNodeFactory::SupportedEncoderFormatsShort() {
  return ::nbr::SupportedEncoderFormatsShort();
}

}  // namespace nbr
