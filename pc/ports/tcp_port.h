// The TCP port: host TCP candidates on one network, and candidate-pair
// connections over TCP. With listening allowed it offers a "passive"
// candidate and accepts incoming sockets (kept until a connection claims
// them); otherwise it offers an "active" candidate on the discard port 9 and
// only connects out. Packets travel in the framing of the factory's TCP
// sockets; neither class here frames or parses the stream.
//
// A TCPConnection whose socket closes keeps counting as writable for a grace
// period of kTcpReconnectTimeoutMs: an outgoing one reconnects when it is
// next used, and either is destroyed when the grace period ends without a
// ping response. Everything runs on the port's network thread; no locks.
#ifndef PC_PORTS_TCP_PORT_H_
#define PC_PORTS_TCP_PORT_H_

#include <stddef.h>

#include <list>
#include <memory>
#include <string>

#include "base/rtc/async_packet_socket.h"
#include "pc/ice/connection.h"
#include "pc/ice/port.h"

namespace vexo {

extern const char TCPTYPE_ACTIVE_STR[];   // "active"
extern const char TCPTYPE_PASSIVE_STR[];  // "passive"

// Grace period of a connection whose socket closed.
constexpr int kTcpReconnectTimeoutMs = 5000;
// Message id of the delayed close of a TCPConnection.
constexpr uint32_t kTcpConnectionMsgDelayedClose = 1;
// Port of the candidate of a port that does not listen.
constexpr int kTcpDiscardPort = 9;

class TCPConnection;

class TCPPort : public Port {
 public:
  // With `allow_listen` the port tries to open a listening socket on the
  // network's best IP within [min_port, max_port]; failing that it goes on
  // as a port that only connects out.
  TCPPort(rtc::Thread* thread,
          BasicPacketSocketFactory* factory,
          rtc::Network* network,
          uint16_t min_port,
          uint16_t max_port,
          const std::string& username,
          const std::string& password,
          bool allow_listen);
  // Deletes the listening socket and every unclaimed incoming socket.
  ~TCPPort() override;

  bool SupportsProtocol(const std::string& protocol) const override;
  void PrepareAddress() override;
  // Null for non-TCP candidates, remote "active" candidates, candidates
  // learnt on another port, "ssltcp" candidates learnt on this port and
  // incompatible addresses.
  Connection* CreateConnection(const Candidate& address,
                               CandidateOrigin origin) override;
  // Forwarded to the listening socket; -1 without one.
  int SetOption(rtc::Socket::Option opt, int value) override;
  int GetOption(rtc::Socket::Option opt, int* value) override;
  int GetError() override { return error_; }
  ProtocolType GetProtocol() const override { return PROTO_TCP; }
  // The path of connectivity checks: through the connection's socket or an
  // incoming socket from `addr`; -1 when there is none or the connection is
  // closed (which starts its reconnect).
  int SendTo(const void* data,
             size_t size,
             const rtc::SocketAddress& addr,
             const rtc::PacketOptions& options,
             bool payload) override;
  void OnSentPacket(rtc::AsyncPacketSocket* socket,
                    const rtc::SentPacket& sent) override;

  bool listening() const { return listen_socket_ != nullptr; }
  size_t incoming_count() const { return incoming_.size(); }

 private:
  friend class TCPConnection;

  struct Incoming {
    rtc::SocketAddress addr;
    rtc::AsyncPacketSocket* socket;
  };

  void TryCreateServerSocket();
  // Removes the first incoming entry for `addr` and hands its socket over.
  rtc::AsyncPacketSocket* GetIncoming(const rtc::SocketAddress& addr,
                                      bool remove);
  void AddPassiveCandidate(const rtc::SocketAddress& address);
  void OnNewConnection(rtc::AsyncPacketSocket* socket,
                       rtc::AsyncPacketSocket* new_socket);
  void OnAddressReady(rtc::AsyncPacketSocket* socket,
                      const rtc::SocketAddress& address);
  void OnReadPacketSocket(rtc::AsyncPacketSocket* socket,
                          const char* data,
                          size_t size,
                          const rtc::SocketAddress& remote,
                          int64_t packet_time_us);
  void OnReadyToSendSocket(rtc::AsyncPacketSocket* socket);

  bool allow_listen_;
  std::unique_ptr<rtc::AsyncPacketSocket> listen_socket_;
  int error_ = 0;
  std::list<Incoming> incoming_;
};

class TCPConnection : public Connection {
 public:
  // With `socket` null the connection is outgoing and makes its own socket.
  TCPConnection(TCPPort* port,
                const Candidate& candidate,
                rtc::AsyncPacketSocket* socket = nullptr);
  ~TCPConnection() override;

  int Send(const void* data,
           size_t size,
           const rtc::PacketOptions& options) override;
  int GetError() override { return error_; }
  void OnConnectionRequestResponse(ConnectionRequest* request,
                                   StunMessage* response) override;
  void OnMessage(rtc::Message* msg) override;

  rtc::AsyncPacketSocket* socket() const { return socket_.get(); }
  bool outgoing() const { return outgoing_; }
  bool connection_pending() const { return connection_pending_; }
  bool pretending_to_be_writable() const { return pretending_to_be_writable_; }
  int reconnection_timeout() const { return reconnection_timeout_; }
  void set_reconnection_timeout(int timeout_ms) {
    reconnection_timeout_ = timeout_ms;
  }

 private:
  friend class TCPPort;

  void CreateOutgoingTcpSocket();
  void ConnectSocketSignals(rtc::AsyncPacketSocket* socket);
  // Reconnects an outgoing connection that is neither connected nor
  // connecting.
  void MaybeReconnect();
  void OnConnect(rtc::AsyncPacketSocket* socket);
  void OnClose(rtc::AsyncPacketSocket* socket, int error);
  void OnReadPacketSocket(rtc::AsyncPacketSocket* socket,
                          const char* data,
                          size_t size,
                          const rtc::SocketAddress& remote,
                          int64_t packet_time_us);
  void OnReadyToSendSocket(rtc::AsyncPacketSocket* socket);

  std::unique_ptr<rtc::AsyncPacketSocket> socket_;
  int error_ = 0;
  bool outgoing_;
  bool connection_pending_ = false;
  bool pretending_to_be_writable_ = false;
  int reconnection_timeout_ = kTcpReconnectTimeoutMs;
};

}  // namespace vexo

#endif  // PC_PORTS_TCP_PORT_H_
