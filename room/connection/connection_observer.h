// ConnectionObserver: what the ICE connection manager reports to the
// signaling manager, and the table of connection event and reason names.
// Every call comes on the signaling queue.
#ifndef ROOM_CONNECTION_CONNECTION_OBSERVER_H_
#define ROOM_CONNECTION_CONNECTION_OBSERVER_H_

#include <cstdint>
#include <memory>
#include <string>

namespace vexo {

class P2pEvent;

class ConnectionObserver {
 public:
  virtual ~ConnectionObserver() = default;
  virtual void OnConnecting() = 0;
  virtual void OnReconnecting() = 0;
  virtual void OnConnected(const std::string& connection_id) = 0;
  virtual void OnReconnected(const std::string& connection_id,
                             int64_t interval) = 0;
  // 0 the channel closed or failed, 1 node change, 2 timed out or the peer
  // path stopped, 3 cloud-proxy change.
  virtual void OnConnectionInterrupted(int32_t reason) = 0;
  virtual void OnConnectionFailed() = 0;
  virtual void OnP2PStopNotice(int32_t reason) = 0;
  virtual void OnP2PStarted() = 0;
  virtual void OnP2PStopped() = 0;
  virtual void OnNetworkInfo(const std::string& ip) = 0;
  // `channel_type` 0 from a server node, 1 from the peer path.
  virtual void OnSignalingMessage(const std::string& name,
                                  const std::string& body,
                                  int32_t channel_type) = 0;
  virtual void OnPushMessage(std::shared_ptr<P2pEvent> message) = 0;
  virtual void RequestConfiguration() = 0;
  virtual void OnInterruptedStateChanged(bool interrupted) = 0;
};

// Connection event and reason codes; the code is the index into the table
// of names (ConnectionEventReasonName).
enum ConnectionEventReason : int32_t {
  kReasonConnecting = 0,
  kReasonConnected = 1,
  kReasonReconnecting = 2,
  kReasonReconnected = 3,
  kReasonGetAccessFailed = 4,
  kReasonIceFailed = 5,
  kReasonDataChannelClosed = 6,
  kReasonNodeChange = 7,
  kReasonTimeout = 8,
  kReasonUserCancel = 9,
  kReasonStopP2P = 10,
  kReasonStartP2P = 11,
  kReasonRequestBlocked = 12,
  kReasonStopConnectToInvalidMs = 13,
  kReasonCloudProxyStartChange = 14,
  kConnectionEventReasonCount = 15,
};

// "connecting" .. "cloud_proxy_start_change"; empty text out of range.
const char* ConnectionEventReasonName(int32_t reason);

}  // namespace vexo

#endif  // ROOM_CONNECTION_CONNECTION_OBSERVER_H_
