#include "media_engine/ext_stream/nbr_audio_ext_stream_input_node.h"

#include "base/rtc/logging.h"

namespace nbr {

NBRAudioExtStreamInputNode::NBRAudioExtStreamInputNode(
    NBRNodeFactory* factory,
    const NBRAudioExtStreamNodeConfig& config)
    : NBRNode(factory), proxy_(config.proxy) {
  if (proxy_ != nullptr)
    proxy_->set_receiver(this);
  else
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "media transport internal proxy is null!";
}

NBRAudioExtStreamInputNode::~NBRAudioExtStreamInputNode() {
  // Waits for a push in progress; none reaches the node afterwards.
  if (proxy_ != nullptr)
    proxy_->clear_receiver();
}

int32_t NBRAudioExtStreamInputNode::on_state_change(int32_t from, int32_t to) {
  (void)from;
  playing_.store(to == kPlaying, std::memory_order_release);
  return 0;
}

int32_t NBRAudioExtStreamInputNode::push(std::unique_ptr<NBRBuffer> buffer) {
  if (!buffer || !playing_.load(std::memory_order_acquire))
    return 2;
  NBROutputPort* port = first_output_port();
  if (port == nullptr) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "cann't found any output port!";
    return 2;
  }
  NBREncodedAudioInfo* info =
      buffer->kind() == kEncodedAudio ? buffer->encoded_audio_info() : nullptr;
  if (info != nullptr && info->rtp_timestamp == 0) {
    const int64_t t = buffer->timestamp_ns() / 1000000;
    if (first_frame_time_ < 0) {
      first_frame_time_ = t;
    } else {
      const int64_t d = t - first_frame_time_;
      if (d < 0) {
        RTC_LOG_M(LM_ENGINE, LS_ERROR)
            << "push encoded audio stream timestamp less than first frame "
               "timestamp";
        return 2;
      }
      info->rtp_timestamp = static_cast<uint32_t>(
          static_cast<int64_t>(info->sample_rate / 1000) * d);
    }
  }
  port->push(buffer);
  return 0;
}

}  // namespace nbr
