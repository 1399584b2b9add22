#include "base/rtc/async_tcp_socket.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"

namespace rtc {

namespace {

const size_t kMinimumRecvSize = 128;
const int kListenBacklog = 5;
const size_t kPacketLenSize = 2;
const size_t kMaxPacketSize = 65535;
// The largest framed packet plus room for the next length field.
const size_t kBufSize = kMaxPacketSize + kPacketLenSize + 1;

}  // namespace

void AsyncTCPSocketBase::OctetBuffer::EnsureCapacity(size_t new_capacity) {
  if (new_capacity <= capacity)
    return;
  std::unique_ptr<char[]> grown(new char[new_capacity]);
  if (size > 0)
    memcpy(grown.get(), octets.get(), size);
  octets = std::move(grown);
  capacity = new_capacity;
}

void AsyncTCPSocketBase::OctetBuffer::Append(const void* data, size_t len) {
  if (len == 0)
    return;
  if (size + len > capacity)
    EnsureCapacity(std::max(size + len, capacity + capacity / 2));
  memcpy(octets.get() + size, data, len);
  size += len;
}

void AsyncTCPSocketBase::OctetBuffer::RemoveFront(size_t len) {
  len = std::min(len, size);
  if (len < size)
    memmove(octets.get(), octets.get() + len, size - len);
  size -= len;
}

Socket* AsyncTCPSocketBase::ConnectSocket(Socket* socket,
                                          const SocketAddress& bind_address,
                                          const SocketAddress& remote_address) {
  std::unique_ptr<Socket> owned(BindSocket(socket, bind_address));
  if (!owned)
    return nullptr;
  if (owned->Connect(remote_address) < 0) {
    RTC_LOG(LS_ERROR) << "Connect() failed with error: " << owned->GetError();
    return nullptr;
  }
  return owned.release();
}

AsyncTCPSocketBase::AsyncTCPSocketBase(Socket* socket,
                                       bool listen,
                                       size_t max_packet_size)
    : WrappingPacketSocket(socket),
      listen_(listen),
      max_insize_(max_packet_size),
      max_outsize_(max_packet_size) {
  if (!listen_)
    inbuf_.EnsureCapacity(kMinimumRecvSize);
  socket->SignalConnectEvent.Connect(this, &AsyncTCPSocketBase::OnConnectEvent);
  socket->SignalReadEvent.Connect(this, &AsyncTCPSocketBase::OnReadEvent);
  socket->SignalWriteEvent.Connect(this, &AsyncTCPSocketBase::OnWriteEvent);
  socket->SignalCloseEvent.Connect(this, &AsyncTCPSocketBase::OnCloseEvent);
  if (listen_ && socket->Listen(kListenBacklog) < 0)
    RTC_LOG(LS_ERROR) << "Listen() failed with error: " << socket->GetError();
}

AsyncTCPSocketBase::~AsyncTCPSocketBase() = default;

AsyncTCPSocket::State AsyncTCPSocketBase::GetState() const {
  switch (socket()->GetState()) {
    case Socket::CS_CLOSED:
      return STATE_CLOSED;
    case Socket::CS_CONNECTING:
      return listen_ ? STATE_BOUND : STATE_CONNECTING;
    case Socket::CS_CONNECTED:
      return STATE_CONNECTED;
  }
  return STATE_CLOSED;
}

int AsyncTCPSocketBase::SendTo(const void* pv,
                               size_t cb,
                               const SocketAddress& addr,
                               const PacketOptions& options) {
  if (addr == GetRemoteAddress())
    return Send(pv, cb, options);
  SetError(ENOTCONN);
  return -1;
}

int AsyncTCPSocketBase::SendRaw(const void* pv, size_t cb) {
  if (outbuf_.size + cb > max_outsize_) {
    socket()->SetError(EMSGSIZE);
    return -1;
  }
  AppendToOutBuffer(pv, cb);
  return FlushOutBuffer();
}

int AsyncTCPSocketBase::FlushOutBuffer() {
  int res = socket()->Send(outbuf_.octets.get(), outbuf_.size);
  if (res <= 0)
    return res;
  if (static_cast<size_t>(res) > outbuf_.size)
    return -1;  // The socket claims more than it was given.
  outbuf_.RemoveFront(static_cast<size_t>(res));
  return res;
}

void AsyncTCPSocketBase::AppendToOutBuffer(const void* pv, size_t cb) {
  outbuf_.Append(pv, cb);
}

void AsyncTCPSocketBase::OnConnectEvent(Socket*) {
  SignalConnect(this);
}

void AsyncTCPSocketBase::OnReadEvent(Socket*) {
  if (listen_) {
    SocketAddress address;
    Socket* incoming = socket()->Accept(&address);
    if (!incoming) {
      RTC_LOG(LS_ERROR) << "TCP accept failed with error: "
                        << socket()->GetError();
      return;
    }
    if (SignalNewConnection.IsEmpty()) {
      // Nobody would own the connection.
      RTC_LOG(LS_WARNING) << "No receiver for a new TCP connection from "
                          << address.ToSensitiveString() << "; closed.";
      delete incoming;
      return;
    }
    HandleIncomingConnection(incoming);
    // Data may have arrived together with the connection.
    incoming->SignalReadEvent(incoming);
    return;
  }

  size_t total_recv = 0;
  while (true) {
    size_t free_size = inbuf_.capacity - inbuf_.size;
    if (free_size < kMinimumRecvSize && inbuf_.capacity < max_insize_) {
      inbuf_.EnsureCapacity(std::min(max_insize_, inbuf_.capacity * 2));
      free_size = inbuf_.capacity - inbuf_.size;
    }
    if (free_size == 0)
      break;  // A receive of 0 octets would read as the end of the stream.
    int len =
        socket()->Recv(inbuf_.octets.get() + inbuf_.size, free_size, nullptr);
    if (len < 0) {
      if (!socket()->IsBlocking()) {
        RTC_LOG(LS_ERROR) << "Recv() returned error: " << socket()->GetError();
      }
      break;
    }
    inbuf_.size += static_cast<size_t>(len);
    total_recv += static_cast<size_t>(len);
    if (len == 0 || static_cast<size_t>(len) < free_size)
      break;
  }
  if (total_recv == 0)
    return;

  size_t size = inbuf_.size;
  ProcessInput(inbuf_.octets.get(), &size);
  if (size > inbuf_.size) {
    RTC_LOG(LS_ERROR) << "input buffer overflow, buffer size: " << inbuf_.size
                      << ", but data size: " << size;
    inbuf_.size = 0;
  } else {
    inbuf_.size = size;
  }
}

void AsyncTCPSocketBase::OnWriteEvent(Socket*) {
  if (!IsOutBufferEmpty())
    FlushOutBuffer();
  if (IsOutBufferEmpty())
    SignalReadyToSend(this);
}

void AsyncTCPSocketBase::OnCloseEvent(Socket*, int error) {
  SignalClose(this, error);
}

AsyncTCPSocket* AsyncTCPSocket::Create(Socket* socket,
                                       const SocketAddress& bind_address,
                                       const SocketAddress& remote_address) {
  Socket* connected = ConnectSocket(socket, bind_address, remote_address);
  if (!connected)
    return nullptr;
  return new AsyncTCPSocket(connected, false);
}

AsyncTCPSocket::AsyncTCPSocket(Socket* socket, bool listen)
    : AsyncTCPSocketBase(socket, listen, kBufSize) {}

int AsyncTCPSocket::Send(const void* pv,
                         size_t cb,
                         const PacketOptions& options) {
  if (cb > kMaxPacketSize) {
    SetError(EMSGSIZE);
    return -1;
  }
  // An earlier packet is still partly unsent: drop this one rather than
  // queueing without bound.
  if (!IsOutBufferEmpty())
    return static_cast<int>(cb);

  const uint8_t length_field[kPacketLenSize] = {
      static_cast<uint8_t>(cb >> 8), static_cast<uint8_t>(cb & 0xFF)};
  AppendToOutBuffer(length_field, kPacketLenSize);
  AppendToOutBuffer(pv, cb);

  int res = FlushOutBuffer();
  if (res <= 0) {
    ClearOutBuffer();
    return res;
  }

  SentPacket sent_packet(options.packet_id, TimeMillis(),
                         options.info_signaled_after_sent);
  CopySocketInformationToPacketInfo(cb, *this, false, &sent_packet.info);
  SignalSentPacket(this, sent_packet);
  return static_cast<int>(cb);
}

void AsyncTCPSocket::ProcessInput(char* data, size_t* len) {
  SocketAddress remote_addr(GetRemoteAddress());
  while (*len >= kPacketLenSize) {
    const uint8_t* octets = reinterpret_cast<const uint8_t*>(data);
    size_t pkt_len = static_cast<size_t>(octets[0]) << 8 | octets[1];
    if (*len < kPacketLenSize + pkt_len)
      return;
    SignalReadPacket(this, data + kPacketLenSize, pkt_len, remote_addr,
                     TimeMicros());
    *len -= kPacketLenSize + pkt_len;
    if (*len > 0)
      memmove(data, data + kPacketLenSize + pkt_len, *len);
  }
}

void AsyncTCPSocket::HandleIncomingConnection(Socket* socket) {
  SignalNewConnection(this, new AsyncTCPSocket(socket, false));
}

}  // namespace rtc
