// InMemorySignalingNode: a channel source whose server node lives in the
// same process. Each Open gives an InMemorySignalingChannel that carries the
// client's octets to the node and the node's octets to the client; whoever
// holds the node (a test) plays the server: it accepts or fails the channel,
// reads what the client sent and pushes frames, acknowledgements and node
// changes.
//
// Thread-safe: the client side calls the channel on the signaling queue, the
// node is driven from any thread. Events reach the client through the
// callbacks that it installed, which post to its own queue.
#ifndef ROOM_IN_MEMORY_SIGNALING_CHANNEL_H_
#define ROOM_IN_MEMORY_SIGNALING_CHANNEL_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "room/ice_connection_manager.h"

namespace vexo {

// What the node says about the channels it gives out.
struct InMemoryChannelSettings {
  std::string node_address = "127.0.0.1";
  std::string key_text;
  bool encrypt_messages = false;
  int32_t rtt_ms = 0;
  int32_t data_channel_type = 1;
  // What the channel reports after a send.
  bool send_succeeds = true;
  int32_t send_value1 = 0;
  int32_t send_value2 = 0;
};

class InMemorySignalingNode;

class InMemorySignalingChannel : public SignalingServerChannel {
 public:
  InMemorySignalingChannel(std::weak_ptr<InMemorySignalingNode> node,
                           std::string connection_id,
                           InMemoryChannelSettings settings,
                           SignalingChannelEvents events);

  std::string connection_id() const override { return connection_id_; }
  std::string node_address() const override { return settings_.node_address; }
  std::string key_text() const override { return settings_.key_text; }
  bool encrypt_messages() const override { return settings_.encrypt_messages; }
  int32_t rtt_estimate() const override { return settings_.rtt_ms; }
  int32_t data_channel_type() const override {
    return settings_.data_channel_type;
  }
  void Send(std::vector<char> octets, SendResult on_sent) override;
  void SetMultiLinkConfig(const CellularEnhancementConfig& config) override;
  void Close() override;

  // Node side.
  bool closed() const;
  void DeliverOpen();
  void DeliverClosed();
  void DeliverNodeChange();
  void DeliverMessage(std::vector<char> octets);
  std::vector<CellularEnhancementConfig> multi_link_configs() const;

 private:
  SignalingChannelEvents events() const;

  const std::weak_ptr<InMemorySignalingNode> node_;
  const std::string connection_id_;
  const InMemoryChannelSettings settings_;
  mutable std::mutex mutex_;
  SignalingChannelEvents events_;
  bool closed_ = false;
  std::vector<CellularEnhancementConfig> multi_link_configs_;
};

class InMemorySignalingNode
    : public SignalingChannelSource,
      public std::enable_shared_from_this<InMemorySignalingNode> {
 public:
  struct SentFrame {
    std::string connection_id;
    std::vector<char> octets;
  };

  InMemorySignalingNode() = default;

  // Settings of the channels opened from now on.
  void SetChannelSettings(const InMemoryChannelSettings& settings);
  // Refuse (null) the next Open calls.
  void SetRefuseOpen(bool refuse);

  std::shared_ptr<SignalingServerChannel> Open(
      SignalingChannelEvents events) override;

  // The channels opened so far, oldest first.
  std::vector<std::shared_ptr<InMemorySignalingChannel>> channels() const;
  std::shared_ptr<InMemorySignalingChannel> last_channel() const;
  // Every frame the client handed to a channel, oldest first.
  std::vector<SentFrame> sent() const;
  void ClearSent();

  // Called by the channels.
  void OnClientSend(const std::string& connection_id, std::vector<char> octets);

 private:
  mutable std::mutex mutex_;
  InMemoryChannelSettings settings_;
  bool refuse_open_ = false;
  int32_t next_id_ = 1;
  std::vector<std::shared_ptr<InMemorySignalingChannel>> channels_;
  std::vector<SentFrame> sent_;
};

}  // namespace vexo

#endif  // ROOM_IN_MEMORY_SIGNALING_CHANNEL_H_
