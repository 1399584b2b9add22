// The private signaling channel of a network detection: one channel to the
// server node of the engine's current signaling connection, over which the
// network probe manager sends its requests, receives their acknowledgements
// and the server's pushed results, and answers server requests.
//
// The channel and the frame codec live in the room layer; this file declares
// the narrow interfaces it needs of them (ProbeChannel, ProbeFrameCodec) and
// of the queue it runs on (ProbeWorkQueue), which the room layer implements
// over ICEChannel, SignalingFrameCodec and the signaling TaskQueue.
#ifndef STATS_NETWORK_PROBE_NETWORK_PROBE_CONNECTION_MANAGER_H_
#define STATS_NETWORK_PROBE_NETWORK_PROBE_CONNECTION_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "stats/task_liveness_guard.h"

namespace Json {
class Value;
}

namespace vexo {

class TaskQueue;

// The queue on which the probe classes post their tasks: the signaling queue
// in the engine, a simulated clock in tests.
class ProbeWorkQueue {
 public:
  virtual ~ProbeWorkQueue() = default;
  // Runs `task` on the queue, after the tasks posted before it.
  virtual void Post(std::function<void()> task) = 0;
  // Runs `task` after `delay_ms` unless cancelled under `task_id` first.
  virtual void PostDelayed(int64_t delay_ms,
                           std::function<void()> task,
                           int64_t task_id) = 0;
  // Drops the delayed task posted under `task_id`, if still waiting.
  virtual void Cancel(int64_t task_id) = 0;
  // Runs `task` on the queue and returns once it has run (or was dropped).
  virtual void PostAndWait(std::function<void()> task) = 0;
};

// A ProbeWorkQueue over a running TaskQueue.
std::shared_ptr<ProbeWorkQueue> MakeProbeWorkQueue(
    const std::shared_ptr<TaskQueue>& queue);

// One framed signaling message.
struct ProbeFrame {
  int32_t category = 0;
  bool compressed = false;
  bool encrypted = false;
  // The sender wants an acknowledgement carrying `id`.
  bool ack_wanted = false;
  // The frame answers the earlier frame `id`.
  bool has_id = false;
  uint64_t id = 0;
  std::string name;
  std::string body;
};

// Frames and unframes messages with a channel's message key.
class ProbeFrameCodec {
 public:
  virtual ~ProbeFrameCodec() = default;
  // The frame octets of `frame`; false when it cannot be encoded.
  virtual bool Encode(const ProbeFrame& frame,
                      const std::string& key,
                      std::vector<uint8_t>* out) = 0;
  // False when `data` is not a frame readable with `key`.
  virtual bool Decode(const uint8_t* data,
                      size_t size,
                      const std::string& key,
                      ProbeFrame* out) = 0;
};

// Events of a ProbeChannel, raised on the channel's own thread.
class ProbeChannelObserver {
 public:
  virtual ~ProbeChannelObserver() = default;
  // Octets received on the channel's data channel.
  virtual void OnProbeChannelMessage(
      const std::string& connection_id,
      std::shared_ptr<const std::vector<uint8_t>> data) = 0;
  // ICE state: 0 NEW, 1 CHECKING, 2 CONNECTED, 3 COMPLETED, 4 FAILED,
  // 5 DISCONNECTED, 6 CLOSED.
  virtual void OnProbeChannelIceState(const std::string& connection_id,
                                      int32_t state) = 0;
};

// The channel to a server node. Destroying it stops its data channel and
// transport.
class ProbeChannel {
 public:
  virtual ~ProbeChannel() = default;
  // The channel's connection id.
  virtual std::string GetConnectionId() const = 0;
  // The channel's data-channel type.
  virtual int32_t GetDataChannelType() const = 0;
  // The key the channel's frames are encrypted with.
  virtual std::string GetMessageKey() const = 0;
  // Sets the observer, starts the transport and the data channel and applies
  // the probe connection parameters, in this order.
  virtual void Start(ProbeChannelObserver* observer) = 0;
  // Stops the data channel and transport.
  virtual void Stop() = 0;
  // Sends one frame of data kind `kind`.
  virtual void Send(std::vector<uint8_t> frame, int32_t kind) = 0;
  // The channel's packet transport, or null.
  virtual std::shared_ptr<void> GetTransport() = 0;
};

// How the probe pipeline reaches the probe channel's packet transport.
class ProbeTransportProvider {
 public:
  virtual ~ProbeTransportProvider() = default;
  // The packet transport of the current probe channel, or null. Any thread.
  virtual std::shared_ptr<void> GetTransport() = 0;
};

// The connection's events, implemented by the network probe manager.
class NetworkProbeConnectionListener {
 public:
  virtual ~NetworkProbeConnectionListener() = default;
  // The probe channel is connecting.
  virtual void OnProbeConnecting() {}
  // The probe channel is reconnecting.
  virtual void OnProbeReconnecting() {}
  // The probe channel connected under `connection_id`.
  virtual void OnProbeConnected(const std::string& connection_id) = 0;
  // The probe channel reconnected.
  virtual void OnProbeReconnected() {}
  // The probe channel failed.
  virtual void OnProbeDisconnected(int32_t reason) = 0;
  // The probe connection could not be made.
  virtual void OnProbeConnectionFailed() {}
  // A message pushed by the server, by name, with its body text.
  virtual void OnSignalingEvent(const std::string& name,
                                const std::string& body) = 0;
  // The server moved the current channel to another node; `record` is the
  // "nodeChange" body ("nodes", "reason", "ttl").
  virtual void OnCurrChannelNodeChange(const Json::Value& record) = 0;
};

class NetworkProbeConnectionManager : public ProbeChannelObserver,
                                      public ProbeTransportProvider,
                                      public TaskLivenessGuard {
 public:
  using AckCompletion = std::function<void(const std::string& body)>;

  NetworkProbeConnectionManager(const EngineContextRef& engine,
                                std::unique_ptr<ProbeFrameCodec> codec);
  ~NetworkProbeConnectionManager() override;

  // The listener of the connection's events (not owned).
  void SetListener(NetworkProbeConnectionListener* listener);
  // The queue every task of this object runs on.
  void SetWorkQueue(std::shared_ptr<ProbeWorkQueue> queue);
  // Takes the new channel; the previous one is destroyed and the
  // acknowledgements still waiting on it are dropped without running.
  void SetConnection(std::unique_ptr<ProbeChannel> channel);
  // Starts the held channel on the work queue.
  void StartConnection();
  // Ends a started connection: destroys the channel and drops its waiting
  // acknowledgements. Nothing without a start.
  void StopConnection();
  // Stops and destroys a held channel (shutdown); drops its waiting
  // acknowledgements.
  void Close();
  // Sends `name` with `body`; with a completion the server is asked for an
  // acknowledgement, whose body the completion gets. Dropped without a
  // channel.
  void SendMessage(const std::string& name,
                   const std::string& body,
                   AckCompletion completion);
  // The held channel's connection id, or "".
  std::string GetConnectionId();
  // The held channel's data-channel type, or 0.
  int32_t GetDataChannelType();
  // This object as the probe pipeline's transport provider.
  ProbeTransportProvider* GetTransportProvider() { return this; }
  std::shared_ptr<void> GetTransport() override;

  // ProbeChannelObserver.
  void OnProbeChannelMessage(
      const std::string& connection_id,
      std::shared_ptr<const std::vector<uint8_t>> data) override;
  void OnProbeChannelIceState(const std::string& connection_id,
                              int32_t state) override;

  // Acknowledgements waiting for the server (tests).
  size_t PendingAckCountForTesting();

 private:
  void HandleMessage(const std::string& connection_id,
                     const std::vector<uint8_t>& data);
  void SendFrame(const ProbeFrame& frame);
  void SendReply(const ProbeFrame& request, const Json::Value& body);
  // Replaces the channel under the transport mutex; returns the old one so
  // that it is destroyed outside the lock.
  std::unique_ptr<ProbeChannel> SwapChannel(
      std::unique_ptr<ProbeChannel> channel);

  NetworkProbeConnectionListener* listener_ = nullptr;
  bool is_start_connect_ = false;
  std::unique_ptr<ProbeChannel> channel_;
  std::shared_ptr<ProbeWorkQueue> work_queue_;
  std::unique_ptr<ProbeFrameCodec> codec_;
  std::map<uint64_t, AckCompletion> pending_acks_;
  uint32_t next_message_id_ = 0;
  // Guards channel_ (and the connection id read from other threads) and
  // pending_acks_.
  std::recursive_mutex transport_mutex_;
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // STATS_NETWORK_PROBE_NETWORK_PROBE_CONNECTION_MANAGER_H_
