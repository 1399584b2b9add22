#include "base/rtc/async_stun_tcp_socket.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"

namespace vexo {
namespace async_stun_tcp_socket_test {

class StunTcpReadRecorder : public rtc::SignalReceiver {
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

std::string ChannelData(uint16_t length_field, size_t data_octets) {
  std::string msg = {0x40, 0x00, static_cast<char>(length_field >> 8),
                     static_cast<char>(length_field & 0xFF)};
  msg.append(data_octets, 'd');
  return msg;
}

std::string StunHeader(uint16_t length_field, size_t body_octets) {
  std::string msg = {0x00, 0x01, static_cast<char>(length_field >> 8),
                     static_cast<char>(length_field & 0xFF)};
  msg.append(16, 'h');
  msg.append(body_octets, 'b');
  return msg;
}

class AsyncStunTcpSocketTest : public ::testing::Test {
 protected:
  AsyncStunTcpSocketTest() : thread_(rtc::Thread::Current()) {
    socket_ = std::make_unique<AsyncStunTCPSocket>(
        thread_->socketserver()->CreateEventSocket(AF_INET, SOCK_STREAM),
        false);
    socket_->SignalReadPacket.Connect(&recorder_, &StunTcpReadRecorder::OnRead);
  }

  void Feed(std::string* buffer) {
    size_t len = buffer->size();
    socket_->ProcessInput(&(*buffer)[0], &len);
    buffer->resize(len);
  }

  rtc::Thread* thread_;
  std::unique_ptr<AsyncStunTCPSocket> socket_;
  StunTcpReadRecorder recorder_;
};

TEST_F(AsyncStunTcpSocketTest, ChannelDataWithoutPaddingAndRemainderKept) {
  std::string buffer = ChannelData(5, 5) + std::string(3, '\0') + "\x40\x01";
  Feed(&buffer);
  ASSERT_EQ(1u, recorder_.packets.size());
  EXPECT_EQ(ChannelData(5, 5), recorder_.packets[0]);
  EXPECT_EQ(std::string("\x40\x01"), buffer);
}

TEST_F(AsyncStunTcpSocketTest, IncompleteInputWaits) {
  const struct {
    const char* name;
    std::string input;
    size_t delivered;
    size_t kept;
  } cases[] = {
      {"three octets", std::string("\x00\x01\x00", 3), 0, 3},
      {"padding missing", ChannelData(5, 5), 0, 9},
      {"stun body missing", StunHeader(8, 4), 0, 24},
      {"stun and channel data", StunHeader(4, 4) + ChannelData(8, 8), 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.packets.clear();
    std::string buffer = c.input;
    Feed(&buffer);
    EXPECT_EQ(c.delivered, recorder_.packets.size());
    EXPECT_EQ(c.kept, buffer.size());
  }
}

TEST_F(AsyncStunTcpSocketTest, SendRefusesWrongSizes) {
  const std::string too_short = "\x00\x01\x00";
  EXPECT_EQ(-1, socket_->Send(too_short.data(), too_short.size(),
                              rtc::PacketOptions()));
  EXPECT_EQ(EMSGSIZE, socket_->GetError());
  const std::string too_long(kStunTcpMaxPacketSize + 1, '\0');
  EXPECT_EQ(-1, socket_->Send(too_long.data(), too_long.size(),
                              rtc::PacketOptions()));
  // A 20-octet STUN message whose length field says 4.
  const std::string mismatch = StunHeader(4, 0);
  EXPECT_EQ(-1, socket_->Send(mismatch.data(), mismatch.size(),
                              rtc::PacketOptions()));
}

// Sends through a real loopback connection and reads the stream octets.
TEST_F(AsyncStunTcpSocketTest, ChannelDataIsPaddedOnTheStream) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t addr_len = sizeof(addr);
  ASSERT_EQ(0,
            bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  ASSERT_EQ(0, listen(listener, 1));
  ASSERT_EQ(
      0, getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &addr_len));
  std::unique_ptr<AsyncStunTCPSocket> client(AsyncStunTCPSocket::Create(
      thread_->socketserver()->CreateEventSocket(AF_INET, SOCK_STREAM),
      rtc::SocketAddress("127.0.0.1", 0),
      rtc::SocketAddress("127.0.0.1", ntohs(addr.sin_port))));
  ASSERT_TRUE(client);
  pollfd p = {listener, POLLIN, 0};
  ASSERT_EQ(1, poll(&p, 1, 5000));
  int accepted = accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  for (int i = 0;
       i < 200 && client->GetState() != rtc::AsyncPacketSocket::STATE_CONNECTED;
       ++i) {
    thread_->socketserver()->Wait(10, true);
    thread_->ProcessMessages(0);
  }
  ASSERT_EQ(rtc::AsyncPacketSocket::STATE_CONNECTED, client->GetState());

  const std::string five = ChannelData(5, 5);
  const std::string eight = ChannelData(8, 8);
  EXPECT_EQ(9, client->Send(five.data(), five.size(), rtc::PacketOptions()));
  EXPECT_EQ(12, client->Send(eight.data(), eight.size(), rtc::PacketOptions()));
  std::string received;
  for (int i = 0; i < 100 && received.size() < 24; ++i) {
    pollfd r = {accepted, POLLIN, 0};
    if (poll(&r, 1, 50) > 0) {
      char buf[64];
      ssize_t n = recv(accepted, buf, sizeof(buf), 0);
      if (n > 0)
        received.append(buf, static_cast<size_t>(n));
    }
  }
  EXPECT_EQ(five + std::string(3, '\0') + eight, received);
  close(accepted);
  close(listener);
}

}  // namespace async_stun_tcp_socket_test
}  // namespace vexo
