#include "pc/ports/tcp_port.h"

#include <utility>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"

namespace vexo {

const char TCPTYPE_ACTIVE_STR[] = "active";
const char TCPTYPE_PASSIVE_STR[] = "passive";

#define TCP_PORT_LOG(sev) RTC_LOG_M(LM_WEBRTC, sev) << ToString() << ": "
#define TCP_CONN_LOG(sev) \
  RTC_LOG_M(LM_WEBRTC, sev) << Connection::ToString() << ": "

namespace tcp_port_internal {

// True when `ip` is one of the network's addresses.
bool TcpPortNetworkHasIp(const rtc::Network* network,
                         const rtc::IPAddress& ip) {
  for (const rtc::InterfaceAddress& address : network->GetAddresses()) {
    if (static_cast<const rtc::IPAddress&>(address) == ip)
      return true;
  }
  return false;
}

}  // namespace tcp_port_internal

// TCPPort ---------------------------------------------------------------------

TCPPort::TCPPort(rtc::Thread* thread,
                 BasicPacketSocketFactory* factory,
                 rtc::Network* network,
                 uint16_t min_port,
                 uint16_t max_port,
                 const std::string& username,
                 const std::string& password,
                 bool allow_listen)
    : Port(thread,
           LOCAL_PORT_TYPE,
           factory,
           network,
           min_port,
           max_port,
           username,
           password),
      allow_listen_(allow_listen) {
  if (allow_listen_)
    TryCreateServerSocket();
}

TCPPort::~TCPPort() {
  listen_socket_.reset();
  for (Incoming& incoming : incoming_)
    delete incoming.socket;
  incoming_.clear();
}

void TCPPort::TryCreateServerSocket() {
  rtc::AsyncPacketSocket* socket =
      socket_factory() ? socket_factory()->CreateTcpServerSocket(
                             rtc::SocketAddress(Network()->GetBestIP(), 0),
                             min_port(), max_port(), 0)
                       : nullptr;
  if (!socket) {
    TCP_PORT_LOG(LS_WARNING)
        << "TCP server socket creation failed; continuing anyway.";
    return;
  }
  listen_socket_.reset(socket);
  socket->SignalNewConnection.Connect(this, &TCPPort::OnNewConnection);
  socket->SignalAddressReady.Connect(this, &TCPPort::OnAddressReady);
}

bool TCPPort::SupportsProtocol(const std::string& protocol) const {
  return protocol == TCP_PROTOCOL_NAME || protocol == SSLTCP_PROTOCOL_NAME;
}

void TCPPort::AddPassiveCandidate(const rtc::SocketAddress& address) {
  AddAddress(address, address, rtc::SocketAddress(), TCP_PROTOCOL_NAME, "",
             TCPTYPE_PASSIVE_STR, LOCAL_PORT_TYPE, ICE_TYPE_PREFERENCE_HOST_TCP,
             0, "", true);
}

void TCPPort::PrepareAddress() {
  if (listen_socket_) {
    const rtc::AsyncPacketSocket::State state = listen_socket_->GetState();
    RTC_LOG_M(LM_WEBRTC, LS_VERBOSE)
        << "Preparing TCP address, current state: " << static_cast<int>(state);
    if (state == rtc::AsyncPacketSocket::STATE_BOUND ||
        state == rtc::AsyncPacketSocket::STATE_CLOSED) {
      AddPassiveCandidate(listen_socket_->GetLocalAddress());
    }
    return;
  }
  TCP_PORT_LOG(LS_INFO) << "Not listening due to firewall restrictions.";
  AddAddress(rtc::SocketAddress(Network()->GetBestIP(), kTcpDiscardPort),
             rtc::SocketAddress(Network()->GetBestIP(), 0),
             rtc::SocketAddress(), TCP_PROTOCOL_NAME, "", TCPTYPE_ACTIVE_STR,
             LOCAL_PORT_TYPE, ICE_TYPE_PREFERENCE_HOST_TCP, 0, "", true);
}

void TCPPort::OnAddressReady(rtc::AsyncPacketSocket* /*socket*/,
                             const rtc::SocketAddress& address) {
  AddPassiveCandidate(address);
}

void TCPPort::OnNewConnection(rtc::AsyncPacketSocket* /*socket*/,
                              rtc::AsyncPacketSocket* new_socket) {
  incoming_.push_back(Incoming{new_socket->GetRemoteAddress(), new_socket});
  new_socket->SignalReadPacket.Connect(this, &TCPPort::OnReadPacketSocket);
  new_socket->SignalReadyToSend.Connect(this, &TCPPort::OnReadyToSendSocket);
  new_socket->SignalSentPacket.Connect(this, &TCPPort::OnSentPacket);
  TCP_PORT_LOG(LS_VERBOSE)
      << "Accepted connection from "
      << new_socket->GetRemoteAddress().ToSensitiveString();
}

rtc::AsyncPacketSocket* TCPPort::GetIncoming(const rtc::SocketAddress& addr,
                                             bool remove) {
  for (auto it = incoming_.begin(); it != incoming_.end(); ++it) {
    if (it->addr == addr) {
      rtc::AsyncPacketSocket* socket = it->socket;
      if (remove)
        incoming_.erase(it);
      return socket;
    }
  }
  return nullptr;
}

Connection* TCPPort::CreateConnection(const Candidate& address,
                                      CandidateOrigin origin) {
  if (!SupportsProtocol(address.protocol()))
    return nullptr;
  if (address.tcptype() == TCPTYPE_ACTIVE_STR)
    return nullptr;
  if (origin == ORIGIN_OTHER_PORT ||
      (address.tcptype().empty() && address.address().port() == 0)) {
    return nullptr;
  }
  if (address.protocol() == SSLTCP_PROTOCOL_NAME && origin == ORIGIN_THIS_PORT)
    return nullptr;
  if (!IsCompatibleAddress(address.address()))
    return nullptr;

  TCPConnection* conn = nullptr;
  if (rtc::AsyncPacketSocket* socket = GetIncoming(address.address(), true)) {
    socket->SignalReadPacket.Disconnect(this);
    conn = new TCPConnection(this, address, socket);
  } else {
    conn = new TCPConnection(this, address);
    if (conn->socket()) {
      conn->socket()->SignalReadyToSend.Connect(this,
                                                &TCPPort::OnReadyToSendSocket);
      conn->socket()->SignalSentPacket.Connect(this, &TCPPort::OnSentPacket);
    }
  }
  AddOrReplaceConnection(conn);
  return conn;
}

int TCPPort::SendTo(const void* data,
                    size_t size,
                    const rtc::SocketAddress& addr,
                    const rtc::PacketOptions& options,
                    bool /*payload*/) {
  rtc::AsyncPacketSocket* socket = nullptr;
  if (auto* conn = static_cast<TCPConnection*>(GetConnection(addr))) {
    if (!conn->connected()) {
      conn->MaybeReconnect();
      return -1;
    }
    socket = conn->socket();
  } else {
    socket = GetIncoming(addr, false);
  }
  if (!socket) {
    TCP_PORT_LOG(LS_ERROR) << "Attempted to send to an unknown destination: "
                           << addr.ToSensitiveString();
    return -1;
  }
  rtc::PacketOptions modified(options);
  CopyPortInformationToPacketInfo(&modified.info_signaled_after_sent);
  const int sent = socket->Send(data, size, modified);
  if (sent < 0) {
    error_ = socket->GetError();
    TCP_PORT_LOG(LS_ERROR) << "TCP send of " << size
                           << " bytes failed with error " << error_;
  }
  return sent;
}

int TCPPort::SetOption(rtc::Socket::Option opt, int value) {
  return listen_socket_ ? listen_socket_->SetOption(opt, value) : -1;
}

int TCPPort::GetOption(rtc::Socket::Option opt, int* value) {
  return listen_socket_ ? listen_socket_->GetOption(opt, value) : -1;
}

void TCPPort::OnSentPacket(rtc::AsyncPacketSocket* /*socket*/,
                           const rtc::SentPacket& sent) {
  SignalSentPacket(sent);
}

void TCPPort::OnReadPacketSocket(rtc::AsyncPacketSocket* /*socket*/,
                                 const char* data,
                                 size_t size,
                                 const rtc::SocketAddress& remote,
                                 int64_t /*packet_time_us*/) {
  Port::OnReadPacket(data, size, remote, PROTO_TCP);
}

void TCPPort::OnReadyToSendSocket(rtc::AsyncPacketSocket* /*socket*/) {
  Port::OnReadyToSend();
}

// TCPConnection ---------------------------------------------------------------

TCPConnection::TCPConnection(TCPPort* port,
                             const Candidate& candidate,
                             rtc::AsyncPacketSocket* socket)
    : Connection(port, 0, candidate),
      socket_(socket),
      outgoing_(socket == nullptr) {
  if (outgoing_) {
    CreateOutgoingTcpSocket();
  } else {
    TCP_CONN_LOG(LS_VERBOSE)
        << "socket ipaddr: " << socket_->GetLocalAddress().ToSensitiveString()
        << ", port() Network:" << port->Network()->ToString();
    ConnectSocketSignals(socket_.get());
  }
}

TCPConnection::~TCPConnection() = default;

int TCPConnection::Send(const void* data,
                        size_t size,
                        const rtc::PacketOptions& options) {
  if (!socket_) {
    error_ = ENOTCONN;
    return -1;
  }
  if (!connected()) {
    MaybeReconnect();
    return -1;
  }
  if (pretending_to_be_writable_ || write_state() != STATE_WRITABLE) {
    error_ = ENOTCONN;
    return -1;
  }
  CountSentPacket(data, size);
  rtc::PacketOptions modified(options);
  port()->CopyPortInformationToPacketInfo(&modified.info_signaled_after_sent);
  const int sent = socket_->Send(data, size, modified);
  if (sent < 0) {
    error_ = socket_->GetError();
    OnDataSendFailed(error_);
  } else {
    error_ = 0;
    OnDataSent(static_cast<size_t>(sent));
  }
  return sent;
}

void TCPConnection::OnConnectionRequestResponse(ConnectionRequest* request,
                                                StunMessage* response) {
  Connection::OnConnectionRequestResponse(request, response);
  // Senders that met the closed socket may resume.
  if (pretending_to_be_writable_)
    Connection::OnReadyToSend();
  pretending_to_be_writable_ = false;
}

void TCPConnection::CreateOutgoingTcpSocket() {
  const int opts =
      remote_candidate().protocol() == SSLTCP_PROTOCOL_NAME ? OPT_TLS_FAKE : 0;
  rtc::ProxyInfo proxy;
  const rtc::ProxyInfo& port_proxy = port()->proxy();
  const rtc::IPAddress best_ip = port()->Network()->GetBestIP();
  if (!port_proxy.address.IsNil() &&
      (port_proxy.address.IsUnresolvedIP() ||
       port_proxy.address.family() == best_ip.family())) {
    proxy = port_proxy;
  }
  rtc::AsyncPacketSocket* socket =
      port()->socket_factory()
          ? port()->socket_factory()->CreateClientTcpSocket(
                rtc::SocketAddress(best_ip, 0), remote_candidate().address(),
                proxy, port()->user_agent(), opts)
          : nullptr;
  socket_.reset(socket);
  if (!socket_) {
    TCP_CONN_LOG(LS_WARNING)
        << "Failed to create connection to "
        << remote_candidate().address().ToSensitiveString();
    return;
  }
  TCP_CONN_LOG(LS_VERBOSE) << "Connecting from "
                           << socket_->GetLocalAddress().ToSensitiveString()
                           << " to "
                           << remote_candidate().address().ToSensitiveString();
  set_connected(false);
  connection_pending_ = true;
  ConnectSocketSignals(socket_.get());
}

void TCPConnection::ConnectSocketSignals(rtc::AsyncPacketSocket* socket) {
  if (outgoing_)
    socket->SignalConnect.Connect(this, &TCPConnection::OnConnect);
  socket->SignalReadPacket.Connect(this, &TCPConnection::OnReadPacketSocket);
  socket->SignalReadyToSend.Connect(this, &TCPConnection::OnReadyToSendSocket);
  socket->SignalClose.Connect(this, &TCPConnection::OnClose);
}

void TCPConnection::MaybeReconnect() {
  if (connected() || connection_pending_ || !outgoing_)
    return;
  TCP_CONN_LOG(LS_INFO)
      << "TCP Connection with remote is closed, trying to reconnect";
  CreateOutgoingTcpSocket();
  error_ = EPIPE;
}

void TCPConnection::OnConnect(rtc::AsyncPacketSocket* socket) {
  const rtc::IPAddress local_ip = socket->GetLocalAddress().ipaddr();
  rtc::Network* network = port()->Network();
  if (tcp_port_internal::TcpPortNetworkHasIp(network, local_ip)) {
    TCP_CONN_LOG(LS_VERBOSE) << "Connection established to "
                             << socket->GetRemoteAddress().ToSensitiveString();
  } else if (rtc::IPIsLoopback(local_ip)) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << "Socket is bound to the address:" << local_ip.ToSensitiveString()
        << ", rather than an address associated with network:"
        << network->ToString() << ". Still allowing it since it's localhost.";
  } else if (rtc::IPIsAny(network->GetBestIP())) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << "Socket is bound to the address:" << local_ip.ToSensitiveString()
        << ", rather than an address associated with network:"
        << network->ToString()
        << ". Still allowing it since it's the 'any' address, possibly caused "
           "by multiple_routes being disabled.";
  } else {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << "Dropping connection as TCP socket bound to IP "
        << local_ip.ToSensitiveString()
        << ", rather than an address associated with network:"
        << network->ToString();
    OnClose(socket, 0);
    return;
  }
  set_connected(true);
  connection_pending_ = false;
}

void TCPConnection::OnClose(rtc::AsyncPacketSocket* /*socket*/, int error) {
  TCP_CONN_LOG(LS_INFO) << "Connection closed with error " << error;
  if (connected()) {
    set_connected(false);
    pretending_to_be_writable_ = true;
    port()->thread()->PostDelayed(RTC_FROM_HERE, reconnection_timeout_, this,
                                  kTcpConnectionMsgDelayedClose);
  } else if (!pretending_to_be_writable_) {
    // The socket failed during its first connect.
    Destroy();
  }
}

void TCPConnection::OnMessage(rtc::Message* msg) {
  if (msg->message_id == kTcpConnectionMsgDelayedClose) {
    if (pretending_to_be_writable_)
      Destroy();
    return;
  }
  Connection::OnMessage(msg);
}

void TCPConnection::OnReadPacketSocket(rtc::AsyncPacketSocket* /*socket*/,
                                       const char* data,
                                       size_t size,
                                       const rtc::SocketAddress& /*remote*/,
                                       int64_t packet_time_us) {
  Connection::OnReadPacket(data, size, packet_time_us);
}

void TCPConnection::OnReadyToSendSocket(rtc::AsyncPacketSocket* /*socket*/) {
  Connection::OnReadyToSend();
}

#undef TCP_PORT_LOG
#undef TCP_CONN_LOG

}  // namespace vexo
