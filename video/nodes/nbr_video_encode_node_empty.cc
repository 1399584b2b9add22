#include "video/nodes/nbr_video_encode_node_empty.h"

#include <algorithm>
#include <chrono>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_stream_memory.h"

namespace nbr {

namespace video_empty_encode_node {

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace video_empty_encode_node

NBRVideoEmptyEncodeNode::NBRVideoEmptyEncodeNode(
    NBRNodeFactory* factory,
    const NBRVideoEncodeNodeSettings& settings)
    : NBRNode(factory),
      node_name_(settings.name),
      pipeline_id_(settings.pipeline_id),
      layer_index_(settings.stream_index),
      steady_ns_(&video_empty_encode_node::SteadyNs) {
  set_name(settings.name);
  RTC_LOG_M(LM_VIDEO, LS_ERROR)
      << "NBRVideoEmptyEncodeNode alloc " << static_cast<void*>(this);
}

NBRVideoEmptyEncodeNode::~NBRVideoEmptyEncodeNode() {
  RTC_LOG_M(LM_VIDEO, LS_ERROR) << "NBRVideoEmptyEncodeNode dealloc";
  if (state() != kNull)
    set_state(kNull);
}

int32_t NBRVideoEmptyEncodeNode::on_state_change(int32_t from, int32_t to) {
  RTC_LOG_M(LM_VIDEO, LS_WARNING)
      << "nbr_" << node_name_ << ": state from " << NBRStateName(from) << " to "
      << NBRStateName(to) << " \r\n";
  if (from == kNull && to == kReady) {
    global_context_ = NodePipelineContext(this);
    if (global_context_) {
      const auto id = static_cast<int32_t>(pipeline_id_);
      section_ = &global_context_->video_settings().encode;
      send_context_ = global_context_->find_video_send_subpipeline_context(id);
      statistics_ = global_context_->find_sub_pipeline_statistics(id);
      key_frame_controller_.set_unlimited_responses(
          section_->key_frame_responses.value_or(0));
    }
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "node inited, name: " << node_name_;
  } else if (to == kPlaying && (from == kReady || from == kPaused)) {
    Reset();
  }
  node_state_.store(to);
  return 0;
}

void NBRVideoEmptyEncodeNode::Reset() {
  key_frame_controller_.request_key_frame_on_reenable();
  if (send_context_) {
    std::lock_guard<std::mutex> lock(send_context_->layer_configs_mutex);
    if (layer_index_ < send_context_->layer_configs.size()) {
      const EncodeLayerConfig& layer =
          send_context_->layer_configs[layer_index_];
      settings_.target_bitrate_bps = layer.target_bitrate;
      settings_.framerate = layer.frame_rate;
      settings_.width = layer.width;
      settings_.height = layer.height;
    }
  }
  RTC_LOG_M(LM_VIDEO, LS_ERROR)
      << "NBRVideoEmptyEncodeNode reset_encoder encoder setting, fps: "
      << settings_.framerate << ", width: " << settings_.width
      << ", height: " << settings_.height
      << ", bps: " << settings_.target_bitrate_bps;
  if (statistics_ && layer_index_ < statistics_->encode_layers.size()) {
    NBRVideoEncodeLayerStatistics& stats =
        *statistics_->encode_layers[layer_index_];
    {
      std::lock_guard<std::mutex> lock(stats.mutex);
      stats.codec_name = "H264";
      stats.implementation = node_name_;
    }
    stats.target_bitrate.store(settings_.target_bitrate_bps);
    stats.frame_rate.store(settings_.framerate);
    stats.width.store(settings_.width);
    stats.height.store(settings_.height);
  }
  RTC_LOG_M(LM_VIDEO, LS_WARNING) << node_name_ << ": start encoded input node";
}

void NBRVideoEmptyEncodeNode::SendRequest(int32_t type, int32_t bitrate) {
  if (!pipeline())
    return;
  NBRMessage message(type, this);
  message.fields().set(3201, NbrMessageValue::FromUint32(layer_index_));
  message.fields().set(3200, NbrMessageValue::FromInt32(1));
  if (type == kMessageBitrateUpdate)
    message.fields().set(3202, NbrMessageValue::FromInt32(bitrate));
  message.fields().set(3, NbrMessageValue::FromUint32(pipeline_id_));
  stamp_message(&message, true);
  send_message(message);
}

void NBRVideoEmptyEncodeNode::SendRoute(int32_t type,
                                        uint16_t tag,
                                        int64_t time_us) {
  if (!pipeline())
    return;
  NBRMessage message(type, this);
  message.fields().set(10, NbrMessageValue::FromUint16(tag));
  message.fields().set(5, NbrMessageValue::FromInt64(time_us));
  stamp_message(&message, true);
  send_message(message);
}

int32_t NBRVideoEmptyEncodeNode::on_push(NBRInputPort* /*port*/,
                                         std::unique_ptr<NBRBuffer>& buffer) {
  if (!buffer)
    return 1003;
  // A unit pushed before the node was initialised finds no contexts.
  if (node_state_.load() != kPlaying || !send_context_) {
    buffer.reset();
    return 1001;
  }
  if (buffer->kind() != kEncodedVideo) {
    buffer.reset();
    return 1002;
  }
  NBRVideoEncodeLayerStatistics* stats =
      statistics_ && layer_index_ < statistics_->encode_layers.size()
          ? statistics_->encode_layers[layer_index_].get()
          : nullptr;
  EncodeLayerConfig layer;
  {
    std::lock_guard<std::mutex> lock(send_context_->layer_configs_mutex);
    if (layer_index_ < send_context_->layer_configs.size())
      layer = send_context_->layer_configs[layer_index_];
  }
  // 2.
  if (!layer.active) {
    if (stats)
      stats->layer_off_drops.fetch_add(1);
    buffer.reset();
    return 1002;
  }
  // 3.
  const int64_t now_ns = steady_ns_();
  buffer->set_side_data(venc, static_cast<uint64_t>(now_ns));
  NBREncodedVideoInfo* info = buffer->encoded_video_info();
  // 4.
  if (layer.target_bitrate != settings_.target_bitrate_bps) {
    settings_.target_bitrate_bps = layer.target_bitrate;
    if (stats)
      stats->target_bitrate.store(layer.target_bitrate);
    SendRequest(kMessageBitrateUpdate, layer.target_bitrate);
  }
  // 5.
  NBRVideoEncodeLayerFeedback* feedback =
      layer_index_ < send_context_->encode_feedback.size()
          ? send_context_->encode_feedback[layer_index_].get()
          : nullptr;
  KeyFrameRequestInfo request;
  request.is_screen = send_context_->content_type == 1;
  request.now_ms = now_ns / 1000000;
  request.target_bitrate = settings_.target_bitrate_bps;
  if (feedback) {
    request.pacer_requests_key_frame =
        feedback->key_frame_request.exchange(false);
    request.last_key_frame_sent_ms = feedback->last_key_frame_sent_ms.load();
    request.last_sp_frame_sent_ms = feedback->last_sp_frame_sent_ms.load();
  }
  send_context_->TakeKeyFrameRequests(layer_index_, &request.fir_time_ms,
                                      &request.pli_time_ms);
  if (section_) {
    request.rtt_ms = section_->rtt_ms.load();
    request.pacer_check = section_->pacer_check;
    request.rtt_factor = section_->rtt_factor;
    request.camera_interval_ms = section_->camera_key_interval_ms;
    request.screen_interval_ms = section_->screen_key_interval_ms;
    request.low_bitrate_interval_ms = section_->low_bitrate_key_interval_ms;
    request.low_bitrate_threshold = section_->low_bitrate_threshold;
    request.super_p_period = section_->super_p_period;
    request.super_p_as_key = section_->super_p_as_key;
    request.sp_on_feedback = section_->ltr_enabled.value_or(false);
    request.callback_frame_interval = section_->callback_frame_interval;
  }
  request.callback_frame_enabled =
      send_context_->callback_frame_request.exchange(false);
  const int32_t decision = key_frame_controller_.decide(request);
  if (stats) {
    stats->key_frames_filtered.store(key_frame_controller_.filtered_count());
    stats->key_frames_ignored.store(key_frame_controller_.ignored_count());
  }
  if (decision == 1 && info->picture_type != 1) {
    SendRequest(kMessageKeyFrameRequest, 0);
    ++key_frame_requests_;
  }
  // 6.
  const StreamMemory* memory = !buffer->memories().empty()
                                   ? buffer->memory(0)->as_stream_memory()
                                   : nullptr;
  const uint8_t* data = memory ? memory->data() : nullptr;
  const size_t size = memory ? memory->size() : 0;
  // 7. RTP timestamp.
  if (info->composition_time != 0)
    composition_seen_ = true;
  if (info->rtp_timestamp == 0) {
    const int64_t t = buffer->timestamp_ns() / 1000000;
    if (!composition_seen_) {
      info->rtp_timestamp = static_cast<uint32_t>(t * 90);
    } else if (clock_ms_ < 0) {
      info->rtp_timestamp = info->composition_time * 90;
      clock_ms_ = t;
      clock_rtp_ = info->rtp_timestamp;
    } else {
      info->rtp_timestamp =
          static_cast<uint32_t>((t - clock_ms_) * 90) + clock_rtp_;
      clock_ms_ = t;
      clock_rtp_ = info->rtp_timestamp;
    }
  }
  // 8. Frame descriptor.
  NBRVideoFrameDescriptor& d = info->frame_descriptor;
  d.temporal_layer_id = 0;
  d.frame_number = frame_id_++;
  info->layer.frame_number = d.frame_number;
  d.descriptor_kind = info->picture_type == 1 ? 4 : 0;
  info->layer.decoder_octet = d.descriptor_kind;
  const bool simulcast = send_context_->simulcast_stream_count >= 2;
  d.layer_id = simulcast ? static_cast<uint8_t>(layer_index_) : 0;
  info->layer.multi_layer = simulcast ? 1 : 0;
  info->layer.temporal_layer = 0;
  info->layer.layer_index = d.layer_id;
  if (stats) {
    std::lock_guard<std::mutex> lock(stats->mutex);
    stats->temporal_ids.Add(1);
  }
  // 9. Route messages.
  const bool changed = buffer->route_tag() != last_tag_;
  if (changed)
    last_tag_ = buffer->route_tag();
  if (changed || !route_sent_) {
    SendRoute(3001, buffer->route_tag(), now_ns / 1000);
    SendRoute(3000, last_tag_, now_ns / 1000);
    route_sent_ = true;
  }
  // 10.
  if (stats)
    stats->frames_without_output.store(0);
  // 11. QP.
  int qp = 0;
  if (info->codec_type == 0 && data && size > 0) {
    parser_.ParseBitstream(data, std::min<size_t>(size, 500));
    int value = 0;
    if (parser_.GetLastSliceQp(&value))
      qp = value;
  }
  info->quantizer = qp;
  // 12-13. Statistics.
  if (stats) {
    std::lock_guard<std::mutex> lock(stats->mutex);
    if (info->picture_type == 2) {
      stats->delta_frames.fetch_add(1);
      stats->delta_frame_sizes.Add(static_cast<int32_t>(size));
    } else if (info->picture_type == 1) {
      const int64_t sum = stats->key_frames.load() + stats->delta_frames.load();
      stats->frames_between_key_frames.store(sum - key_delta_sum_);
      key_delta_sum_ = sum;
      stats->key_frames.fetch_add(1);
      stats->key_frame_sizes.Add(static_cast<int32_t>(size));
      stats->last_key_frame_qp.store(qp);
    }
    stats->qp.Add(qp);
    stats->output_rate.Update(1);
    stats->output_bit_rate.Update(static_cast<uint64_t>(size) * 8);
    stats->width.store(info->width);
    stats->height.store(info->height);
  }
  if (info->picture_type == 1)
    key_frame_controller_.note_key_frame_produced(now_ns / 1000000);
  // 14.
  NBROutputPort* port = first_output_port();
  if (!port) {
    buffer.reset();
    return 2004;
  }
  port->push(buffer);
  buffer.reset();
  return 0;
}

}  // namespace nbr
