#include "media_engine/ext_stream/nbr_video_ext_stream_source_node.h"

#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/ext_stream/encoded_sink_adaptor.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video/parse_picture_type.h"

namespace nbr {
namespace nbr_video_ext_stream_source_node {

const char* StateName(int32_t state) {
  switch (state) {
    case kNull:
      return "kNull";
    case kReady:
      return "kReady";
    case kPaused:
      return "kPaused";
    default:
      return "unknown state";
  }
}

// The encoded octets of a unit held in several blocks, joined.
std::vector<uint8_t> JoinedOctets(const NBRBuffer& unit) {
  std::vector<uint8_t> out;
  for (const auto& memory : unit.memories()) {
    const StreamMemory* stream = memory ? memory->as_stream_memory() : nullptr;
    const NBRCpuMemory* cpu = memory ? memory->as_cpu_memory() : nullptr;
    if (stream != nullptr && stream->has_buffer())
      out.insert(out.end(), stream->data(), stream->data() + stream->size());
    else if (cpu != nullptr && cpu->data() != nullptr)
      out.insert(out.end(), cpu->data(), cpu->data() + cpu->size());
  }
  return out;
}

}  // namespace nbr_video_ext_stream_source_node

NBRVideoExtStreamSourceNode::NBRVideoExtStreamSourceNode(
    NBRNodeFactory* factory,
    const NBRVideoExtStreamSourceNodeConfig& config,
    NbrClock* clock)
    : NBRNode(factory),
      clock_(clock != nullptr ? clock : &steady_clock_),
      pipeline_id_(config.pipeline_id),
      source_(config.source),
      global_context_(config.global_context) {
  if (!source_) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "NBRVideoExtStreamSourceNode source is null!";
  }
}

NBRVideoExtStreamSourceNode::~NBRVideoExtStreamSourceNode() {
  // Waits for a push in progress; none reaches the node afterwards.
  if (source_)
    source_->clear_push_interface(this);
}

void NBRVideoExtStreamSourceNode::subscribe_logged(int32_t type) {
  NBRMessageFilter filter(type);
  filter.add(3, NbrMessageValue::FromUint32(pipeline_id_));
  const int32_t result = subscribe(filter);
  if (result != 0) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "handler(" << name()
        << ") message_filter subscribe error, msg_type:" << type
        << ", ret:" << result;
  }
}

int32_t NBRVideoExtStreamSourceNode::on_state_change(int32_t from, int32_t to) {
  if (from == kNull && to == kReady) {
    if (global_context_ == nullptr && pipeline() != nullptr)
      global_context_ = pipeline()->context();
    if (global_context_ != nullptr) {
      const int32_t id = static_cast<int32_t>(pipeline_id_);
      send_context_ = global_context_->find_video_send_subpipeline_context(id);
      statistics_ = global_context_->find_sub_pipeline_statistics(id);
    }
    if (source_)
      source_->set_push_interface(this);
    subscribe_logged(6);
  }
  if ((from == kReady || from == kPaused) && to == kPlaying &&
      !push_notified_) {
    subscribe_logged(3200);
    subscribe_logged(3201);
    push_notified_ = true;
    {
      std::lock_guard<std::mutex> lock(aligner_mutex_);
      aligners_.resize(output_ports().size());
    }
    if (source_) {
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "will notify user can start push, this is" << pipeline_id_;
      node_state_.store(to);
      source_->on_start_push();
      RTC_LOG_M(LM_ENGINE, LS_INFO) << "start notify end, this" << pipeline_id_;
    }
  }
  node_state_.store(to);
  if (to == kNull && from != kNull) {
    for (int32_t type : {3200, 3201}) {
      NBRMessageFilter filter(type);
      filter.add(3, NbrMessageValue::FromUint32(pipeline_id_));
      unsubscribe(filter);
    }
    if (source_ && push_notified_) {
      push_notified_ = false;
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "will notify user stop push, this is" << pipeline_id_;
      source_->on_stop_push();
      source_->clear_push_interface(this);
      RTC_LOG_M(LM_ENGINE, LS_INFO) << "stop notify end, this" << pipeline_id_;
    } else if (source_) {
      source_->clear_push_interface(this);
    }
    NBRMessageFilter filter(6);
    filter.add(3, NbrMessageValue::FromUint32(pipeline_id_));
    unsubscribe(filter);
  }
  return 0;
}

int32_t NBRVideoExtStreamSourceNode::on_message(const NBRMessage& message) {
  const NBRMessageFieldMap& fields = message.fields();
  switch (message.type()) {
    case 6: {
      const std::optional<int32_t> session = fields.get_int(10);
      if (!session) {
        RTC_LOG_M(LM_ENGINE, LS_ERROR)
            << "no publish_event_session_id in the message!";
        return 0;
      }
      route_tag_.store(static_cast<uint16_t>(*session));
      return 1;
    }
    case 3201: {
      const std::optional<int32_t> role = fields.get_int(3200);
      if (!role) {
        RTC_LOG_M(LM_ENGINE, LS_ERROR) << "no role_value in the message!";
        return 0;
      }
      const uint32_t bitrate = fields.get_uint32(3201).value_or(0);
      const int32_t index = fields.get_int(3202).value_or(0);
      RTC_LOG_M(LM_ENGINE, LS_INFO) << "bitrate update request from:" << *role
                                    << ",br:" << bitrate << ",index:" << index;
      if (source_)
        source_->on_bitrate_update(bitrate, index);
      RTC_LOG_M(LM_ENGINE, LS_INFO) << "bitrate update request end";
      return 1;
    }
    case 3200: {
      const std::optional<int32_t> role = fields.get_int(3200);
      if (!role) {
        RTC_LOG_M(LM_ENGINE, LS_ERROR) << "no role_value in the message!";
        return 0;
      }
      const uint32_t index = fields.get_uint32(3201).value_or(0);
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "key frame request from:" << *role << ",index:" << index;
      if (source_)
        source_->on_key_frame_request(index);
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "key frame request end:" << *role << ",index:" << index;
      return 1;
    }
    default:
      return 0;
  }
}

int32_t NBRVideoExtStreamSourceNode::push_encoded_image(
    uint32_t index,
    std::unique_ptr<NBRBuffer> unit) {
  const int32_t state = node_state_.load();
  if (state != kPlaying) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "got encoded image at wrong state: "
        << nbr_video_ext_stream_source_node::StateName(state);
    return kRefused;
  }
  if (!unit || unit->kind() != kEncodedVideo ||
      unit->encoded_video_info() == nullptr) {
    return kRefused;
  }
  NBREncodedVideoInfo* info = unit->encoded_video_info();
  if (info->frame_time > 0)
    own_time_.store(true);
  if (index >= output_ports().size())
    return kRefused;
  if (statistics_ != nullptr && index < NBRSubPipelineStatistics::kExtLayers) {
    statistics_->external_pushes[index].fetch_add(1);
  }
  // The pipeline owns what it sends: nothing stays shared with the
  // application.
  std::unique_ptr<NBRBuffer> own = NbrPrivateCopy(*unit);
  if (!own)
    return kRefused;
  unit = std::move(own);
  info = unit->encoded_video_info();
  if (info->picture_type == kNbrPictureUnknown) {
    const std::vector<uint8_t> octets =
        nbr_video_ext_stream_source_node::JoinedOctets(*unit);
    StreamMemory scan(octets.size());
    if (!octets.empty())
      scan.append(octets.data(), octets.size());
    info->picture_type = ParsePictureType(info->codec_type, &scan);
    if (info->picture_type == kNbrPictureUnknown) {
      RTC_LOG_M(LM_ENGINE, LS_ERROR) << "parse picture type failed";
      return kRefused;
    }
  }
  const int64_t now_us = clock_->NowNs() / 1000;
  int64_t t = unit->timestamp_ns();
  t = (t >= -999 && t <= 999) ? now_us : t / 1000;
  if (!own_time_.load()) {
    std::lock_guard<std::mutex> lock(aligner_mutex_);
    if (index < aligners_.size())
      t = aligners_[index].TranslateTimestamp(t, now_us);
  }
  unit->set_timestamp_ns(t * 1000);
  unit->set_route_tag(route_tag_.load());
  unit->set_side_data(vinr, static_cast<uint64_t>(now_us * 1000));
  unit->set_side_data(vxin, static_cast<uint64_t>(now_us * 1000));
  output_ports()[index]->push(unit);
  return 0;
}

}  // namespace nbr
