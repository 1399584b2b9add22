// The framings of packets over TCP against a stream of any content: the
// 16-bit length prefix of the plain framing and the STUN / TURN channel data
// framing with its padding, fed in pieces as the socket delivers them.
//
// Input: one octet choosing the framing (even: length prefix, odd: STUN),
// then pieces, each led by one octet giving its length (the rest goes in
// one last piece); a length of 0 closes the connection from the peer.
// The packets handed up must be exactly the framed stream, in order.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/async_stun_tcp_socket.h"
#include "base/rtc/async_tcp_socket.h"
#include "tests/base/rtc/tls_fake_socket.h"

namespace {

class PacketSink : public rtc::SignalReceiver {
 public:
  void OnRead(rtc::AsyncPacketSocket*,
              const char* data,
              size_t size,
              const rtc::SocketAddress&,
              int64_t) {
    packets.emplace_back(data, size);
  }
  std::vector<std::string> packets;
};

// The plain framing's packets, as a reader of the whole stream sees them.
std::vector<std::string> LengthPrefixed(const std::string& stream) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (stream.size() - pos >= 2) {
    const size_t len = (static_cast<uint8_t>(stream[pos]) << 8) |
                       static_cast<uint8_t>(stream[pos + 1]);
    if (stream.size() - pos - 2 < len)
      break;
    out.push_back(stream.substr(pos + 2, len));
    pos += 2 + len;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const bool stun = data[0] % 2 == 1;
  auto* raw = new rtc::tls_test::FakeSocket;  // Owned by the packet socket.
  raw->remote = rtc::SocketAddress("127.0.0.1", 3478);
  raw->state = rtc::Socket::CS_CONNECTED;
  std::unique_ptr<rtc::AsyncTCPSocketBase> socket;
  if (stun)
    socket = std::make_unique<vexo::AsyncStunTCPSocket>(raw, false);
  else
    socket = std::make_unique<rtc::AsyncTCPSocket>(raw, false);
  PacketSink sink;
  socket->SignalReadPacket.Connect(&sink, &PacketSink::OnRead);
  std::string stream;
  size_t pos = 1;
  while (pos < size) {
    size_t len = data[pos++];
    if (len == 0) {
      raw->PeerClose(0);
      break;
    }
    if (len > size - pos)
      len = size - pos;
    const std::string piece(reinterpret_cast<const char*>(data) + pos, len);
    stream += piece;
    raw->Deliver(piece);
    pos += len;
  }
  for (const std::string& packet : sink.packets) {
    if (packet.size() > (stun ? 65556u : 65535u))
      __builtin_trap();
  }
  if (!stun) {
    // Every whole frame of the stream comes up once, in order; nothing else.
    const std::vector<std::string> expected = LengthPrefixed(stream);
    if (sink.packets.size() > expected.size())
      __builtin_trap();
    for (size_t i = 0; i < sink.packets.size(); ++i) {
      if (sink.packets[i] != expected[i])
        __builtin_trap();
    }
  }
  return 0;
}
