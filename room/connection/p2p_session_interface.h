// The seam between the ICE connection manager and the P2P session of the
// direct path to a peer: the session operations the manager calls and the
// observer operations the session calls on the manager. The P2P session
// implements P2PSessionInterface; the manager implements P2PSessionObserver
// and makes its session through the factory function of its deps.
//
// Threads: both sides call each other on the signaling queue.
#ifndef ROOM_CONNECTION_P2P_SESSION_INTERFACE_H_
#define ROOM_CONNECTION_P2P_SESSION_INTERFACE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Json {
class Value;
}

namespace vexo {

class DtlsTransportInternal;
class ICEChannel;
class IceTransportInternal;

// The transport of one path as the media layer sees it (the server
// channel's or the direct channel's). Used on the network thread.
class TransportHolder {
 public:
  virtual ~TransportHolder() = default;
  // The media runs on this path's transport.
  virtual bool IsReady() const = 0;
  // Gives what `this` carries to `destination`.
  virtual void HandOverTo(TransportHolder* destination) = 0;
  // Makes this path the media path; direction 1 to the peer, 2 to the
  // server.
  virtual void Activate(int32_t direction) = 0;
  virtual IceTransportInternal* GetIceTransport() = 0;
  // The DTLS transport the media runs over on this path; null when the
  // holder has none to give.
  virtual std::shared_ptr<DtlsTransportInternal> GetDtlsTransport() {
    return nullptr;
  }
};

// A message that arrived over the direct path and is not one of the
// session's own.
struct P2PChannelMessage {
  std::string name;
  std::string body;
};

// Implemented by the ICE connection manager.
class P2PSessionObserver {
 public:
  virtual ~P2PSessionObserver() = default;
  // The session stopped with a reason of its stop table.
  virtual void OnP2PStopped(int32_t reason) = 0;
  // The session asks to move the transport to the peer (1) or back to the
  // server (2).
  virtual void RequestSwitchToP2P() = 0;
  virtual void RequestSwitchToSfu() = 0;
  // The direct path's channel exists: the manager gives it its messaging
  // callbacks.
  virtual void OnIceChannelCreated(std::shared_ptr<ICEChannel> channel) = 0;
  // Sends a signaling message of the session on the server channel;
  // `completion` (may be empty) hears the answer's "code".
  virtual void SendSignalingMessage(
      const std::string& name,
      const std::string& text,
      std::function<void(int32_t)> completion) = 0;
  virtual void OnP2PChannelMessage(const P2PChannelMessage& message) = 0;
  // The server stopped the direct path, or started it again.
  virtual void OnServerStopP2P() = 0;
  virtual void OnServerStartP2P(const Json::Value& message) = 0;
};

// Frame options of SendP2PMessage.
struct P2PMessageOptions {
  int32_t category = 4;
  bool compress = false;
  bool encrypt = false;
  bool ack_wanted = false;
  bool has_id = false;
  uint64_t id = 0;
};

// The operations of the P2P session that the ICE connection manager calls.
class P2PSessionInterface {
 public:
  virtual ~P2PSessionInterface() = default;
  // Six texts: p2p session id, p2p connection id, room id, own user id, peer
  // user id, rtc session id. Ignored unless closed.
  virtual void Start(const std::string& p2p_session_id,
                     const std::string& p2p_connection_id,
                     const std::string& room_id,
                     const std::string& user_id,
                     const std::string& peer_user_id,
                     const std::string& rtc_session_id) = 0;
  virtual void Stop(int32_t reason) = 0;
  // Direction 1 toward the peer, 2 toward the server; true on success.
  virtual bool SwitchTransport(int32_t direction) = 0;
  virtual std::shared_ptr<TransportHolder> TakeTransportForSwitch() = 0;
  // The direct path is connected and carries the messages.
  virtual bool IsSelected() const = 0;
  virtual bool IsClosed() const = 0;
  virtual bool IsSmoothSwitchNegotiated() const = 0;
  virtual std::shared_ptr<ICEChannel> GetIceChannel() const = 0;
  virtual void SetObserver(P2PSessionObserver* observer) = 0;
  // The server path's channel; none detaches it.
  virtual void SetSfuTransport(std::shared_ptr<ICEChannel> transport) = 0;
  // "connectionControlMessage" or "onInternalCustomMessage" with its body.
  virtual void OnSignalingMessage(const std::string& name,
                                  const Json::Value& body) = 0;
  // Sends a named message over the direct path; `options` null: the
  // session's defaults.
  virtual void SendP2PMessage(const std::string& payload,
                              const std::string& name,
                              int32_t kind,
                              const P2PMessageOptions* options) = 0;
  virtual void OnConnectionCompositionChanged() = 0;
};

}  // namespace vexo

#endif  // ROOM_CONNECTION_P2P_SESSION_INTERFACE_H_
