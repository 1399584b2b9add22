#include "base/rtc/async_packet_socket.h"

#include "base/rtc/logging.h"

namespace rtc {

PacketTimeUpdateParams::PacketTimeUpdateParams() = default;
PacketTimeUpdateParams::PacketTimeUpdateParams(
    const PacketTimeUpdateParams& other) = default;
PacketTimeUpdateParams::~PacketTimeUpdateParams() = default;

PacketOptions::PacketOptions() = default;
PacketOptions::PacketOptions(int dscp) : dscp(dscp) {}
PacketOptions::PacketOptions(const PacketOptions& other) = default;
PacketOptions::~PacketOptions() = default;

int GetIpOverhead(int address_family) {
  switch (address_family) {
    case AF_INET:
      return 20;
    case AF_INET6:
      return 40;
    default:
      return 0;
  }
}

AsyncPacketSocket::AsyncPacketSocket() = default;

AsyncPacketSocket::~AsyncPacketSocket() = default;

WrappingPacketSocket::WrappingPacketSocket(Socket* socket) : socket_(socket) {}

WrappingPacketSocket::~WrappingPacketSocket() = default;

Socket* WrappingPacketSocket::BindSocket(Socket* socket,
                                         const SocketAddress& bind_address) {
  std::unique_ptr<Socket> owned(socket);
  if (!owned)
    return nullptr;
  if (owned->Bind(bind_address) < 0) {
    RTC_LOG(LS_ERROR) << "Bind() failed with error: " << owned->GetError();
    return nullptr;
  }
  return owned.release();
}

SocketAddress WrappingPacketSocket::GetLocalAddress() const {
  return socket_->GetLocalAddress();
}

SocketAddress WrappingPacketSocket::GetRemoteAddress() const {
  return socket_->GetRemoteAddress();
}

int WrappingPacketSocket::Close() {
  return socket_->Close();
}

int WrappingPacketSocket::GetOption(Socket::Option opt, int* value) {
  return socket_->GetOption(opt, value);
}

int WrappingPacketSocket::SetOption(Socket::Option opt, int value) {
  return socket_->SetOption(opt, value);
}

int WrappingPacketSocket::GetError() const {
  return socket_->GetError();
}

void WrappingPacketSocket::SetError(int error) {
  socket_->SetError(error);
}

bool WrappingPacketSocket::RebindToNetwork() {
  return socket_->RebindToNetwork();
}

void CopySocketInformationToPacketInfo(size_t packet_size_octets,
                                       const AsyncPacketSocket& socket_from,
                                       bool /*is_connectionless*/,
                                       PacketInfo* info) {
  info->packet_size_octets = static_cast<int64_t>(packet_size_octets);
  SocketAddress local = socket_from.GetLocalAddress();
  if (local.family() != AF_UNSPEC)
    info->ip_overhead_octets = GetIpOverhead(local.family());
}

}  // namespace rtc
