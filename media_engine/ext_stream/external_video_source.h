/*
 * ExternalVideoSource: the API side's object through which the application
 * pushes encoded video into a send pipeline, and which hears back when it
 * may push, when to stop, and the pipeline's bitrate and key-frame requests.
 *
 * The send pipeline's source node registers its push interface when it
 * becomes ready and withdraws it (null) at kNull and when destroyed. One
 * mutex guards the interface and is held while a unit is handed through, so
 * once the node has withdrawn no push reaches it any more. The
 * notifications are plain virtual calls without that mutex; subclasses
 * that care make them thread-safe themselves.
 */
#ifndef MEDIA_ENGINE_EXT_STREAM_EXTERNAL_VIDEO_SOURCE_H_
#define MEDIA_ENGINE_EXT_STREAM_EXTERNAL_VIDEO_SOURCE_H_

#include <stdint.h>

#include <memory>
#include <mutex>

#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

// What the source node offers the API side.
class NBRVideoEncodedPushInterface {
 public:
  virtual ~NBRVideoEncodedPushInterface() = default;
  // 0 when the unit was taken, 2007 when refused.
  virtual int32_t push_encoded_image(uint32_t index,
                                     std::unique_ptr<NBRBuffer> unit) = 0;
};

class ExternalVideoSource {
 public:
  // Answer of push() without a registered node.
  static constexpr int32_t kNoNode = 2007;

  // `encoder_mode` is the send pipeline's mode for the pushed units: 2 one
  // stream pushed, the further layers encoded from it; 3 every layer
  // pushed.
  explicit ExternalVideoSource(int32_t encoder_mode = 3)
      : encoder_mode_(encoder_mode) {}
  virtual ~ExternalVideoSource() = default;

  int32_t encoder_mode() const { return encoder_mode_; }

  // The node's push interface; null detaches and waits for a push in
  // progress to end.
  void set_push_interface(NBRVideoEncodedPushInterface* node) {
    std::lock_guard<std::mutex> lock(mutex_);
    node_ = node;
  }
  // Detaches `node` when it is the one registered (a newer node stays);
  // waits for a push in progress to end.
  void clear_push_interface(NBRVideoEncodedPushInterface* node) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (node_ == node)
      node_ = nullptr;
  }
  bool has_push_interface() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return node_ != nullptr;
  }
  // Hands an encoded unit (stream `index`) to the node; the node's answer,
  // or kNoNode.
  int32_t push(uint32_t index, std::unique_ptr<NBRBuffer> unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    return node_ != nullptr ? node_->push_encoded_image(index, std::move(unit))
                            : kNoNode;
  }

  // The pipeline plays: pushing may start.
  virtual void on_start_push() {}
  // The pipeline stops: pushed units are refused from now on.
  virtual void on_stop_push() {}
  // The pipeline asks for a new bitrate (bps) of one layer.
  virtual void on_bitrate_update(uint32_t bitrate_bps, int32_t layer_index) {
    (void)bitrate_bps;
    (void)layer_index;
  }
  // The pipeline asks for a key frame of one layer.
  virtual void on_key_frame_request(uint32_t layer_index) { (void)layer_index; }

 private:
  const int32_t encoder_mode_;
  mutable std::mutex mutex_;
  NBRVideoEncodedPushInterface* node_ = nullptr;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_EXT_STREAM_EXTERNAL_VIDEO_SOURCE_H_
