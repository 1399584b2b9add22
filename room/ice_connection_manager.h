// ICEConnectionManager: the signaling manager's connection to the server
// node. It opens server channels through a channel source, gives every
// outgoing signaling message its frame parameters (category, compression,
// encryption, message id), encodes it and hands the octets to the current
// channel; received frames are decoded, matched with the acknowledgement
// callbacks of earlier requests or handed to its observer (the signaling
// manager), and answered when they ask for it.
//
// This is the connection layer in its least form: the only channel source is
// one that the caller supplies (the in-memory node of the tests); without a
// source Connect starts nothing and says so once in the log. There is no
// direct peer path yet: mode 1 sends to the server node, mode 2 and above
// are dropped.
//
// Threads: every operation runs on the signaling queue given at
// construction ("rtc_signaling_queue"), except GetRttEstimate,
// GetConnectionId, GetDataChannelType and NeedsConnect, which any thread may
// call (GetRttEstimate asks the queue and waits up to 1000 ms). Channel
// events reach the manager as tasks on that queue; a task posted before the
// manager is destroyed does not run afterwards. The observer is called only
// from the queue.
//
// Failure: an operation that needs a current server channel does nothing
// without one (the callbacks are never called). A frame that cannot be
// encoded is not sent, its acknowledgement callback is never stored, the
// codec's result is logged and the send-result callback hears "not sent".
#ifndef ROOM_ICE_CONNECTION_MANAGER_H_
#define ROOM_ICE_CONNECTION_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "pc/p2p_transport_channel.h"
#include "room/shared_observer.h"
#include "room/signaling_frame_codec.h"

namespace vexo {

class SignalingEvent;
class SignalingRequest;
class TaskQueue;

// What the ICE connection manager reports to the signaling manager; all
// calls come on the signaling queue.
class ICEConnectionManagerObserver {
 public:
  virtual ~ICEConnectionManagerObserver() = default;
  virtual void OnConnecting() = 0;
  virtual void OnReconnecting() = 0;
  virtual void OnConnected(const std::string& connection_id) = 0;
  virtual void OnReconnected(const std::string& connection_id) = 0;
  // 0 the channel failed or closed, 1 node change, 2 attempts timed out,
  // 3 cloud-proxy change.
  virtual void OnDisconnected(int32_t reason) = 0;
  virtual void OnConnectionFailed() = 0;
  virtual void OnP2PStopped() = 0;
  virtual void OnP2PSelected() = 0;
  virtual void OnP2PDeselected() = 0;
  virtual void OnServerNodeAddress(const std::string& address) = 0;
  // `channel_type` 0 from the server node, 1 from the direct peer path.
  virtual void OnDataChannelMessage(const std::string& name,
                                    const std::string& body,
                                    int32_t channel_type) = 0;
  virtual void OnParsedSignalingEvent(
      std::shared_ptr<SignalingEvent> event) = 0;
  // Starts the configuration requests of a connection attempt.
  virtual void GetConfig() = 0;
  // Returns the previous value.
  virtual bool SetInterrupted(bool interrupted) = 0;
};

// Events of one server channel. The manager installs them when it opens the
// channel; the channel may call them on any thread.
struct SignalingChannelEvents {
  std::function<void()> on_open;
  std::function<void(std::vector<char> octets)> on_message;
  // The channel failed or its data channel closed.
  std::function<void()> on_closed;
  // The server node asks the client to move to another node.
  std::function<void()> on_node_change;
};

// One channel to a server node.
class SignalingServerChannel {
 public:
  // (sent, first channel value, second channel value).
  using SendResult = std::function<void(bool, int32_t, int32_t)>;
  virtual ~SignalingServerChannel() = default;
  virtual std::string connection_id() const = 0;
  // The node's address; empty when the channel has none.
  virtual std::string node_address() const = 0;
  // Key text of the frame cipher ("msgKey256" or "msgKey" of the node).
  virtual std::string key_text() const = 0;
  // The access answer's "srtp" switch is off or its "sdes" switch is on.
  virtual bool encrypt_messages() const = 0;
  virtual int32_t rtt_estimate() const = 0;
  // 0 SCTP, 1 KCP, 2 KCP with the further flag.
  virtual int32_t data_channel_type() const = 0;
  // Hands the octets to the data channel; `on_sent` (may be empty) hears the
  // outcome.
  virtual void Send(std::vector<char> octets, SendResult on_sent) = 0;
  virtual void SetMultiLinkConfig(const CellularEnhancementConfig& config) = 0;
  // Stops the channel; no event is delivered afterwards.
  virtual void Close() = 0;
};

// Where server channels come from.
class SignalingChannelSource {
 public:
  virtual ~SignalingChannelSource() = default;
  // A new channel connecting to a node; it reports through `events`. Null
  // when no channel can be opened.
  virtual std::shared_ptr<SignalingServerChannel> Open(
      SignalingChannelEvents events) = 0;
};

class ICEConnectionManager {
 public:
  using AckCallback = std::function<void(const std::string& body)>;
  // (sent, first channel value, second channel value, message id).
  using SendResultCallback =
      std::function<void(bool, int32_t, int32_t, int32_t)>;

  // `queue` runs all the manager's work. Without a `source` nothing
  // connects.
  ICEConnectionManager(const EngineContextRef& engine,
                       std::shared_ptr<TaskQueue> queue,
                       void* network,
                       std::shared_ptr<SignalingChannelSource> source);
  ~ICEConnectionManager();
  ICEConnectionManager(const ICEConnectionManager&) = delete;
  ICEConnectionManager& operator=(const ICEConnectionManager&) = delete;

  void SetObserver(ICEConnectionManagerObserver* observer);

  // Starts a connection attempt (stopping the current connections first).
  void Connect();
  // Stops the connections and forgets the current channel.
  void Disconnect();
  // True once when a connection was asked for since the last attempt and
  // no channel is open or pending.
  bool NeedsConnect();
  void SetNetworkType(int32_t type);
  // Remembers the switch, stops the connections and reports reason 3.
  void ChangeCloudProxy(bool on);
  void SetMultiLinkConfig(const CellularEnhancementConfig& config);
  int32_t GetDataChannelType();
  int32_t GetRttEstimate();
  std::string GetConnectionId();
  // No second channel to the current node exists in this form: null.
  std::shared_ptr<SignalingServerChannel> CreateChannelToCurrentNode();

  // Sends one message. Mode 0 (and -1) and 1 send to the server node, 2 and
  // above need the direct peer path and are dropped. With `on_ack` the frame
  // asks for an acknowledgement under the next message id and `on_ack` runs
  // once when it arrives (dropped unrun when the connections stop). The
  // message id given to `on_sent` is -1 for a frame without one and for a
  // frame that could not be encoded.
  void SendSignalingMsg(const std::string& name,
                        const std::string& body,
                        AckCallback on_ack,
                        int32_t mode,
                        SendResultCallback on_sent);
  void SendRtmMsg(int32_t channel_type,
                  int32_t peer_version,
                  std::shared_ptr<SignalingRequest> request);
  // Closes the channels and drops every stored acknowledgement callback.
  void StopConnections();

  bool cloud_proxy_on() const { return cloud_proxy_on_.load(); }
  int32_t network_type() const { return network_type_.load(); }
  // The acknowledgement callbacks waiting, for tests and diagnostics.
  size_t PendingAckCount() const;

  // Frame parameters of a message name.
  static int32_t CategoryOf(const std::string& name);
  static bool IsCompressed(const std::string& name);
  // Whether a message of `name` is encrypted when the channel asks for it.
  static bool IsEncryptable(const std::string& name);

 private:
  void PostTask(std::function<void()> task);
  void OnChannelOpen(const std::shared_ptr<SignalingServerChannel>& channel);
  void OnChannelClosed(const std::shared_ptr<SignalingServerChannel>& channel);
  void OnChannelNodeChange(
      const std::shared_ptr<SignalingServerChannel>& channel);
  void OnChannelMessage(const std::shared_ptr<SignalingServerChannel>& channel,
                        const std::vector<char>& octets);
  void AnswerFrame(const SignalingFrameMessage& request);
  std::shared_ptr<SignalingServerChannel> current() const;

  EngineContextRef engine_;
  std::shared_ptr<TaskQueue> queue_;
  void* network_;  // Not owned; kept for the channels to come.
  std::shared_ptr<SignalingChannelSource> source_;
  std::unique_ptr<SignalingFrameCodec> codec_;
  ICEConnectionManagerObserver* observer_ = nullptr;

  mutable std::mutex channel_mutex_;
  // The channel being opened, and the one that is usable.
  std::shared_ptr<SignalingServerChannel> pending_;
  std::shared_ptr<SignalingServerChannel> current_;

  // Queue-only state.
  int32_t attempts_ = 0;
  int32_t connections_ = 0;
  uint32_t next_message_id_ = 0;
  std::map<uint32_t, AckCallback> ack_callbacks_;
  CellularEnhancementConfig multi_link_;
  bool multi_link_present_ = false;

  std::atomic<bool> connect_wanted_{false};
  std::atomic<bool> cloud_proxy_on_{false};
  std::atomic<int32_t> network_type_{-1};
  std::atomic<size_t> pending_acks_{0};

  // Last member: its reset in the destructor stops queued tasks first.
  SharedObserver guard_;
};

// Creates the ICE connection manager of each start of the signaling manager.
class ICEConnectionManagerFactory {
 public:
  virtual ~ICEConnectionManagerFactory() = default;
  virtual std::unique_ptr<ICEConnectionManager> Create(
      const EngineContextRef& engine,
      std::shared_ptr<TaskQueue> queue,
      void* network) = 0;
};

// The built-in factory: a manager without a channel source (nothing
// connects until real channels exist).
std::unique_ptr<ICEConnectionManagerFactory>
MakeDefaultICEConnectionManagerFactory();

}  // namespace vexo

#endif  // ROOM_ICE_CONNECTION_MANAGER_H_
