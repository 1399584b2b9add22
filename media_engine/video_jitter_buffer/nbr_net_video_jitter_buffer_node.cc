#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"

#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/nbr_avsync_bind_message.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_message_filter.h"
#include "media_engine/nbr_pipeline.h"
#include "media_engine/video_jitter_buffer/video_jitter_buffer_config.h"

namespace nbr {
namespace nbr_net_video_jitter_buffer_node {

// Messages of the pipeline manager that the node takes; field 9 = 5 marks
// those meant for the jitter buffers.
constexpr int32_t kAudioPipelineRemoved = 2;
constexpr int32_t kAudioTrackAdded = 4;
constexpr int32_t kJitterBufferField = 9;
constexpr uint32_t kJitterBufferTarget = 5;
constexpr int32_t kVideoSyncPipelineField = 3005;

VideoAvSyncConfig AvSyncConfig(NBRGlobalContext* context) {
  VideoAvSyncConfig config;
  if (!context)
    return config;
  const VideoJitterBufferConfig values =
      VideoJitterBufferConfig::FromEngineConfig(context->config(), false);
  config.min_sync_delta_ms = values.min_sync_delta_ms_;
  config.max_sync_delta_delay_ms = values.max_sync_delta_delay_ms_;
  config.low_delay_filter = values.enable_low_delay_jitter_mode;
  config.delay_audio_base_on_video = values.delay_audio_base_on_video;
  config.quick_av_sync_mode = values.quick_av_sync_mode;
  config.quick_av_sync_big_diff_ms = values.quick_av_sync_big_diff_ms;
  return config;
}

}  // namespace nbr_net_video_jitter_buffer_node

NBRNetVideoJitterBufferNode::NBRNetVideoJitterBufferNode(
    NBRNodeFactory* factory,
    const NBRNetVideoJitterBufferSettings& settings,
    std::shared_ptr<NbrClock> clock)
    : NBRNode(factory), settings_(settings), clock_(std::move(clock)) {}

NBRNetVideoJitterBufferNode::~NBRNetVideoJitterBufferNode() {
  DropMessageManager();
}

void NBRNetVideoJitterBufferNode::register_payload_type(
    uint8_t payload_type,
    int32_t codec_type,
    const std::map<std::string, std::string>& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  NBRVideoPayloadRegistration& entry = payload_types_[payload_type];
  entry.codec_type = codec_type;
  entry.parameters = params;
}

std::map<uint8_t, NBRVideoPayloadRegistration>
NBRNetVideoJitterBufferNode::payload_types() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return payload_types_;
}

int32_t NBRNetVideoJitterBufferNode::on_state_change(int32_t from, int32_t to) {
  namespace vjb = nbr_net_video_jitter_buffer_node;
  if (from != kNull || to != kReady)
    return 0;
  if (!pipeline()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get nbr_pipeline null pointer";
    return 1;
  }
  for (int32_t type : {vjb::kAudioPipelineRemoved, vjb::kAudioTrackAdded}) {
    NBRMessageFilter filter(type);
    filter.add(vjb::kJitterBufferField,
               NbrMessageValue::FromUint32(vjb::kJitterBufferTarget));
    subscribe(filter);
  }
  subscribe(NBRMessageFilter(NBRAvsyncBindMessage::kType));
  NBRGlobalContext* context = NodePipelineContext(this);
  auto sync = std::make_unique<VideoAvSync>(
      context, nullptr, static_cast<uint32_t>(pipeline()->pipeline_id()),
      vjb::AvSyncConfig(context));
  const uint32_t audio =
      static_cast<uint32_t>(settings_.av_sync_audio_pipeline_id);
  if (audio == 0) {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "no sync for video jitter buffer";
  } else if (sync->SyncAudioAndVideo(audio, false) != 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "sync audio and video failed";
  }
  std::lock_guard<std::mutex> lock(mutex_);
  av_sync_ = std::move(sync);
  return 0;
}

int32_t NBRNetVideoJitterBufferNode::on_message(const NBRMessage& message) {
  namespace vjb = nbr_net_video_jitter_buffer_node;
  const NBRMessageFieldMap& fields = message.fields();
  VideoAvSync* sync = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sync = av_sync_.get();
  }
  switch (message.type()) {
    case vjb::kAudioPipelineRemoved: {
      const std::optional<uint32_t> audio = fields.get_uint32(kFieldPipelineId);
      if (!audio) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "pipeline_id not set.";
        return 0;
      }
      return sync && sync->OnAudioPipelineRemoved(*audio) ? 1 : 0;
    }
    case vjb::kAudioTrackAdded: {
      const std::optional<uint32_t> audio = fields.get_uint32(kFieldPipelineId);
      const std::optional<uint32_t> video =
          fields.get_uint32(vjb::kVideoSyncPipelineField);
      if (!audio) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "audio_pipeline_id not set.";
        return 0;
      }
      if (!video) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "video_sync_pipeline_id not set.";
        return 0;
      }
      if (!pipeline()) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get nbr_pipeline null pointer";
        return 0;
      }
      return sync && sync->OnAudioTrackAdded(*audio, *video) ? 1 : 0;
    }
    case NBRAvsyncBindMessage::kType: {
      const NBRAvsyncBindMessage::Fields bind =
          NBRAvsyncBindMessage::Read(message);
      if (!bind.audio_track_id) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "audio_pipeline_id not set.";
        return 0;
      }
      if (!bind.video_track_id) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "video_sync_pipeline_id not set.";
        return 0;
      }
      if (!bind.bind) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "is_bind not set.";
        return 0;
      }
      if (!pipeline()) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get nbr_pipeline null pointer";
        return 0;
      }
      return sync && sync->OnAvSyncBind(*bind.audio_track_id,
                                        *bind.video_track_id, *bind.bind)
                 ? 1
                 : 0;
    }
    default:
      return 0;
  }
}

int32_t NBRNetVideoJitterBufferNode::on_push(
    NBRInputPort* /*port*/,
    std::unique_ptr<NBRBuffer>& buffer) {
  if (!buffer)
    return kTransferNotCarried;
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.size() >= kMaxQueued)
    queue_.pop_front();
  queue_.push_back(std::move(buffer));
  return kTransferOk;
}

int32_t NBRNetVideoJitterBufferNode::on_pull(
    NBROutputPort* /*port*/,
    std::unique_ptr<NBRBuffer>& out,
    const NBRPullRequest& /*request*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty())
    return kTransferNotHandled;
  out = std::move(queue_.front());
  queue_.pop_front();
  return kTransferOk;
}

std::unique_ptr<NBRNode> NBRNetVideoJitterBufferNodeFactory::create(
    void* argument) {
  const auto* settings =
      NBRSettingsAs<NBRNetVideoJitterBufferSettings>(argument);
  NBRNetVideoJitterBufferSettings defaults;
  return std::make_unique<NBRNetVideoJitterBufferNode>(
      this, settings ? *settings : defaults,
      std::make_shared<NbrSteadyClock>());
}

}  // namespace nbr
