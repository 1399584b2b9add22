#include "media_engine/ext_stream/nbr_video_ext_stream_tee_node.h"

#include <chrono>
#include <thread>

#include "base/rtc/logging.h"

namespace nbr {

NBRVideoExtStreamTeeNode::NBRVideoExtStreamTeeNode(
    NBRNodeFactory* factory,
    const NBRVideoExtStreamSinkNodeConfig& config)
    : NBRNode(factory), adaptor_(config.adaptor) {
  if (adaptor_ == nullptr)
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "encoded sink apaptor is null!";
}

NBRVideoExtStreamTeeNode::~NBRVideoExtStreamTeeNode() = default;

int32_t NBRVideoExtStreamTeeNode::on_state_change(int32_t from, int32_t to) {
  (void)from;
  (void)to;
  return 0;
}

int32_t NBRVideoExtStreamTeeNode::on_pull(NBROutputPort* port,
                                          std::unique_ptr<NBRBuffer>& out,
                                          const NBRPullRequest& request) {
  (void)port;
  if (state() != kPlaying)
    return 1001;
  if (adaptor_ == nullptr || !adaptor_->holder) {
    // The puller loops on its own thread; keep it from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1001;
  }
  if (output_ports().size() < 2) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "ext stream tee node need 2 output:  ext stream push sink node  "
           "and deocde node !";
    return 1001;
  }
  NBRInputPort* input = first_input_port();
  if (input == nullptr)
    return 1003;
  const int result = input->pull(out, request);
  if (!out)
    return 1003;
  if (out->kind() == kEncodedVideo || out->kind() == kRawVideo) {
    std::unique_ptr<NBRBuffer> copy = NbrPrivateCopy(*out);
    if (copy)
      output_ports()[0]->push(copy);
  }
  return result;
}

}  // namespace nbr
