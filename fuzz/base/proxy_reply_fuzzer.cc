// The proxy handshakes of the socket adapters against replies of any
// content: the pseudo-TLS ServerHello check, the HTTP CONNECT status line,
// headers, authentication challenges and body, and the SOCKS5 method choice,
// user name/password verdict and command reply.
//
// Input: one octet choosing the adapter and its set-up, then the proxy's
// octets in pieces; each piece starts with one octet giving its length (the
// rest goes in one last piece). A piece length of 0 makes the proxy close
// the connection instead.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/rtc/crypt_string.h"
#include "base/rtc/socket_adapters.h"
#include "base/rtc/socket_address.h"
#include "tests/base/rtc/tls_fake_socket.h"

namespace {

using rtc::tls_test::FakeSocket;
using rtc::tls_test::SocketEvents;

std::unique_ptr<rtc::Socket> MakeAdapter(uint8_t choice,
                                         FakeSocket* raw,
                                         rtc::SocketAddress* dest) {
  *dest = rtc::SocketAddress("192.0.2.7", 443);
  switch (choice % 8) {
    case 0:
      return std::make_unique<rtc::AsyncPseudoTlsSocket>(raw);
    case 1:
    case 2: {
      // Without and with credentials (Basic and Digest answers).
      auto socket = std::make_unique<rtc::AsyncHttpsProxySocket>(
          raw, "fuzz-agent", rtc::SocketAddress("127.0.0.1", 3128),
          choice % 8 == 2 ? "user" : "", rtc::CryptString());
      if (choice & 0x80) {
        socket->SetForceConnect(true);
        *dest = rtc::SocketAddress("example.com", 80);
      }
      return socket;
    }
    default: {
      const int command = (choice % 8) < 5
                              ? rtc::AsyncSocksProxySocket::kCmdConnect
                              : rtc::AsyncSocksProxySocket::kCmdUdpAssociate;
      const bool auth = (choice % 8) % 2 == 0;
      if (choice & 0x80)
        *dest = rtc::SocketAddress("example.com", 443);
      return std::make_unique<rtc::AsyncSocksProxySocket>(
          raw, rtc::SocketAddress("127.0.0.1", 1080), auth ? "user" : "",
          auth ? "secret" : "", command);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  FakeSocket* raw = new FakeSocket;  // Owned by the adapter.
  rtc::SocketAddress dest;
  std::unique_ptr<rtc::Socket> adapter = MakeAdapter(data[0], raw, &dest);
  SocketEvents events(adapter.get());
  if (adapter->Connect(dest) != 0)
    return 0;
  raw->CompleteConnect();
  size_t pos = 1;
  while (pos < size) {
    size_t len = data[pos++];
    if (len == 0) {
      raw->PeerClose(0);
      break;
    }
    if (len > size - pos)
      len = size - pos;
    raw->Deliver(std::string(reinterpret_cast<const char*>(data) + pos, len));
    pos += len;
    // What the adapter lets through once the tunnel stands is read as the
    // user would.
    char buffer[256];
    while (adapter->Recv(buffer, sizeof(buffer), nullptr) > 0) {
    }
  }
  // One connect or one close per handshake, never both kinds twice.
  if (events.connects > 1)
    __builtin_trap();
  adapter->Close();
  return 0;
}
