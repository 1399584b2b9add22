#include "pc/ports/relay_port.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/byte_buffer.h"
#include "base/rtc/logging.h"
#include "base/rtc/stun.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "pc/ice/connection.h"

namespace vexo {

namespace relay_port_internal {

// Attempts of one allocate request before it times out.
constexpr int kRelayAllocateMaxSends = 5;

const char* RelayProtoName(ProtocolType proto) {
  const char* name = ProtoToString(proto);
  return name[0] ? name : "unknown";
}

}  // namespace relay_port_internal

#define RELAY_LOG(sev) RTC_LOG_M(LM_WEBRTC, sev) << ToString() << ": "

RelayPort::RelayPort(rtc::Thread* thread,
                     BasicPacketSocketFactory* factory,
                     rtc::Network* network,
                     uint16_t min_port,
                     uint16_t max_port,
                     const std::string& username,
                     const std::string& password)
    : Port(thread,
           RELAY_PORT_TYPE,
           factory,
           network,
           min_port,
           max_port,
           username,
           password) {
  entries_.push_back(new RelayBinding(this, rtc::SocketAddress()));
}

RelayPort::~RelayPort() {
  for (RelayBinding* entry : entries_)
    delete entry;
  entries_.clear();
  thread()->Clear(this);
}

void RelayPort::AddServerAddress(const ProtocolAddress& addr) {
  const int proxy_type = static_cast<int>(proxy().type);
  if (addr.proto == PROTO_SSLTCP && (proxy_type == 1 || proxy_type == 4))
    server_addr_.push_front(addr);
  else
    server_addr_.push_back(addr);
}

void RelayPort::AddExternalAddress(const ProtocolAddress& addr) {
  for (const ProtocolAddress& known : external_addr_) {
    if (known == addr) {
      RELAY_LOG(LS_INFO) << "Redundant relay address: "
                         << relay_port_internal::RelayProtoName(addr.proto)
                         << " @ " << addr.address.ToSensitiveString();
      return;
    }
  }
  external_addr_.push_back(addr);
}

void RelayPort::SetReady() {
  if (ready_)
    return;
  for (const ProtocolAddress& addr : external_addr_) {
    const std::string proto_name =
        relay_port_internal::RelayProtoName(addr.proto);
    AddAddress(addr.address, addr.address, rtc::SocketAddress(), proto_name,
               proto_name, "", RELAY_PORT_TYPE, ICE_TYPE_PREFERENCE_RELAY_UDP,
               0, "", false);
  }
  ready_ = true;
  SignalPortComplete(this);
}

const ProtocolAddress* RelayPort::ServerAddress(size_t index) const {
  return index < server_addr_.size() ? &server_addr_[index] : nullptr;
}

bool RelayPort::HasMagicCookie(const char* data, size_t size) const {
  return size >= 28 && memcmp(data + 24, kRelayMagicCookie, 4) == 0;
}

bool RelayPort::SupportsProtocol(const std::string& /*protocol*/) const {
  return true;
}

void RelayPort::PrepareAddress() {
  entries_.front()->Connect();
  ready_ = false;
}

Connection* RelayPort::CreateConnection(const Candidate& address,
                                        CandidateOrigin origin) {
  if (address.protocol() != UDP_PROTOCOL_NAME && origin != ORIGIN_THIS_PORT)
    return nullptr;
  if (address.type() == Type())
    return nullptr;
  if (!IsCompatibleAddress(address.address()))
    return nullptr;
  // A connection starts from a local candidate; before the first allocation
  // there is none to start from.
  if (Candidates().empty())
    return nullptr;
  size_t index = 0;
  for (size_t i = 0; i < Candidates().size(); ++i) {
    if (Candidates()[i].protocol() == address.protocol()) {
      index = i;
      break;
    }
  }
  Connection* conn = new ProxyConnection(this, index, address);
  AddOrReplaceConnection(conn);
  return conn;
}

int RelayPort::SendTo(const void* data,
                      size_t size,
                      const rtc::SocketAddress& addr,
                      const rtc::PacketOptions& options,
                      bool payload) {
  RelayBinding* entry = nullptr;
  for (RelayBinding* candidate : entries_) {
    if (candidate->address().IsNil() && payload) {
      entry = candidate;
      entry->set_address(addr);
      break;
    }
    if (candidate->address() == addr) {
      entry = candidate;
      break;
    }
  }
  if (!entry && payload) {
    entry = new RelayBinding(this, addr);
    if (!entries_.empty())
      entry->set_server_index(entries_.front()->server_index());
    entry->Connect();
    entries_.push_back(entry);
  }
  if (!entry || !entry->connected()) {
    entry = entries_.front();
    if (!entry->connected()) {
      error_ = ENOTCONN;
      return -1;
    }
  }
  rtc::PacketOptions modified_options(options);
  CopyPortInformationToPacketInfo(&modified_options.info_signaled_after_sent);
  int sent = entry->SendTo(data, size, addr, modified_options);
  if (sent <= 0) {
    error_ = entry->GetError();
    return -1;
  }
  return static_cast<int>(size);
}

int RelayPort::SetOption(rtc::Socket::Option opt, int value) {
  int result = 0;
  for (RelayBinding* entry : entries_) {
    if (entry->SetSocketOption(opt, value) < 0) {
      result = -1;
      error_ = entry->GetError();
    }
  }
  options_.emplace_back(opt, value);
  return result;
}

int RelayPort::GetOption(rtc::Socket::Option opt, int* value) {
  for (const OptionValue& option : options_) {
    if (option.first == opt) {
      *value = option.second;
      return 0;
    }
  }
  return -1;
}

void RelayPort::OnReadPacket(const char* data,
                             size_t size,
                             const rtc::SocketAddress& remote_addr,
                             ProtocolType proto,
                             int64_t packet_time_us) {
  if (Connection* conn = GetConnection(remote_addr)) {
    conn->OnReadPacket(data, size, packet_time_us);
  } else {
    Port::OnReadPacket(data, size, remote_addr, proto);
  }
}

#undef RELAY_LOG

RelayServerLink::RelayServerLink(rtc::Thread* thread,
                                 rtc::AsyncPacketSocket* socket,
                                 const ProtocolAddress* server_addr)
    : socket_(socket), server_addr_(server_addr), requests_(thread) {
  requests_.SignalSendPacket.Connect(this, &RelayServerLink::OnSendPacket);
}

RelayServerLink::~RelayServerLink() = default;

void RelayServerLink::OnSendPacket(const void* data,
                                   size_t size,
                                   StunRequest* /*req*/) {
  rtc::PacketOptions options(dscp_);
  int sent = socket_->SendTo(data, size, server_addr_->address, options);
  if (sent <= 0) {
    const int error = socket_->GetError();
    RTC_LOG_M(LM_WEBRTC, LS_VERBOSE)
        << "OnSendPacket: failed sending to "
        << server_addr_->address.ToSensitiveString() << " " << strerror(error);
  }
}

RelayBinding::RelayBinding(RelayPort* port, const rtc::SocketAddress& ext_addr)
    : port_(port), ext_addr_(ext_addr) {}

RelayBinding::~RelayBinding() {
  port_->thread()->Clear(this);
  delete current_connection_;
}

void RelayBinding::Connect() {
  if (connected_)
    return;
  const ProtocolAddress* ra = port_->ServerAddress(server_index_);
  if (!ra) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING) << "No more relay addresses left to try";
    return;
  }
  if (current_connection_) {
    // Its socket may be the one reporting right now: destroy it later.
    port_->thread()->Dispose(current_connection_);
    current_connection_ = nullptr;
  }
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "Connecting to relay via "
      << relay_port_internal::RelayProtoName(ra->proto) << " @ "
      << ra->address.ToSensitiveString();

  rtc::AsyncPacketSocket* socket = nullptr;
  BasicPacketSocketFactory* factory = port_->socket_factory();
  const rtc::SocketAddress local(port_->Network()->GetBestIP(), 0);
  if (!factory) {
    socket = nullptr;
  } else if (ra->proto == PROTO_UDP) {
    socket =
        factory->CreateUdpSocket(local, port_->min_port(), port_->max_port());
  } else if (ra->proto == PROTO_TCP || ra->proto == PROTO_SSLTCP) {
    const int opts = ra->proto == PROTO_SSLTCP ? OPT_TLS_FAKE : 0;
    socket = factory->CreateClientTcpSocket(local, ra->address, port_->proxy(),
                                            port_->user_agent(), opts);
  } else {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << "Unknown protocol: " << static_cast<int>(ra->proto);
  }

  if (!socket) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING) << "Socket creation failed";
    port_->thread()->Post(RTC_FROM_HERE_WITH_FUNCTION("Connect"), this,
                          kMsgConnectTimeout);
    return;
  }

  socket->SignalReadPacket.Connect(this, &RelayBinding::OnReadPacket);
  socket->SignalSentPacket.Connect(this, &RelayBinding::OnSentPacket);
  socket->SignalReadyToSend.Connect(this, &RelayBinding::OnReadyToSend);
  current_connection_ = new RelayServerLink(port_->thread(), socket, ra);
  for (const RelayPort::OptionValue& option : port_->options_) {
    if (option.first == rtc::Socket::OPT_DSCP)
      current_connection_->set_dscp(option.second);
    socket->SetOption(option.first, option.second);
  }

  if (ra->proto == PROTO_UDP) {
    SendAllocateRequest(current_connection_, 0);
  } else {
    socket->SignalClose.Connect(this, &RelayBinding::OnSocketClose);
    socket->SignalConnect.Connect(this, &RelayBinding::OnSocketConnect);
    port_->thread()->PostDelayed(RTC_FROM_HERE_WITH_FUNCTION("Connect"),
                                 kRelaySoftTimeoutMs, this, kMsgConnectTimeout);
  }
}

int RelayBinding::GetError() {
  return current_connection_ ? current_connection_->socket()->GetError() : 0;
}

int RelayBinding::SetSocketOption(rtc::Socket::Option opt, int value) {
  if (!current_connection_)
    return 0;
  if (opt == rtc::Socket::OPT_DSCP)
    current_connection_->set_dscp(value);
  return current_connection_->socket()->SetOption(opt, value);
}

int RelayBinding::SendTo(const void* data,
                         size_t size,
                         const rtc::SocketAddress& addr,
                         const rtc::PacketOptions& options) {
  if (!current_connection_)
    return 0;
  rtc::AsyncPacketSocket* socket = current_connection_->socket();
  const rtc::SocketAddress& server =
      current_connection_->protocol_address()->address;
  if (locked_ && addr == ext_addr_)
    return socket->SendTo(data, size, server, options);

  RelayMessage request;
  request.SetType(STUN_SEND_REQUEST);
  request.AddAttribute(std::make_unique<StunOctetStringAttribute>(
      STUN_ATTR_MAGIC_COOKIE, kRelayMagicCookie, sizeof(kRelayMagicCookie)));
  request.AddAttribute(std::make_unique<StunOctetStringAttribute>(
      STUN_ATTR_USERNAME, port_->username_fragment()));
  auto destination =
      StunAttribute::CreateAddress(STUN_ATTR_DESTINATION_ADDRESS);
  destination->SetAddress(addr);
  request.AddAttribute(std::move(destination));
  // Asks the server to lock the binding to its own destination.
  if (addr == ext_addr_) {
    request.AddAttribute(
        std::make_unique<StunUInt32Attribute>(STUN_ATTR_OPTIONS, 1));
  }
  request.AddAttribute(std::make_unique<StunOctetStringAttribute>(
      STUN_ATTR_RELAY_DATA, data, size));
  rtc::BufferWriter buf;
  if (!request.Write(&buf))
    return -1;
  return socket->SendTo(buf.Data(), buf.Length(), server, options);
}

void RelayBinding::SendAllocateRequest(RelayServerLink* link, int delay) {
  auto* request = new RelayAllocateRequest(this, link);
  if (delay > 0)
    link->requests()->SendDelayed(request, delay);
  else
    link->requests()->Send(request);
}

void RelayBinding::ScheduleKeepAlive() {
  if (current_connection_)
    SendAllocateRequest(current_connection_, kRelayAllocateRefreshMs);
}

void RelayBinding::OnConnect(const rtc::SocketAddress& mapped_addr,
                             RelayServerLink* /*link*/) {
  connected_ = true;
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "Relay allocate succeeded: " << UDP_PROTOCOL_NAME << " @ "
      << mapped_addr.ToSensitiveString();
  port_->AddExternalAddress(ProtocolAddress(mapped_addr, PROTO_UDP));
  port_->SetReady();
}

void RelayBinding::HandleConnectFailure(rtc::AsyncPacketSocket* socket) {
  if (current_connection_ && socket != current_connection_->socket())
    return;
  ++server_index_;
  Connect();
}

void RelayBinding::OnMessage(rtc::Message* msg) {
  if (msg->message_id != kMsgConnectTimeout)
    return;
  if (current_connection_) {
    const ProtocolAddress* ra = current_connection_->protocol_address();
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << "Relay " << static_cast<int>(ra->proto) << " connection to "
        << ra->address.ToSensitiveString() << " timed out";
    HandleConnectFailure(current_connection_->socket());
  } else {
    HandleConnectFailure(nullptr);
  }
}

void RelayBinding::OnSocketConnect(rtc::AsyncPacketSocket* socket) {
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "relay tcp connected to "
      << socket->GetRemoteAddress().ToSensitiveString();
  if (current_connection_)
    SendAllocateRequest(current_connection_, 0);
}

void RelayBinding::OnSocketClose(rtc::AsyncPacketSocket* socket,
                                 int /*error*/) {
  RTC_LOG_M(LM_WEBRTC, LS_WARNING) << "Relay connection failed: socket closed";
  HandleConnectFailure(socket);
}

void RelayBinding::OnReadPacket(rtc::AsyncPacketSocket* socket,
                                const char* data,
                                size_t size,
                                const rtc::SocketAddress& /*remote_addr*/,
                                int64_t packet_time_us) {
  if (!current_connection_ || socket != current_connection_->socket()) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING) << "Dropping packet: unknown address";
    return;
  }
  if (!port_->HasMagicCookie(data, size)) {
    if (!locked_) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Dropping packet: entry not locked";
      return;
    }
    port_->OnReadPacket(data, size, ext_addr_, PROTO_UDP, packet_time_us);
    return;
  }

  RelayMessage msg;
  rtc::BufferReader reader(data, size);
  if (!msg.Read(&reader)) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Incoming packet was not STUN";
    return;
  }
  if (current_connection_->requests()->CheckResponse(&msg))
    return;

  if (msg.type() == STUN_SEND_RESPONSE) {
    const StunUInt32Attribute* options = msg.GetUInt32(STUN_ATTR_OPTIONS);
    if (options && (options->value() & 0x1))
      locked_ = true;
    return;
  }
  if (msg.type() != STUN_DATA_INDICATION) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "Received BAD stun type from server: " << msg.type();
    return;
  }
  const StunAddressAttribute* source =
      msg.GetAddress(STUN_ATTR_SOURCE_ADDRESS2);
  if (!source) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Data indication has no source address";
    return;
  }
  if (source->family() != STUN_ADDRESS_IPV4) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Source address has bad family";
    return;
  }
  const StunOctetStringAttribute* payload =
      msg.GetByteString(STUN_ATTR_RELAY_DATA);
  if (!payload) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Data indication has no data";
    return;
  }
  port_->OnReadPacket(payload->bytes(), payload->length(), source->GetAddress(),
                      PROTO_UDP, packet_time_us);
}

void RelayBinding::OnSentPacket(rtc::AsyncPacketSocket* socket,
                                const rtc::SentPacket& sent_packet) {
  port_->OnSentPacket(socket, sent_packet);
}

void RelayBinding::OnReadyToSend(rtc::AsyncPacketSocket* /*socket*/) {
  if (connected_)
    port_->OnReadyToSend();
}

RelayAllocateRequest::RelayAllocateRequest(RelayBinding* entry,
                                           RelayServerLink* link)
    : StunRequest(new RelayMessage()),
      entry_(entry),
      link_(link),
      start_time_(rtc::TimeMillis()) {}

void RelayAllocateRequest::Prepare(StunMessage* request) {
  request->SetType(STUN_ALLOCATE_REQUEST);
  request->AddAttribute(std::make_unique<StunOctetStringAttribute>(
      STUN_ATTR_USERNAME, entry_->port()->username_fragment()));
}

void RelayAllocateRequest::OnSent() {
  count_ += 1;
  if (count_ >= relay_port_internal::kRelayAllocateMaxSends)
    timeout_ = true;
}

int RelayAllocateRequest::resend_delay() {
  if (count_ <= 1)
    return 200;
  return 100 * (1 << (count_ - 1));
}

void RelayAllocateRequest::OnResponse(StunMessage* response) {
  const StunAddressAttribute* mapped =
      response->GetAddress(STUN_ATTR_MAPPED_ADDRESS);
  if (!mapped) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "Allocate response missing mapped address.";
  } else if (mapped->family() != STUN_ADDRESS_IPV4) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Mapped address has bad family";
  } else {
    entry_->OnConnect(mapped->GetAddress(), link_);
  }
  // Keeps the allocation alive whatever this answer said.
  entry_->ScheduleKeepAlive();
}

void RelayAllocateRequest::OnErrorResponse(StunMessage* response) {
  const StunErrorCodeAttribute* attr = response->GetErrorCode();
  if (!attr) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Missing allocate response error code.";
  } else {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "Allocate error response: code=" << attr->code()
        << " reason=" << attr->reason();
  }
  if (rtc::TimeMillis() - start_time_ <= kRelayRetryWindowMs)
    entry_->ScheduleKeepAlive();
}

void RelayAllocateRequest::OnTimeout() {
  RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Allocate request timed out";
  entry_->HandleConnectFailure(link_->socket());
}

}  // namespace vexo
