/*
 * NBRAudioExtStreamInputNode: the first node of an audio send pipeline on
 * the external encoded-audio path. It puts itself into the sink slot of the
 * pipeline's media transport internal proxy when built and empties the slot
 * when destroyed; pushed units are stamped with an RTP timestamp on the push
 * time line and sent on through the first output port.
 *
 * push() runs on the pushing (API) thread under the proxy's mutex; the
 * node's playing flag is atomic, so no push races a state change.
 */
#ifndef MEDIA_ENGINE_EXT_STREAM_NBR_AUDIO_EXT_STREAM_INPUT_NODE_H_
#define MEDIA_ENGINE_EXT_STREAM_NBR_AUDIO_EXT_STREAM_INPUT_NODE_H_

#include <stdint.h>

#include <atomic>
#include <memory>

#include "media_engine/ext_stream/nbr_media_transport_internal_proxy.h"
#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRAudioExtStreamInputNode : public NBRNode,
                                   public NBREncodedAudioPushSink {
 public:
  NBRAudioExtStreamInputNode(NBRNodeFactory* factory,
                             const NBRAudioExtStreamNodeConfig& config);
  ~NBRAudioExtStreamInputNode() override;

  // NBREncodedAudioPushSink: 0 taken and pushed on, 2 refused (not
  // playing, no output port, a time before the first unit's).
  int32_t kind() const override { return 3; }
  int32_t push(std::unique_ptr<NBRBuffer> buffer) override;

  int32_t on_state_change(int32_t from, int32_t to) override;

 private:
  NBRMediaTransportInternalProxy* const proxy_;
  std::atomic<bool> playing_{false};
  int64_t first_frame_time_ = -1;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_EXT_STREAM_NBR_AUDIO_EXT_STREAM_INPUT_NODE_H_
