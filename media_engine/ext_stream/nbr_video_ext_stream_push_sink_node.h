/*
 * NBRVideoExtStreamPushSinkNode: the end of the receive pipeline's external
 * encoded-video branch. Units pushed to it (by the tee node) go, as private
 * copies, to the application's receiver in the encoded sink adaptor; the
 * application asks for key frames through the adaptor, and the node sends
 * at most one request upstream per 200 ms.
 *
 * Pushes and state changes come from the pipeline's threads; key-frame
 * requests from the API side under the adaptor holder's mutex. The state the
 * request reads is atomic.
 */
#ifndef MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_PUSH_SINK_NODE_H_
#define MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_PUSH_SINK_NODE_H_

#include <stdint.h>

#include <atomic>
#include <memory>

#include "base/media/nbr_clock.h"
#include "media_engine/ext_stream/encoded_sink_adaptor.h"
#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRVideoExtStreamPushSinkNode : public NBRNode,
                                      public NBRKeyFrameRequestInterface {
 public:
  // Key-frame requests sent upstream are this far apart at least.
  static constexpr int64_t kKeyFrameRequestIntervalMs = 200;

  // `clock` may be null (steady clock); it is not owned.
  NBRVideoExtStreamPushSinkNode(NBRNodeFactory* factory,
                                const NBRVideoExtStreamSinkNodeConfig& config,
                                NbrClock* clock = nullptr);
  ~NBRVideoExtStreamPushSinkNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  // 1001 not playing, 1003 no adaptor, 0 otherwise (a null unit is ignored).
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  // NBRKeyFrameRequestInterface.
  void request_key_frame() override;

  bool key_frame_requested() const { return key_frame_requested_.load(); }

 private:
  NbrSteadyClock steady_clock_;
  NbrClock* const clock_;
  const uint32_t pipeline_id_;
  EncodedSinkAdaptor* const adaptor_;
  std::atomic<int32_t> node_state_{kNull};
  std::atomic<int64_t> last_request_ms_{0};
  std::atomic<bool> has_requested_{false};
  std::atomic<bool> key_frame_requested_{false};
};

// Sends one key-frame request (message type 1002) for `pipeline_id` through
// `node`'s message manager when `now_ms` lies at least the request interval
// after `last_ms` (or no request was sent yet). True when it was sent.
bool NbrSendKeyFrameRequest(NBRNode* node,
                            uint32_t pipeline_id,
                            int64_t now_ms,
                            std::atomic<int64_t>* last_ms,
                            std::atomic<bool>* has_requested);

}  // namespace nbr

#endif  // MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_PUSH_SINK_NODE_H_
