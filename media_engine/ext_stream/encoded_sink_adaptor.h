/*
 * The encoded sink adaptor of a receive stream: the record through which the
 * API side's receiver of remote encoded video and the receive pipeline's
 * external-stream nodes meet.
 *
 * The inner holder is shared by both sides. Its mutex guards the receiver
 * and the node's key-frame request interface, and is held while a unit is
 * handed to the receiver or a request is passed to the node, so once a node
 * has cleared its pointer no request reaches it any more (a node clears it
 * before it is destroyed).
 */
#ifndef MEDIA_ENGINE_EXT_STREAM_ENCODED_SINK_ADAPTOR_H_
#define MEDIA_ENGINE_EXT_STREAM_ENCODED_SINK_ADAPTOR_H_

#include <stdint.h>

#include <memory>
#include <mutex>

#include "media_engine/ext_stream/nbr_media_transport_internal_proxy.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

// What a receive-side node offers the API side: asking upstream for a key
// frame.
class NBRKeyFrameRequestInterface {
 public:
  virtual ~NBRKeyFrameRequestInterface() = default;
  virtual void request_key_frame() = 0;
};

class NBREncodedSinkHolder {
 public:
  std::mutex& mutex() { return mutex_; }

  void set_receiver(NBREncodedAudioReceiver* receiver) {
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = receiver;
  }
  void set_requester(NBRKeyFrameRequestInterface* requester) {
    std::lock_guard<std::mutex> lock(mutex_);
    requester_ = requester;
  }
  NBRKeyFrameRequestInterface* requester() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requester_;
  }

  // The API side asks for a key frame; nothing happens without a node.
  void request_key_frame() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requester_ != nullptr)
      requester_->request_key_frame();
  }

  // Hands a unit to the receiver; false (unit dropped) without one.
  bool deliver(std::unique_ptr<NBRBuffer> buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (receiver_ == nullptr)
      return false;
    receiver_->on_encoded_video(std::move(buffer));
    return true;
  }

 private:
  mutable std::mutex mutex_;
  NBREncodedAudioReceiver* receiver_ = nullptr;
  NBRKeyFrameRequestInterface* requester_ = nullptr;
};

struct EncodedSinkAdaptor {
  std::shared_ptr<NBREncodedSinkHolder> holder;
  // The node last pointed at the adaptor; written by the node's thread.
  NBRKeyFrameRequestInterface* requester = nullptr;
};

// Creation record of the receive-side external video stream nodes.
struct NBRVideoExtStreamSinkNodeConfig {
  uint32_t pipeline_id = 0;
  EncodedSinkAdaptor* adaptor = nullptr;
};

// A copy of `buffer` that shares nothing with it: the info record of the
// kinds the external paths carry (encoded and raw video), the side data and
// every process-memory block are copied. Null when a copy fails.
std::unique_ptr<NBRBuffer> NbrPrivateCopy(const NBRBuffer& buffer);

}  // namespace nbr

#endif  // MEDIA_ENGINE_EXT_STREAM_ENCODED_SINK_ADAPTOR_H_
