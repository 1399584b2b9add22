#include "base/rtc/async_udp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/event.h"
#include "base/rtc/location.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/physical_socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/util_test_fake_socket.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/support/temp_dir.h"

namespace rtc {
namespace {

// A plain blocking UDP socket of the test, playing the peer or the relay.
class RawUdpPeer {
 public:
  explicit RawUdpPeer(const char* ip) {
    SocketAddress bind_addr(ip, 0);
    fd_ = socket(bind_addr.family(), SOCK_DGRAM, 0);
    EXPECT_GE(fd_, 0);
    timeval tv = {10, 0};  // Generous: only a failure waits this long.
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    sockaddr_storage ss;
    socklen_t len = static_cast<socklen_t>(bind_addr.ToSockAddrStorage(&ss));
    EXPECT_EQ(0, bind(fd_, reinterpret_cast<sockaddr*>(&ss), len));
    socklen_t got = sizeof(ss);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &got);
    SocketAddressFromSockAddrStorage(ss, &address_);
  }
  ~RawUdpPeer() { close(fd_); }

  const SocketAddress& address() const { return address_; }

  void SendTo(const std::string& data, const SocketAddress& to) {
    sockaddr_storage ss;
    socklen_t len = static_cast<socklen_t>(to.ToSockAddrStorage(&ss));
    EXPECT_EQ(static_cast<ssize_t>(data.size()),
              sendto(fd_, data.data(), data.size(), 0,
                     reinterpret_cast<sockaddr*>(&ss), len));
  }
  // Empty on timeout.
  std::string Receive(SocketAddress* from = nullptr) {
    char buf[70000];
    sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0,
                         reinterpret_cast<sockaddr*>(&ss), &len);
    if (n < 0)
      return std::string();
    if (from)
      SocketAddressFromSockAddrStorage(ss, from);
    return std::string(buf, static_cast<size_t>(n));
  }

 private:
  int fd_ = -1;
  SocketAddress address_;
};

class Receiver : public SignalReceiver {
 public:
  void OnReadPacket(AsyncPacketSocket*,
                    const char* data,
                    size_t size,
                    const SocketAddress& remote,
                    int64_t time_us) {
    std::lock_guard<std::mutex> lock(mutex);
    packets.emplace_back(data, size);
    remotes.push_back(remote);
    times.push_back(time_us);
    EXPECT_GT(time_us, 0);
    got_packet.Set();
  }
  void OnSentPacket(AsyncPacketSocket*, const SentPacket& sent) {
    std::lock_guard<std::mutex> lock(mutex);
    sent_packets.push_back(sent);
  }
  std::mutex mutex;
  std::vector<std::string> packets;
  std::vector<SocketAddress> remotes;
  std::vector<int64_t> times;
  std::vector<SentPacket> sent_packets;
  Event got_packet;
};

class UdpRecordingSink : public NetEventSink {
 public:
  void OnEngineEvent(const std::string&, const std::string&) override {}
  void OnNetEvent(const std::string& name, const std::string& body) override {
    std::lock_guard<std::mutex> lock(mutex);
    net_events.push_back(name + " " + body);
  }
  void OnBandwidthStateChangeEvent(int) override {}
  void OnProxyEvent(const std::string& proxy,
                    const std::string&,
                    const std::string&,
                    const std::string& command,
                    int state,
                    int64_t elapsed_ms) override {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_GE(elapsed_ms, 0);
    proxy_events.push_back(proxy + " " + command + " " + std::to_string(state));
  }
  std::mutex mutex;
  std::vector<std::string> net_events;
  std::vector<std::string> proxy_events;
};

class AsyncUdpSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetEventSink::SetSink(&sink_);
    thread_ = Thread::CreateWithSocketServer();
    ASSERT_TRUE(thread_->Start());
  }
  void TearDown() override {
    thread_->Invoke(RTC_FROM_HERE, [this] { socket_.reset(); });
    thread_->Stop();
    NetEventSink::SetSink(nullptr);
  }

  void CreateSocket(const char* ip) {
    thread_->Invoke(RTC_FROM_HERE, [this, ip] {
      socket_.reset(AsyncUDPSocket::Create(thread_->socketserver(),
                                           SocketAddress(ip, 0)));
      ASSERT_TRUE(socket_);
      socket_->SignalReadPacket.Connect(&receiver_, &Receiver::OnReadPacket);
      socket_->SignalSentPacket.Connect(&receiver_, &Receiver::OnSentPacket);
    });
  }
  int SendTo(const std::string& data, const SocketAddress& to) {
    return thread_->Invoke<int>(RTC_FROM_HERE, [&] {
      return socket_->SendTo(data.data(), data.size(), to, PacketOptions());
    });
  }
  void SetRelay(const SocketAddress& relay) {
    thread_->Invoke(RTC_FROM_HERE,
                    [&] { socket_->SetSocks5UdpRelayAddress(relay); });
  }
  SocketAddress LocalAddress() {
    return thread_->Invoke<SocketAddress>(
        RTC_FROM_HERE, [&] { return socket_->GetLocalAddress(); });
  }
  // Waits for one more received packet.
  bool WaitForPacket() { return receiver_.got_packet.Wait(10000); }

  UdpRecordingSink sink_;
  std::unique_ptr<Thread> thread_;
  std::unique_ptr<AsyncUDPSocket> socket_;
  Receiver receiver_;
};

TEST_F(AsyncUdpSocketTest, PlainDatagramsBothWays) {
  for (const char* ip : {"127.0.0.1", "::1"}) {
    CreateSocket(ip);
    RawUdpPeer peer(ip);
    EXPECT_EQ(5, SendTo("hello", peer.address()));
    SocketAddress from;
    EXPECT_EQ("hello", peer.Receive(&from));
    EXPECT_EQ(LocalAddress(), from);

    peer.SendTo("world", LocalAddress());
    ASSERT_TRUE(WaitForPacket());
    std::lock_guard<std::mutex> lock(receiver_.mutex);
    EXPECT_EQ("world", receiver_.packets.back());
    EXPECT_EQ(peer.address(), receiver_.remotes.back());
    EXPECT_EQ(5, receiver_.sent_packets.back().info.packet_size_octets);
    EXPECT_EQ(ip[0] == ':' ? 40 : 20,
              receiver_.sent_packets.back().info.ip_overhead_octets);
    EXPECT_EQ(AsyncPacketSocket::STATE_BOUND, socket_->GetState());
  }
}

TEST_F(AsyncUdpSocketTest, RelayHeaderOnTheWire) {
  CreateSocket("127.0.0.1");
  RawUdpPeer relay("127.0.0.1");
  SetRelay(relay.address());

  EXPECT_EQ(13, SendTo("xyz", SocketAddress("198.51.100.7", 5000)));
  EXPECT_EQ(std::string("\x00\x00\x00\x01\xc6\x33\x64\x07\x13\x88xyz", 13),
            relay.Receive());

  IPAddress ip6;
  ASSERT_TRUE(IPFromString("2001:db8::1", &ip6));
  EXPECT_EQ(25, SendTo("xyz", SocketAddress(ip6, 5000)));
  EXPECT_EQ(std::string("\x00\x00\x00\x04"
                        "\x20\x01\x0d\xb8\x00\x00\x00\x00"
                        "\x00\x00\x00\x00\x00\x00\x00\x01"
                        "\x13\x88xyz",
                        25),
            relay.Receive());
  std::lock_guard<std::mutex> lock(receiver_.mutex);
  ASSERT_EQ(2u, receiver_.sent_packets.size());
  EXPECT_EQ(13, receiver_.sent_packets[0].info.packet_size_octets);
  EXPECT_EQ(25, receiver_.sent_packets[1].info.packet_size_octets);
}

TEST_F(AsyncUdpSocketTest, RelayDatagramsAreUnwrapped) {
  CreateSocket("127.0.0.1");
  RawUdpPeer relay("127.0.0.1");
  SetRelay(relay.address());

  relay.SendTo(std::string("\x00\x00\x00\x01\xc6\x33\x64\x07\x13\x88"
                           "abc",
                           13),
               LocalAddress());
  ASSERT_TRUE(WaitForPacket());
  {
    std::lock_guard<std::mutex> lock(receiver_.mutex);
    EXPECT_EQ("abc", receiver_.packets.back());
    EXPECT_EQ(SocketAddress("198.51.100.7", 5000), receiver_.remotes.back());
  }
  relay.SendTo(std::string("\x00\x00\x00\x04"
                           "\x20\x01\x0d\xb8\x00\x00\x00\x00"
                           "\x00\x00\x00\x00\x00\x00\x00\x02"
                           "\x00\x50"
                           "v6",
                           24),
               LocalAddress());
  ASSERT_TRUE(WaitForPacket());
  IPAddress ip6;
  ASSERT_TRUE(IPFromString("2001:db8::2", &ip6));
  std::lock_guard<std::mutex> lock(receiver_.mutex);
  EXPECT_EQ("v6", receiver_.packets.back());
  EXPECT_EQ(SocketAddress(ip6, 80), receiver_.remotes.back());
}

TEST_F(AsyncUdpSocketTest, MalformedRelayDatagramsAreDropped) {
  test::CapturingLogSink log;
  CreateSocket("127.0.0.1");
  RawUdpPeer relay("127.0.0.1");
  RawUdpPeer other("127.0.0.1");
  SetRelay(relay.address());

  const std::string bad[] = {
      std::string("\x00\x00\x00\x01\xc6\x33\x64\x07\x13", 9),
      std::string("\x00\x01\x00\x01\xc6\x33\x64\x07\x13\x88"
                  "abc",
                  13),
      std::string("\x00\x00\x00\x03\x04host\x13\x88"
                  "abc",
                  13),
      std::string("\x00\x00\x00\x04\x20\x01\x0d\xb8\x00\x00\x00\x00\x00\x00"
                  "\x00\x00\x00\x00\x00\x01\x13",
                  21),
      // A fragment (FRAG 5) is never handed on as a whole datagram.
      std::string("\x00\x00\x05\x01\xc6\x33\x64\x07\x13\x88"
                  "abc",
                  13),
  };
  for (const std::string& datagram : bad)
    relay.SendTo(datagram, LocalAddress());
  // A datagram from any other address is delivered unchanged; it arrives
  // after the bad ones were handled.
  other.SendTo("direct", LocalAddress());
  ASSERT_TRUE(WaitForPacket());
  // The bad datagrams were read before or with the direct one; make sure the
  // network thread is done with all of them.
  thread_->Invoke(RTC_FROM_HERE, [] {});
  {
    std::lock_guard<std::mutex> lock(receiver_.mutex);
    ASSERT_EQ(1u, receiver_.packets.size());
    EXPECT_EQ("direct", receiver_.packets[0]);
    EXPECT_EQ(other.address(), receiver_.remotes[0]);
  }
  {
    std::lock_guard<std::mutex> lock(sink_.mutex);
    EXPECT_EQ(5u, sink_.proxy_events.size());
    for (const std::string& e : sink_.proxy_events)
      EXPECT_EQ(relay.address().ToString() + " UDP_PACKET 135", e);
  }
  // One error line per dropped datagram, saying why.
  for (const char* reason :
       {"too short udp packet for socks5 protocol, len: 9",
        "socks5 received udp packet with invalid rsv: 1",
        "Socks5 invalid udp atyp: 3",
        "too short udp packet for socks5 protocol ipv6, len: 21",
        "socks5 received fragmented udp packet, frag: 5"}) {
    EXPECT_EQ(1, log.Count(reason)) << reason;
  }
  EXPECT_EQ(5, log.Count("Socks5 proxy state: 135"));
  EXPECT_EQ(1, log.Count("Received data not originating from udp bind addr! "
                         "remote addr: " +
                         other.address().ToString() +
                         ", udp bind addr: " + relay.address().ToString()));
}

TEST_F(AsyncUdpSocketTest, SendErrorsAreReportedThinnedOut) {
  CreateSocket("127.0.0.1");
  RawUdpPeer peer("127.0.0.1");
  std::string too_big(70000, 'x');  // Larger than any UDP datagram.
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(SendTo(too_big, peer.address()), 0);
  std::lock_guard<std::mutex> lock(sink_.mutex);
  ASSERT_EQ(1u, sink_.net_events.size());
  const std::string& e = sink_.net_events[0];
  EXPECT_EQ(0u, e.find("socket_send_error "));
  EXPECT_NE(std::string::npos, e.find("\"error_cnt\" : 1"));
  EXPECT_NE(std::string::npos,
            e.find("\"error_code\" : " + std::to_string(EMSGSIZE)));
  EXPECT_NE(std::string::npos,
            e.find("\"remote_addr\" : \"" + peer.address().ToString() + "\""));
}

// The datagram socket over a scripted Socket, for the receive paths that a
// real socket cannot be made to take on demand.
class AsyncUdpSocketFakeTest : public ::testing::Test {
 protected:
  AsyncUdpSocketFakeTest()
      : fake_(new test::FakeStreamSocket()), socket_(fake_) {
    fake_->local = SocketAddress("127.0.0.1", 1000);
    fake_->remote = SocketAddress("127.0.0.1", 2000);
    NetEventSink::SetSink(&sink_);
    socket_.SignalReadPacket.Connect(&receiver_, &Receiver::OnReadPacket);
  }
  ~AsyncUdpSocketFakeTest() override { NetEventSink::SetSink(nullptr); }

  UdpRecordingSink sink_;
  test::FakeStreamSocket* fake_;  // Owned by socket_.
  AsyncUDPSocket socket_;
  Receiver receiver_;
};

TEST_F(AsyncUdpSocketFakeTest, ReceiveErrorsAreReportedThinnedOut) {
  fake_->recv_error = ECONNREFUSED;
  // Failures 2 and 11 of one error code are reported, with the count of the
  // failures before them.
  for (int i = 0; i < 12; ++i)
    fake_->SignalReadEvent(fake_);
  fake_->recv_error = ENOBUFS;
  fake_->SignalReadEvent(fake_);
  EXPECT_TRUE(receiver_.packets.empty());
  ASSERT_EQ(2u, sink_.net_events.size());
  for (size_t i = 0; i < 2; ++i) {
    const std::string& e = sink_.net_events[i];
    EXPECT_EQ(0u, e.find("socket_recv_error ")) << e;
    EXPECT_NE(std::string::npos,
              e.find("\"error_cnt\" : " + std::string(i == 0 ? "1" : "10")))
        << e;
    EXPECT_NE(std::string::npos,
              e.find("\"error_code\" : " + std::to_string(ECONNREFUSED)));
    EXPECT_NE(std::string::npos,
              e.find("\"reason\" : \"" + std::string(strerror(ECONNREFUSED))));
    // No datagram, so no source.
    EXPECT_NE(std::string::npos, e.find("\"remote_addr\" : \"" +
                                        SocketAddress().ToString() + "\""));
    EXPECT_NE(std::string::npos,
              e.find("\"local_addr\" : \"" + fake_->local.ToSensitiveString() +
                     "\""));
  }
}

TEST(AsyncUdpSocketCreateTest, FailedBindDeletesTheSocket) {
  test::CapturingLogSink log;
  // Deleting a socket that is still referenced would show under ASan.
  test::FakeStreamSocket* fake = new test::FakeStreamSocket();
  fake->bind_error = EADDRINUSE;
  EXPECT_EQ(nullptr, AsyncUDPSocket::Create(fake, SocketAddress("::1", 0)));
  EXPECT_TRUE(
      log.Contains("Bind() failed with error: " + std::to_string(EADDRINUSE)));
  EXPECT_EQ(nullptr, AsyncUDPSocket::Create(static_cast<Socket*>(nullptr),
                                            SocketAddress("::1", 0)));
  EXPECT_EQ(nullptr, AsyncUDPSocket::Create(static_cast<SocketServer*>(nullptr),
                                            SocketAddress("::1", 0)));
}

TEST_F(AsyncUdpSocketFakeTest, ReceiveTimeOfTheSocketIsKept) {
  fake_->receive_time_us = 123456789;
  fake_->DeliverRead("a");
  ASSERT_EQ(1u, receiver_.packets.size());
  EXPECT_EQ(123456789, receiver_.times.back());
  // Without one the current time is taken.
  fake_->receive_time_us = -1;
  fake_->DeliverRead("b");
  ASSERT_EQ(2u, receiver_.packets.size());
  EXPECT_GT(receiver_.times.back(), 123456789);
  EXPECT_EQ(fake_->remote, receiver_.remotes.back());
}

TEST_F(AsyncUdpSocketFakeTest, WaitingDatagramsGoOutInOrderInOneReadEvent) {
  test::CapturingLogSink log;
  const int max = AsyncUDPSocket::kMaxDatagramsPerReadEvent;
  struct Case {
    int waiting;
    std::vector<size_t> per_event;
  };
  const Case cases[] = {{1, {1}},
                        {7, {7}},
                        {max, {static_cast<size_t>(max)}},
                        {max + 5, {static_cast<size_t>(max), 5}}};
  size_t total = 0;
  int next = 0;
  for (const Case& c : cases) {
    const int first = next;
    for (int i = 0; i < c.waiting; ++i)
      fake_->chunks.push_back("d" + std::to_string(next++));
    for (size_t count : c.per_event) {
      fake_->SignalReadEvent(fake_);
      total += count;
      ASSERT_EQ(total, receiver_.packets.size()) << c.waiting;
    }
    for (int i = first; i < next; ++i)
      EXPECT_EQ("d" + std::to_string(i), receiver_.packets[i]);
  }
  // The read that finds the queue empty is the normal end of each event.
  EXPECT_FALSE(log.Contains("receive failed"));
  EXPECT_TRUE(sink_.net_events.empty());
  // A read event with nothing waiting is still a failure, as before.
  fake_->SignalReadEvent(fake_);
  EXPECT_TRUE(log.Contains("receive failed with error: " +
                           std::to_string(EWOULDBLOCK)));
}

TEST(AsyncUdpSocketReceiverTest, ReceiverMayCloseTheSocketMidBurst) {
  test::CapturingLogSink log;
  test::FakeStreamSocket* fake = new test::FakeStreamSocket();
  fake->remote = SocketAddress("127.0.0.1", 2000);
  std::unique_ptr<AsyncUDPSocket> socket(new AsyncUDPSocket(fake));
  for (int i = 0; i < 5; ++i)
    fake->chunks.push_back("p" + std::to_string(i));
  struct Stopper : public SignalReceiver {
    void OnReadPacket(AsyncPacketSocket* s,
                      const char* data,
                      size_t size,
                      const SocketAddress&,
                      int64_t) {
      got.emplace_back(data, size);
      if (got.size() == 2)
        s->Close();
    }
    std::vector<std::string> got;
  } stopper;
  socket->SignalReadPacket.Connect(&stopper, &Stopper::OnReadPacket);
  // Closed, the socket is not read again in this event.
  fake->SignalReadEvent(fake);
  EXPECT_EQ((std::vector<std::string>{"p0", "p1"}), stopper.got);
  EXPECT_FALSE(log.Contains("receive failed"));
  EXPECT_EQ(3u, fake->chunks.size());
}

// A burst that is already waiting on a real socket costs one wait of the
// socket server.
TEST(AsyncUdpSocketBurstTest, RealBurstIsDeliveredInOneWait) {
  PhysicalSocketServer server;
  std::unique_ptr<AsyncUDPSocket> socket(
      AsyncUDPSocket::Create(&server, SocketAddress("127.0.0.1", 0)));
  ASSERT_TRUE(socket);
  Receiver receiver;
  socket->SignalReadPacket.Connect(&receiver, &Receiver::OnReadPacket);
  RawUdpPeer peer("127.0.0.1");
  constexpr int kBurst = 20;
  for (int i = 0; i < kBurst; ++i)
    peer.SendTo("burst " + std::to_string(i) + std::string(i * 50, 'x'),
                socket->GetLocalAddress());
  // Loopback datagrams are queued by the time sendto returns; one wait
  // that does not block delivers all of them.
  ASSERT_TRUE(server.Wait(0, true));
  ASSERT_EQ(static_cast<size_t>(kBurst), receiver.packets.size());
  for (int i = 0; i < kBurst; ++i) {
    EXPECT_EQ("burst " + std::to_string(i) + std::string(i * 50, 'x'),
              receiver.packets[i]);
    EXPECT_EQ(peer.address(), receiver.remotes[i]);
  }
  // Nothing left: the next wait delivers nothing.
  ASSERT_TRUE(server.Wait(0, true));
  EXPECT_EQ(static_cast<size_t>(kBurst), receiver.packets.size());
}

// A SOCKS5 server (Debian package dante-server) on 127.0.0.1, started and
// stopped by the test.
class DanteServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/danted";

  ~DanteServer() { Stop(); }

  // False (with `error` set) when the server cannot be started.
  bool Start(std::string* error) {
    if (access(kBinary, X_OK) != 0) {
      *error = std::string(kBinary) +
               " is missing: install the Debian package dante-server";
      return false;
    }
    port_ = FreeTcpPort();
    std::string dir_buffer = vexo_test::TempRoot() + "/danted_testXXXXXX";
    char* dir = dir_buffer.data();
    if (!mkdtemp(dir)) {
      *error = "mkdtemp failed";
      return false;
    }
    dir_ = dir;
    config_ = dir_ + "/danted.conf";
    std::ofstream conf(config_);
    conf << "logoutput: " << dir_ << "/danted.log\n"
         << "internal: 127.0.0.1 port = " << port_ << "\n"
         << "external: 127.0.0.1\n"
         << "socksmethod: none\n"
         << "clientmethod: none\n"
         << (geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: "
                              "nobody\n"
                            : "")
         << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
         << "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: "
            "udpassociate udpreply }\n";
    conf.close();
    const std::string pid_file = dir_ + "/danted.pid";
    const char* argv[] = {kBinary, "-f", config_.c_str(),  "-N",
                          "1",     "-p", pid_file.c_str(), nullptr};
    // What the watchdog removes once the server is gone; files first.
    const std::vector<std::string> leftovers = {config_, dir_ + "/danted.log",
                                                pid_file, dir_};
    pid_ = SpawnWatched(argv, leftovers, &watchdog_fd_);
    if (pid_ < 0) {
      *error = "cannot run danted";
      pid_ = -1;
      return false;
    }
    // Ready once it accepts connections (generous deadline).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      int fd = Connect();
      if (fd >= 0) {
        close(fd);
        return true;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        std::ifstream log(dir_ + "/danted.log");
        std::string text((std::istreambuf_iterator<char>(log)),
                         std::istreambuf_iterator<char>());
        *error = "danted exited at start; its log:\n" + text.substr(0, 4000);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *error = "danted did not start listening";
    return false;
  }

  void Stop() {
    if (watchdog_fd_ >= 0) {
      close(watchdog_fd_);  // The watchdog now ends the server and exits.
      watchdog_fd_ = -1;
    }
    if (pid_ > 0) {
      // A watchdog that does not finish is killed after a generous wait.
      auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          kill(pid_, SIGKILL);
          waitpid(pid_, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::string cmd = "rm -rf '" + dir_ + "'";
      (void)system(cmd.c_str());
      dir_.clear();
    }
  }

  // A TCP connection to the server, or -1.
  int Connect() const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      close(fd);
      return -1;
    }
    timeval tv = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    return fd;
  }

 private:
  static uint16_t FreeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
  }

  // Runs `argv` (the server) under a watchdog process and returns the
  // watchdog's id, or -1. The watchdog ends the server's process group when
  // the pipe from this process closes: at Stop, and also when the test
  // process dies without cleaning up (a crash or a kill); then it removes
  // `leftovers` (files, then their folder). A parent-death
  // signal alone would not do: the server changes its user, which clears
  // it. Only async-signal-safe calls after fork.
  static pid_t SpawnWatched(const char* const argv[],
                            const std::vector<std::string>& leftovers,
                            int* control_fd) {
    std::vector<const char*> paths;
    for (const std::string& path : leftovers)
      paths.push_back(path.c_str());
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
      return -1;
    const pid_t watchdog = fork();
    if (watchdog < 0) {
      close(fds[0]);
      close(fds[1]);
      return -1;
    }
    if (watchdog == 0) {
      close(fds[1]);
      const pid_t server = fork();
      if (server == 0) {
        setpgid(0, 0);
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
      }
      if (server < 0)
        _exit(127);
      setpgid(server, server);  // From both sides, whichever runs first.
      for (;;) {
        pollfd pfd = {fds[0], POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0) {
          char c;
          if (read(fds[0], &c, 1) <= 0)
            break;  // The test stopped the server, or it is gone.
        }
        if (waitpid(server, nullptr, WNOHANG) == server)
          _exit(1);  // The server ended by itself.
      }
      kill(-server, SIGTERM);
      bool ended = false;
      for (int i = 0; i < 100 && !ended; ++i) {
        ended = waitpid(server, nullptr, WNOHANG) == server;
        const timespec pause = {0, 100 * 1000 * 1000};
        if (!ended)
          nanosleep(&pause, nullptr);
      }
      if (!ended) {
        kill(-server, SIGKILL);
        waitpid(server, nullptr, 0);
      }
      for (const char* path : paths) {
        if (unlink(path) != 0)
          rmdir(path);
      }
      _exit(0);
    }
    close(fds[0]);
    *control_fd = fds[1];
    return watchdog;
  }

  pid_t pid_ = -1;  // The watchdog.
  int watchdog_fd_ = -1;
  uint16_t port_ = 0;
  std::string dir_;
  std::string config_;
};

bool ReadExactly(int fd, char* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = recv(fd, buf + got, len - got, 0);
    if (n <= 0)
      return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// UDP ASSOCIATE on a control connection (RFC 1928); the relay endpoint.
bool Socks5UdpAssociate(int fd,
                        const SocketAddress& client,
                        SocketAddress* relay) {
  const char greeting[] = {5, 1, 0};
  if (send(fd, greeting, 3, 0) != 3)
    return false;
  char reply[2];
  if (!ReadExactly(fd, reply, 2) || reply[0] != 5 || reply[1] != 0)
    return false;
  uint32_t ip = htonl(client.ipaddr().v4AddressAsHostOrderInteger());
  uint16_t port = htons(client.port());
  char request[10] = {5, 3, 0, 1};
  memcpy(request + 4, &ip, 4);
  memcpy(request + 8, &port, 2);
  if (send(fd, request, sizeof(request), 0) != sizeof(request))
    return false;
  char answer[10];
  if (!ReadExactly(fd, answer, 10) || answer[0] != 5 || answer[1] != 0 ||
      answer[3] != 1) {
    return false;
  }
  memcpy(&ip, answer + 4, 4);
  memcpy(&port, answer + 8, 2);
  *relay = SocketAddress(IPAddress(ntohl(ip)), ntohs(port));
  if (relay->ipaddr().v4AddressAsHostOrderInteger() == 0)
    relay->SetIP(IPAddress(INADDR_LOOPBACK));
  return true;
}

// Closes a descriptor however the test ends.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0)
      close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

TEST_F(AsyncUdpSocketTest, ThroughRealSocks5Relay) {
  DanteServer dante;
  std::string error;
  ASSERT_TRUE(dante.Start(&error)) << error;
  ScopedFd control(dante.Connect());
  ASSERT_GE(control.get(), 0);

  CreateSocket("127.0.0.1");
  SocketAddress relay;
  ASSERT_TRUE(Socks5UdpAssociate(control.get(), LocalAddress(), &relay));
  SetRelay(relay);

  RawUdpPeer peer("127.0.0.1");
  EXPECT_EQ(15, SendTo("hello", peer.address()));
  SocketAddress relayed_from;
  EXPECT_EQ("hello", peer.Receive(&relayed_from));
  EXPECT_NE(LocalAddress(), relayed_from);  // It came through the relay.

  peer.SendTo("reply", relayed_from);
  ASSERT_TRUE(WaitForPacket());
  {
    std::lock_guard<std::mutex> lock(receiver_.mutex);
    EXPECT_EQ("reply", receiver_.packets.back());
    EXPECT_EQ(peer.address(), receiver_.remotes.back());
  }
}

}  // namespace
}  // namespace rtc
