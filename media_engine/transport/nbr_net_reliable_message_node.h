/*
 * NBRNetReliableMessageNode ("reliable_message"): keeps the reliable-message
 * observer of every pipeline id. It has no links in the transport pipeline;
 * carrying reliable messages is not available in this build.
 */
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_NET_RELIABLE_MESSAGE_NODE_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_NET_RELIABLE_MESSAGE_NODE_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>

#include "media_engine/nbr_node.h"
#include "media_engine/nbr_node_settings.h"

namespace rtc {
class Thread;
}

namespace nbr {

// Receives the reliable messages of one stream (held shared by the
// pipeline configurations and the node).
class NBRReliableMessageObserver {
 public:
  virtual ~NBRReliableMessageObserver() = default;
};

struct NBRNetReliableMessageNodeSettings : NBRNodeSettings {
  rtc::Thread* thread = nullptr;
};

class NBRNetReliableMessageNode : public NBRNode {
 public:
  NBRNetReliableMessageNode(NBRNodeFactory* factory,
                            const NBRNetReliableMessageNodeSettings& settings);

  void link_reliable_message_observer(
      std::shared_ptr<NBRReliableMessageObserver> observer,
      uint32_t pipeline_id);
  void unlink_reliable_message_observer(uint32_t pipeline_id);

  bool has_observer_entry(uint32_t pipeline_id) const;
  std::shared_ptr<NBRReliableMessageObserver> observer(
      uint32_t pipeline_id) const;
  rtc::Thread* thread() const { return thread_; }

 private:
  rtc::Thread* const thread_;
  mutable std::mutex mutex_;
  std::map<uint32_t, std::shared_ptr<NBRReliableMessageObserver>> observers_;
};

using NBRNetReliableMessageNodeFactory =
    NBRSettingsNodeFactory<NBRNetReliableMessageNode,
                           NBRNetReliableMessageNodeSettings>;

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_NET_RELIABLE_MESSAGE_NODE_H_
