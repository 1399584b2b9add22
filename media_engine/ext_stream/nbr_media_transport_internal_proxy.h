/*
 * The media transport internal proxy of an audio stream: the object between
 * the external encoded-audio nodes of the pipelines and the API side.
 *
 * It has two slots. The sink slot holds the send pipeline's input node,
 * which takes encoded audio that the application pushes; the receiver slot
 * holds the application's receiver of remote encoded audio, which the
 * receive pipeline's output node feeds. One mutex guards both slots and is
 * held while a unit is handed through, so once a node has emptied its slot
 * no push reaches it any more (a node empties its slot before it is
 * destroyed).
 */
#ifndef MEDIA_ENGINE_EXT_STREAM_NBR_MEDIA_TRANSPORT_INTERNAL_PROXY_H_
#define MEDIA_ENGINE_EXT_STREAM_NBR_MEDIA_TRANSPORT_INTERNAL_PROXY_H_

#include <stdint.h>

#include <memory>
#include <mutex>

#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

// Where pushed encoded audio goes: the send pipeline's input node.
class NBREncodedAudioPushSink {
 public:
  virtual ~NBREncodedAudioPushSink() = default;
  // The kind of sink: 3 for encoded audio.
  virtual int32_t kind() const = 0;
  // 0 when the unit was taken, 2 when refused.
  virtual int32_t push(std::unique_ptr<NBRBuffer> buffer) = 0;
};

// The application's receiver of encoded units (remote audio, local or
// remote video).
class NBREncodedAudioReceiver {
 public:
  virtual ~NBREncodedAudioReceiver() = default;
  virtual void on_encoded_audio(std::unique_ptr<NBRBuffer> buffer) = 0;
  virtual void on_encoded_video(std::unique_ptr<NBRBuffer> buffer) {
    (void)buffer;
  }
};

class NBRMediaTransportInternalProxy {
 public:
  // The external audio input node registers its push interface here.
  void set_receiver(NBREncodedAudioPushSink* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = sink;
  }
  void clear_receiver() { set_receiver(nullptr); }
  bool has_sink() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_ != nullptr;
  }
  // The sink's answer, or 2 when no sink is set.
  int32_t push_encoded_audio(std::unique_ptr<NBRBuffer> buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_ != nullptr ? sink_->push(std::move(buffer)) : 2;
  }

  // The API side's receiver of encoded units.
  void set_encoded_receiver(NBREncodedAudioReceiver* receiver) {
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = receiver;
  }
  // Dropped when no receiver is set.
  void deliver_encoded_audio(std::unique_ptr<NBRBuffer> buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (receiver_ != nullptr)
      receiver_->on_encoded_audio(std::move(buffer));
  }
  void deliver_encoded_video(std::unique_ptr<NBRBuffer> buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (receiver_ != nullptr)
      receiver_->on_encoded_video(std::move(buffer));
  }

 private:
  mutable std::mutex mutex_;
  NBREncodedAudioPushSink* sink_ = nullptr;
  NBREncodedAudioReceiver* receiver_ = nullptr;
};

// Creation record of the external audio stream nodes.
struct NBRAudioExtStreamNodeConfig {
  NBRMediaTransportInternalProxy* proxy = nullptr;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_EXT_STREAM_NBR_MEDIA_TRANSPORT_INTERNAL_PROXY_H_
