#include "media_engine/ext_stream/nbr_video_ext_stream_push_sink_node.h"

#include "base/rtc/logging.h"

namespace nbr {

bool NbrSendKeyFrameRequest(NBRNode* node,
                            uint32_t pipeline_id,
                            int64_t now_ms,
                            std::atomic<int64_t>* last_ms,
                            std::atomic<bool>* has_requested) {
  if (has_requested->load() &&
      now_ms - last_ms->load() <
          NBRVideoExtStreamPushSinkNode::kKeyFrameRequestIntervalMs) {
    return false;
  }
  NBRMessage message(1002, node);
  message.fields().set(3, NbrMessageValue::FromUint32(pipeline_id));
  message.fields().set(1012, NbrMessageValue::FromBool(1));
  node->send_message(message);
  last_ms->store(now_ms);
  has_requested->store(true);
  return true;
}

NBRVideoExtStreamPushSinkNode::NBRVideoExtStreamPushSinkNode(
    NBRNodeFactory* factory,
    const NBRVideoExtStreamSinkNodeConfig& config,
    NbrClock* clock)
    : NBRNode(factory),
      clock_(clock != nullptr ? clock : &steady_clock_),
      pipeline_id_(config.pipeline_id),
      adaptor_(config.adaptor) {
  if (adaptor_ == nullptr) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "encoded sink apaptor is null!";
    return;
  }
  adaptor_->requester = this;
  if (adaptor_->holder)
    adaptor_->holder->set_requester(this);
}

NBRVideoExtStreamPushSinkNode::~NBRVideoExtStreamPushSinkNode() {
  // Waits for a request in progress; none reaches the node afterwards.
  if (adaptor_ != nullptr) {
    if (adaptor_->holder)
      adaptor_->holder->set_requester(nullptr);
    if (adaptor_->requester == this)
      adaptor_->requester = nullptr;
  }
}

int32_t NBRVideoExtStreamPushSinkNode::on_state_change(int32_t from,
                                                       int32_t to) {
  (void)from;
  node_state_.store(to);
  if (to == kNull && adaptor_ != nullptr && adaptor_->holder)
    adaptor_->holder->set_requester(nullptr);
  return 0;
}

int32_t NBRVideoExtStreamPushSinkNode::on_push(
    NBRInputPort* port,
    std::unique_ptr<NBRBuffer>& buffer) {
  (void)port;
  if (node_state_.load() != kPlaying)
    return 1001;
  if (adaptor_ == nullptr || !adaptor_->holder)
    return 1003;
  if (!buffer)
    return 0;
  if (buffer->kind() == kEncodedVideo &&
      buffer->encoded_video_info()->picture_type == 1) {
    key_frame_requested_.store(false);
  }
  std::unique_ptr<NBRBuffer> copy = NbrPrivateCopy(*buffer);
  if (copy)
    adaptor_->holder->deliver(std::move(copy));
  return 0;
}

void NBRVideoExtStreamPushSinkNode::request_key_frame() {
  if (node_state_.load() != kPlaying)
    return;
  if (NbrSendKeyFrameRequest(this, pipeline_id_, clock_->NowNs() / 1000000,
                             &last_request_ms_, &has_requested_)) {
    key_frame_requested_.store(true);
  }
}

}  // namespace nbr
