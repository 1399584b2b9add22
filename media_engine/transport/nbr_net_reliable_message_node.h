/*
 * NBRNetReliableMessageNode ("reliable_message", node name "NRM"): carries
 * the control messages that must not be lost between publisher and
 * subscriber over the reliable message observers of the transport
 * pipeline's sub-pipelines. It has no data ports.
 *
 * Node messages 3014 (multi-slice support) and 3015 (change-codec request)
 * from the local pipelines go out as reliable messages to the observer of
 * their pipeline id; 3014 waits until the engine is P2P-connected and is
 * flushed by 1016. Received "MultiSliceStream" and "VideoChangeCodec"
 * messages come back as 3013 and 3016; received demand reports update the
 * demand record of the matching local video send pipeline and send 1014
 * when its bitmask changes.
 *
 * The observer, stream-id and type maps live on the node thread: link,
 * unlink and type registration run there synchronously, sending and
 * receiving as tasks of the node's task queue. on_message may run on any
 * thread and touches only the pending map under the node mutex.
 */
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_NET_RELIABLE_MESSAGE_NODE_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_NET_RELIABLE_MESSAGE_NODE_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/media/nbr_task_queue.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/framework/nbr_reliable_message_value.h"
#include "media_engine/transport/nbr_reliable_message_observer.h"

namespace rtc {
class Thread;
}

namespace nbr {

// Node message types and field keys of the reliable message path (in a
// namespace of their own: other nodes name some of the same types).
namespace reliable_message {
constexpr int32_t kVideoMultiSliceSwitch = 3013;
constexpr int32_t kVideoMultiSliceSupport = 3014;
constexpr int32_t kVideoChangeCodecRequest = 3015;
constexpr int32_t kVideoChangeCodecRecv = 3016;
constexpr int32_t kOnDemandBitmaskUpdate = 1014;
constexpr int32_t kP2PConnectionChanged = 1016;
constexpr int32_t kFieldPipelineId = 3;
constexpr int32_t kFieldMediaKind = 8;
constexpr int32_t kFieldOnDemandBitmask = 1013;
}  // namespace reliable_message

struct NBRNetReliableMessageNodeSettings : NBRNodeSettings {
  // The node thread (not owned); null runs the node's work on the caller.
  rtc::Thread* thread = nullptr;
};

class NBRNetReliableMessageNode : public NBRNode {
 public:
  NBRNetReliableMessageNode(NBRNodeFactory* factory,
                            const NBRNetReliableMessageNodeSettings& settings);
  ~NBRNetReliableMessageNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  // 1 when the message was handled, 0 otherwise.
  int32_t on_message(const NBRMessage& message) override;

  // False for a null observer or a pipeline id already linked.
  bool link_reliable_message_observer(
      std::shared_ptr<NBRReliableMessageObserver> observer,
      uint32_t pipeline_id);
  // True when an observer was linked under the id.
  bool unlink_reliable_message_observer(uint32_t pipeline_id);

  // Queues `message` (serialized now) for the observer of `pipeline_id`;
  // false for a null message.
  bool send_reliable_msg(const NBRReliableMessage* message,
                         uint32_t pipeline_id);
  // Processes one received (type name, data) pair; runs on the node thread.
  void on_reliable_msg(const std::string& type, const std::string& data);

  bool has_observer_entry(uint32_t pipeline_id) const;
  std::shared_ptr<NBRReliableMessageObserver> observer(
      uint32_t pipeline_id) const;
  rtc::Thread* thread() const { return thread_; }

 private:
  struct PendingEntry {
    uint32_t pipeline_id = 0;
    NBRMultiSliceStreamValue message;
  };

  // Runs `fn` on the node thread and waits for it.
  template <typename Fn>
  auto InvokeOnNodeThread(const char* location, Fn&& fn) const
      -> decltype(fn());
  void Post(std::function<void()> fn);
  void RegisterTypes();
  void SendOnNodeThread(int32_t pipeline_id,
                        int32_t type_id,
                        const std::string& data);
  void HandleDemandReport(const NBRStreamMetadataValue& report);

  // What the observers' handlers hold: the node while it exists. The
  // destructor clears it first, so an observer that outlives the node drops
  // what its channel still delivers.
  struct Liveness {
    std::mutex mutex;
    NBRNetReliableMessageNode* node = nullptr;
  };

  rtc::Thread* const thread_;
  std::unique_ptr<NBRTaskQueue> task_queue_;
  std::shared_ptr<Liveness> liveness_;
  std::map<int32_t, std::shared_ptr<NBRReliableMessageObserver>> observers_;
  std::mutex pending_mutex_;
  std::map<int32_t, PendingEntry> pending_;
  std::map<int32_t, std::string> stream_ids_;
  std::unordered_map<int32_t, std::string> type_names_;
  std::unordered_map<std::string, int32_t> type_ids_;
  std::unordered_map<int32_t, int32_t> receive_message_types_;
};

using NBRNetReliableMessageNodeFactory =
    NBRSettingsNodeFactory<NBRNetReliableMessageNode,
                           NBRNetReliableMessageNodeSettings>;

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_NET_RELIABLE_MESSAGE_NODE_H_
