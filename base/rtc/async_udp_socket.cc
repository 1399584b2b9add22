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

const size_t kUdpBufSize = 64 * 1024;
const size_t kFallbackUdpBufSize = 16 * 1024;
const uint8_t kAtypIPv4 = 1;
const uint8_t kAtypIPv6 = 4;

}  // namespace

const size_t AsyncUDPSocket::kIPv4RelayHeaderLength;
const size_t AsyncUDPSocket::kIPv6RelayHeaderLength;
const int AsyncUDPSocket::kSocks5RelayStateBadPacket;
const int AsyncUDPSocket::kMaxDatagramsPerReadEvent;

AsyncUDPSocket* AsyncUDPSocket::Create(Socket* socket,
                                       const SocketAddress& bind_address) {
  Socket* bound = BindSocket(socket, bind_address);
  return bound ? new AsyncUDPSocket(bound) : nullptr;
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
    : WrappingPacketSocket(socket), created_at_ms_(TimeMillis()) {
  buf_.reset(new (std::nothrow) char[kUdpBufSize]);
  size_ = kUdpBufSize;
  if (!buf_) {
    buf_.reset(new char[kFallbackUdpBufSize]);
    size_ = kFallbackUdpBufSize;
  }
  socket->SignalReadEvent.Connect(this, &AsyncUDPSocket::OnReadEvent);
  socket->SignalWriteEvent.Connect(this, &AsyncUDPSocket::OnWriteEvent);
}

AsyncUDPSocket::~AsyncUDPSocket() = default;

int AsyncUDPSocket::Close() {
  closed_ = true;
  return WrappingPacketSocket::Close();
}

int AsyncUDPSocket::Send(const void* pv,
                         size_t cb,
                         const PacketOptions& options) {
  SentPacket sent_packet(options.packet_id, TimeMillis(),
                         options.info_signaled_after_sent);
  CopySocketInformationToPacketInfo(cb, *this, false, &sent_packet.info);
  int ret = socket()->Send(pv, cb);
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
  int ret = socket()->SendTo(data, size, destination);
  relay_datagram.reset();
  SignalSentPacket(this, sent_packet);
  if (ret < 0) {
    CountError(&send_error_counts_, NET_EVENT_SOCKET_SEND_ERROR,
               socket()->GetError(), addr);
  }
  return ret;
}

AsyncUDPSocket::State AsyncUDPSocket::GetState() const {
  return STATE_BOUND;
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

bool AsyncUDPSocket::DropRelayDatagram(const std::string& reason) {
  ReportRelayState(kSocks5RelayStateBadPacket);
  RTC_LOG(LS_ERROR) << reason;
  return false;
}

bool AsyncUDPSocket::UnwrapRelayDatagram(size_t* len, SocketAddress* remote) {
  if (*len < kIPv4RelayHeaderLength) {
    return DropRelayDatagram("too short udp packet for socks5 protocol, len: " +
                             std::to_string(*len));
  }
  BufferReader reader(buf_.get(), *len);
  uint16_t rsv = 0;
  uint8_t frag = 0;
  uint8_t atyp = 0;
  if (!reader.ReadUInt16(&rsv) || !reader.ReadUInt8(&frag) ||
      !reader.ReadUInt8(&atyp)) {
    return DropRelayDatagram("socks5 received udp packet illegal format");
  }
  if (rsv != 0) {
    return DropRelayDatagram("socks5 received udp packet with invalid rsv: " +
                             std::to_string(rsv));
  }
  // No reassembly here: RFC 1928 (section 7) requires an implementation
  // without fragmentation support to drop every fragment, since delivering
  // one as a whole datagram would hand on a piece of a packet.
  if (frag != 0) {
    return DropRelayDatagram("socks5 received fragmented udp packet, frag: " +
                             std::to_string(frag));
  }
  size_t header_len = 0;
  SocketAddress source;
  if (atyp == kAtypIPv6) {
    if (*len < kIPv6RelayHeaderLength) {
      return DropRelayDatagram(
          "too short udp packet for socks5 protocol ipv6, len: " +
          std::to_string(*len));
    }
    in6_addr ip6;
    if (!reader.ReadOctets(reinterpret_cast<char*>(&ip6), sizeof(ip6)))
      return DropRelayDatagram(
          "Socks5 received udp packet with illegal format");
    source = SocketAddress(IPAddress(ip6), 0);
    header_len = kIPv6RelayHeaderLength;
  } else if (atyp == kAtypIPv4) {
    uint32_t ip4 = 0;
    if (!reader.ReadUInt32(&ip4))
      return DropRelayDatagram("Socks5 received udp packet illegal addr");
    source = SocketAddress(IPAddress(ip4), 0);
    header_len = kIPv4RelayHeaderLength;
  } else {
    return DropRelayDatagram("Socks5 invalid udp atyp: " +
                             std::to_string(atyp));
  }
  uint16_t port = 0;
  if (!reader.ReadUInt16(&port))
    return DropRelayDatagram("Socks5 received udp packet illegal port");
  source.SetPort(port);
  memmove(buf_.get(), buf_.get() + header_len, *len - header_len);
  *len -= header_len;
  *remote = source;
  return true;
}

void AsyncUDPSocket::OnReadEvent(Socket*) {
  // Every datagram already waiting is delivered in this one wake (up to a
  // bound, so that other sockets and the thread's tasks get their turn);
  // the read that finds the queue empty ends it silently. A receiver may
  // close the socket from its slot, which ends the burst; it may not delete
  // it there (the read signal is still emitting).
  for (int n = 0; n < kMaxDatagramsPerReadEvent && !closed_; ++n) {
    if (ReadOneDatagram(n == 0) == ReadOutcome::kStop)
      break;
  }
}

AsyncUDPSocket::ReadOutcome AsyncUDPSocket::ReadOneDatagram(bool first) {
  SocketAddress remote_addr;
  int64_t timestamp = -1;
  int len = socket()->RecvFrom(buf_.get(), size_, &remote_addr, &timestamp);
  if (len < 0) {
    int error = socket()->GetError();
    // After the first datagram an empty queue is the normal end.
    if (!first && IsBlockingError(error))
      return ReadOutcome::kStop;
    RTC_LOG(LS_INFO) << "AsyncUDPSocket["
                     << GetLocalAddress().ToSensitiveString()
                     << "] receive failed with error: " << error;
    CountError(&recv_error_counts_, NET_EVENT_SOCKET_RECV_ERROR, error,
               remote_addr);
    return ReadOutcome::kStop;
  }
  size_t size = static_cast<size_t>(len);
  if (!relay_address_.IsNil()) {
    if (remote_addr == relay_address_) {
      if (!UnwrapRelayDatagram(&size, &remote_addr))
        return ReadOutcome::kNext;
    } else {
      RTC_LOG(LS_WARNING)
          << "Received data not originating from udp bind addr! remote addr: "
          << remote_addr.ToString()
          << ", udp bind addr: " << relay_address_.ToString();
    }
  }
  SignalReadPacket(this, buf_.get(), size, remote_addr,
                   timestamp >= 0 ? timestamp : TimeMicros());
  return ReadOutcome::kNext;
}

void AsyncUDPSocket::OnWriteEvent(Socket*) {
  SignalReadyToSend(this);
}

}  // namespace rtc
