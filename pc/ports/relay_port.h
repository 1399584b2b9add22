// The port of the legacy relay protocol: a STUN-framed relay older than
// TURN. The port asks a relay server for a relayed address with an allocate
// request (0x0003), announces it as a "relay" candidate, sends data to peers
// wrapped in send requests (0x0004) or, once the server locked the binding
// to one destination, as raw datagrams, and receives peer data in data
// indications (0x0115). It tries the configured server addresses one after
// the other and renews the allocation every 10 minutes.
//
// Everything runs on the port's network thread: socket events, the
// bindings' messages and the request managers' timers. The port owns its
// bindings; a binding owns its current server link, which owns the socket
// and the request manager. A replaced link is destroyed later on the same
// thread.
#ifndef PC_PORTS_RELAY_PORT_H_
#define PC_PORTS_RELAY_PORT_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket.h"
#include "base/rtc/socket_address.h"
#include "base/rtc/stun_request.h"
#include "pc/ice/port.h"

namespace vexo {

class RelayBinding;
class RelayServerLink;

// How long a binding waits for a TCP or SSL-TCP server before it tries the
// next one.
constexpr int kRelaySoftTimeoutMs = 3000;
// Renewal of a relay allocation.
constexpr int kRelayAllocateRefreshMs = 600000;
// Error responses later than this after their request end the renewals.
constexpr int kRelayRetryWindowMs = 50000;
// The first attribute of every relay message carries these four octets.
constexpr uint8_t kRelayMagicCookie[4] = {0x72, 0xC6, 0x4B, 0xC6};

class RelayPort : public Port {
 public:
  typedef std::pair<rtc::Socket::Option, int> OptionValue;

  RelayPort(rtc::Thread* thread,
            BasicPacketSocketFactory* factory,
            rtc::Network* network,
            uint16_t min_port,
            uint16_t max_port,
            const std::string& username,
            const std::string& password);
  ~RelayPort() override;

  // SSL-TCP servers go first behind proxies that only pass TLS-looking
  // traffic (types 1 and 4); every other address is tried last.
  void AddServerAddress(const ProtocolAddress& addr);
  // Each distinct address is announced once the first allocation succeeds.
  void AddExternalAddress(const ProtocolAddress& addr);
  // Announces the external addresses (once per preparation) and completes.
  void SetReady();

  bool SupportsProtocol(const std::string& protocol) const override;
  void PrepareAddress() override;
  Connection* CreateConnection(const Candidate& address,
                               CandidateOrigin origin) override;
  int SetOption(rtc::Socket::Option opt, int value) override;
  int GetOption(rtc::Socket::Option opt, int* value) override;
  int GetError() override { return error_; }
  ProtocolType GetProtocol() const override { return PROTO_UDP; }
  // The payload size, or -1 (GetError tells why: ENOTCONN before any
  // allocation succeeded).
  int SendTo(const void* data,
             size_t size,
             const rtc::SocketAddress& addr,
             const rtc::PacketOptions& options,
             bool payload) override;

  bool ready() const { return ready_; }
  const std::deque<ProtocolAddress>& server_addresses() const {
    return server_addr_;
  }
  const std::vector<ProtocolAddress>& external_addresses() const {
    return external_addr_;
  }
  const std::vector<RelayBinding*>& bindings() const { return entries_; }
  const std::vector<OptionValue>& options() const { return options_; }

 private:
  friend class RelayBinding;

  const ProtocolAddress* ServerAddress(size_t index) const;
  bool HasMagicCookie(const char* data, size_t size) const;
  // Hands a peer's data to its connection or to the unknown-address
  // handling.
  void OnReadPacket(const char* data,
                    size_t size,
                    const rtc::SocketAddress& remote_addr,
                    ProtocolType proto,
                    int64_t packet_time_us);
  void SetError(int error) { error_ = error; }

  std::deque<ProtocolAddress> server_addr_;
  std::vector<ProtocolAddress> external_addr_;
  bool ready_ = false;
  std::vector<RelayBinding*> entries_;  // Owned.
  std::vector<OptionValue> options_;
  int error_ = 0;
};

// The socket to one relay server with its request manager.
class RelayServerLink : public rtc::SignalReceiver {
 public:
  RelayServerLink(rtc::Thread* thread,
                  rtc::AsyncPacketSocket* socket,
                  const ProtocolAddress* server_addr);
  ~RelayServerLink() override;

  rtc::AsyncPacketSocket* socket() const { return socket_.get(); }
  const ProtocolAddress* protocol_address() const { return server_addr_; }
  StunRequestManager* requests() { return &requests_; }
  int dscp() const { return dscp_; }
  void set_dscp(int value) { dscp_ = value; }
  // Sends the octets of one request to the server.
  void OnSendPacket(const void* data, size_t size, StunRequest* req);

 private:
  std::unique_ptr<rtc::AsyncPacketSocket> socket_;
  const ProtocolAddress* server_addr_;
  StunRequestManager requests_;
  int dscp_ = -1;
};

// One destination of the port. The first binding is made with the port and
// takes the first destination that data is sent to.
class RelayBinding : public rtc::MessageHandler, public rtc::SignalReceiver {
 public:
  // Message id of the connect timer (also posted at once when no socket
  // could be made).
  static constexpr uint32_t kMsgConnectTimeout = 1;

  RelayBinding(RelayPort* port, const rtc::SocketAddress& ext_addr);
  ~RelayBinding() override;

  RelayPort* port() const { return port_; }
  const rtc::SocketAddress& address() const { return ext_addr_; }
  void set_address(const rtc::SocketAddress& addr) { ext_addr_ = addr; }
  size_t server_index() const { return server_index_; }
  void set_server_index(size_t index) { server_index_ = index; }
  bool connected() const { return connected_; }
  bool locked() const { return locked_; }
  RelayServerLink* current_connection() const { return current_connection_; }

  // Opens a link to the server at the server index (nothing when
  // connected, or when every server was tried).
  void Connect();
  // The link's socket error; 0 without a link.
  int GetError();
  int SetSocketOption(rtc::Socket::Option opt, int value);
  // 1 or more when sent; 0 without a link.
  int SendTo(const void* data,
             size_t size,
             const rtc::SocketAddress& addr,
             const rtc::PacketOptions& options);
  // A new allocate request on the current link after `delay` ms.
  void ScheduleKeepAlive();

  void OnMessage(rtc::Message* msg) override;

 private:
  friend class RelayAllocateRequest;

  void SendAllocateRequest(RelayServerLink* link, int delay);
  void HandleConnectFailure(rtc::AsyncPacketSocket* socket);
  void OnConnect(const rtc::SocketAddress& mapped_addr, RelayServerLink* link);
  void OnSocketConnect(rtc::AsyncPacketSocket* socket);
  void OnSocketClose(rtc::AsyncPacketSocket* socket, int error);
  void OnReadPacket(rtc::AsyncPacketSocket* socket,
                    const char* data,
                    size_t size,
                    const rtc::SocketAddress& remote_addr,
                    int64_t packet_time_us);
  void OnSentPacket(rtc::AsyncPacketSocket* socket,
                    const rtc::SentPacket& sent_packet);
  void OnReadyToSend(rtc::AsyncPacketSocket* socket);

  RelayPort* port_;
  rtc::SocketAddress ext_addr_;
  size_t server_index_ = 0;
  bool connected_ = false;
  bool locked_ = false;
  RelayServerLink* current_connection_ = nullptr;  // Owned.
};

// The allocate request of one binding on one link.
class RelayAllocateRequest : public StunRequest {
 public:
  RelayAllocateRequest(RelayBinding* entry, RelayServerLink* link);

  int64_t start_time() const { return start_time_; }

 protected:
  void Prepare(StunMessage* request) override;
  void OnSent() override;
  int resend_delay() override;
  void OnResponse(StunMessage* response) override;
  void OnErrorResponse(StunMessage* response) override;
  void OnTimeout() override;

 private:
  RelayBinding* entry_;
  RelayServerLink* link_;
  int64_t start_time_;
};

}  // namespace vexo

#endif  // PC_PORTS_RELAY_PORT_H_
