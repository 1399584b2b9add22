#include "base/rtc/async_udp_socket.h"

#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <new>
#include <string>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/logging.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/time_utils.h"

namespace rtc {

namespace {

const size_t kBufSize = 64 * 1024;
const size_t kFallbackBufSize = 16 * 1024;
const uint8_t kAtypIPv4 = 1;
const uint8_t kAtypIPv6 = 4;

}  // namespace

const size_t AsyncUDPSocket::kIPv4RelayHeaderLength;
const size_t AsyncUDPSocket::kIPv6RelayHeaderLength;
const int AsyncUDPSocket::kSocks5RelayStateBadPacket;

AsyncUDPSocket* AsyncUDPSocket::Create(Socket* socket,
                                       const SocketAddress& bind_address) {
  std::unique_ptr<Socket> owned(socket);
  if (!owned)
    return nullptr;
  if (owned->Bind(bind_address) < 0) {
    RTC_LOG(LS_ERROR) << "Bind() failed with error: " << owned->GetError();
    return nullptr;
  }
  return new AsyncUDPSocket(owned.release());
}

AsyncUDPSocket* AsyncUDPSocket::Create(SocketServer* factory,
                                       const SocketAddress& bind_address) {
  if (!factory)
    return nullptr;
  Socket* socket =
      factory->CreateEventSocket(bind_address.family(), SOCK_DGRAM);
  if (!socket)
    return nullptr;
  return Create(socket, bind_address);
}

AsyncUDPSocket::AsyncUDPSocket(Socket* socket)
    : socket_(socket), created_at_ms_(TimeMillis()) {
  buf_.reset(new (std::nothrow) char[kBufSize]);
  size_ = kBufSize;
  if (!buf_) {
    buf_.reset(new char[kFallbackBufSize]);
    size_ = kFallbackBufSize;
  }
  socket_->SignalReadEvent.Connect(this, &AsyncUDPSocket::OnReadEvent);
  socket_->SignalWriteEvent.Connect(this, &AsyncUDPSocket::OnWriteEvent);
}

AsyncUDPSocket::~AsyncUDPSocket() = default;

SocketAddress AsyncUDPSocket::GetLocalAddress() const {
  return socket_->GetLocalAddress();
}

SocketAddress AsyncUDPSocket::GetRemoteAddress() const {
  return socket_->GetRemoteAddress();
}

int AsyncUDPSocket::Send(const void* pv,
                         size_t cb,
                         const PacketOptions& options) {
  SentPacket sent_packet(options.packet_id, TimeMillis(),
                         options.info_signaled_after_sent);
  CopySocketInformationToPacketInfo(cb, *this, false, &sent_packet.info);
  int ret = socket_->Send(pv, cb);
  SignalSentPacket(this, sent_packet);
  return ret;
}

int AsyncUDPSocket::SendTo(const void* pv,
                           size_t cb,
                           const SocketAddress& addr,
                           const PacketOptions& options) {
  const char* data = static_cast<const char*>(pv);
  size_t size = cb;
  SocketAddress destination = addr;
  std::unique_ptr<BufferWriter> relay_datagram;
  if (!relay_address_.IsNil()) {
    // SOCKS5 UDP request header: RSV(2) FRAG(1) ATYP(1) DST.ADDR DST.PORT.
    const bool ipv4 = addr.family() == AF_INET;
    const size_t header_len =
        ipv4 ? kIPv4RelayHeaderLength : kIPv6RelayHeaderLength;
    relay_datagram.reset(new BufferWriter(nullptr, header_len + cb));
    relay_datagram->WriteUInt16(0);
    relay_datagram->WriteUInt8(0);
    relay_datagram->WriteUInt8(ipv4 ? kAtypIPv4 : kAtypIPv6);
    if (ipv4) {
      relay_datagram->WriteUInt32(addr.ipaddr().v4AddressAsHostOrderInteger());
    } else if (addr.family() == AF_INET6) {
      in6_addr ip6 = addr.ipaddr().ipv6_address();
      relay_datagram->WriteOctets(reinterpret_cast<const char*>(&ip6),
                                  sizeof(ip6));
    } else {
      const char zeros[16] = {0};
      relay_datagram->WriteOctets(zeros, sizeof(zeros));
    }
    relay_datagram->WriteUInt16(addr.port());
    relay_datagram->WriteOctets(data, cb);
    data = relay_datagram->Data();
    size = relay_datagram->Length();
    destination = relay_address_;
  }

  SentPacket sent_packet(options.packet_id, TimeMillis(),
                         options.info_signaled_after_sent);
  CopySocketInformationToPacketInfo(size, *this, true, &sent_packet.info);
  int ret = socket_->SendTo(data, size, destination);
  relay_datagram.reset();
  SignalSentPacket(this, sent_packet);
  if (ret < 0) {
    CountError(&send_error_counts_, NET_EVENT_SOCKET_SEND_ERROR,
               socket_->GetError(), addr);
  }
  return ret;
}

int AsyncUDPSocket::Close() {
  return socket_->Close();
}

AsyncUDPSocket::State AsyncUDPSocket::GetState() const {
  return STATE_BOUND;
}

int AsyncUDPSocket::GetOption(Socket::Option opt, int* value) {
  return socket_->GetOption(opt, value);
}

int AsyncUDPSocket::SetOption(Socket::Option opt, int value) {
  return socket_->SetOption(opt, value);
}

int AsyncUDPSocket::GetError() const {
  return socket_->GetError();
}

void AsyncUDPSocket::SetError(int error) {
  socket_->SetError(error);
}

bool AsyncUDPSocket::RebindToNetwork() {
  return socket_->RebindToNetwork();
}

void AsyncUDPSocket::CountError(std::map<int, int>* counts,
                                int event,
                                int error,
                                const SocketAddress& remote) {
  int& count = (*counts)[error];
  const int n = count;
  ++count;
  if ((n == 1 || n == 10 || n == 100 || n % 1000 == 1) &&
      NetEventSink::Current() != nullptr) {
    Json::Value body(Json::objectValue);
    body["local_addr"] = GetLocalAddress().ToSensitiveString();
    body["remote_addr"] = remote.ToString();
    body["error_code"] = error;
    body["error_cnt"] = n;
    body["reason"] = strerror(error);
    NetEventSink::Report(event, body);
  }
}

void AsyncUDPSocket::ReportRelayState(int state) {
  RTC_LOG(LS_INFO) << "Socks5 proxy state: " << state;
  NetEventSink* sink = NetEventSink::Current();
  if (sink) {
    sink->OnProxyEvent(relay_address_.ToString(), GetLocalAddress().ToString(),
                       GetRemoteAddress().ToString(), "UDP_PACKET", state,
                       TimeMillis() - created_at_ms_);
  }
}

bool AsyncUDPSocket::UnwrapRelayDatagram(size_t* len, SocketAddress* remote) {
  if (*len < kIPv4RelayHeaderLength) {
    ReportRelayState(kSocks5RelayStateBadPacket);
    RTC_LOG(LS_ERROR) << "too short udp packet for socks5 protocol, len: "
                      << *len;
    return false;
  }
  BufferReader reader(buf_.get(), *len);
  uint16_t rsv = 0;
  uint8_t frag = 0;
  uint8_t atyp = 0;
  if (!reader.ReadUInt16(&rsv) || !reader.ReadUInt8(&frag) ||
      !reader.ReadUInt8(&atyp)) {
    ReportRelayState(kSocks5RelayStateBadPacket);
    RTC_LOG(LS_ERROR) << "socks5 received udp packet illegal format";
    return false;
  }
  if (rsv != 0) {
    ReportRelayState(kSocks5RelayStateBadPacket);
    RTC_LOG(LS_ERROR) << "socks5 received udp packet with invalid rsv: "
                      << rsv;
    return false;
  }
  size_t header_len = 0;
  SocketAddress source;
  if (atyp == kAtypIPv6) {
    if (*len < kIPv6RelayHeaderLength) {
      ReportRelayState(kSocks5RelayStateBadPacket);
      RTC_LOG(LS_ERROR)
          << "too short udp packet for socks5 protocol ipv6, len: " << *len;
      return false;
    }
    in6_addr ip6;
    if (!reader.ReadOctets(reinterpret_cast<char*>(&ip6), sizeof(ip6))) {
      ReportRelayState(kSocks5RelayStateBadPacket);
      RTC_LOG(LS_ERROR) << "Socks5 received udp packet with illegal format";
      return false;
    }
    source = SocketAddress(IPAddress(ip6), 0);
    header_len = kIPv6RelayHeaderLength;
  } else if (atyp == kAtypIPv4) {
    uint32_t ip4 = 0;
    if (!reader.ReadUInt32(&ip4)) {
      ReportRelayState(kSocks5RelayStateBadPacket);
      RTC_LOG(LS_ERROR) << "Socks5 received udp packet illegal addr";
      return false;
    }
    source = SocketAddress(IPAddress(ip4), 0);
    header_len = kIPv4RelayHeaderLength;
  } else {
    ReportRelayState(kSocks5RelayStateBadPacket);
    RTC_LOG(LS_ERROR) << "Socks5 invalid udp atyp: " << static_cast<int>(atyp);
    return false;
  }
  uint16_t port = 0;
  if (!reader.ReadUInt16(&port)) {
    ReportRelayState(kSocks5RelayStateBadPacket);
    RTC_LOG(LS_ERROR) << "Socks5 received udp packet illegal port";
    return false;
  }
  source.SetPort(port);
  memmove(buf_.get(), buf_.get() + header_len, *len - header_len);
  *len -= header_len;
  *remote = source;
  return true;
}

void AsyncUDPSocket::OnReadEvent(Socket* socket) {
  SocketAddress remote_addr;
  int64_t timestamp = -1;
  int len = socket->RecvFrom(buf_.get(), size_, &remote_addr, &timestamp);
  if (len < 0) {
    int error = socket->GetError();
    RTC_LOG(LS_INFO) << "AsyncUDPSocket["
                     << GetLocalAddress().ToSensitiveString()
                     << "] receive failed with error: " << error;
    CountError(&recv_error_counts_, NET_EVENT_SOCKET_RECV_ERROR, error,
               remote_addr);
    return;
  }
  size_t size = static_cast<size_t>(len);
  if (!relay_address_.IsNil()) {
    if (remote_addr == relay_address_) {
      if (!UnwrapRelayDatagram(&size, &remote_addr))
        return;
    } else {
      RTC_LOG(LS_WARNING)
          << "Received data not originating from udp bind addr! remote addr: "
          << remote_addr.ToString()
          << ", udp bind addr: " << relay_address_.ToString();
    }
  }
  SignalReadPacket(this, buf_.get(), size, remote_addr,
                   timestamp >= 0 ? timestamp : TimeMicros());
}

void AsyncUDPSocket::OnWriteEvent(Socket*) {
  SignalReadyToSend(this);
}

}  // namespace rtc
