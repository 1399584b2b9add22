#include "base/rtc/async_tcp_socket.h"

#include <errno.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/event.h"
#include "base/rtc/location.h"
#include "base/rtc/physical_socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/util_test_fake_socket.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace rtc {
namespace {

std::string Framed(const std::string& payload) {
  std::string out;
  out.push_back(static_cast<char>(payload.size() >> 8));
  out.push_back(static_cast<char>(payload.size() & 0xFF));
  return out + payload;
}

// Records what a packet socket signals.
class PacketRecorder : public SignalReceiver {
 public:
  void Attach(AsyncPacketSocket* socket) {
    socket->SignalReadPacket.Connect(this, &PacketRecorder::OnReadPacket);
    socket->SignalSentPacket.Connect(this, &PacketRecorder::OnSentPacket);
    socket->SignalReadyToSend.Connect(this, &PacketRecorder::OnReadyToSend);
    socket->SignalClose.Connect(this, &PacketRecorder::OnClose);
  }
  void OnReadPacket(AsyncPacketSocket*,
                    const char* data,
                    size_t size,
                    const SocketAddress& remote,
                    int64_t time_us) {
    packets.emplace_back(data, size);
    last_remote = remote;
    last_time_us = time_us;
    if (expected_packets > 0 && packets.size() == expected_packets)
      got_packets.Set();
  }
  void OnSentPacket(AsyncPacketSocket*, const SentPacket& sent) {
    sent_packets.push_back(sent);
  }
  void OnReadyToSend(AsyncPacketSocket*) { ++ready_to_send; }
  void OnClose(AsyncPacketSocket*, int) { closed.Set(); }

  std::vector<std::string> packets;
  std::vector<SentPacket> sent_packets;
  SocketAddress last_remote;
  int64_t last_time_us = 0;
  int ready_to_send = 0;
  size_t expected_packets = 0;
  Event got_packets;
  Event closed;
};

class AsyncTcpSocketFakeTest : public ::testing::Test {
 protected:
  AsyncTcpSocketFakeTest()
      : fake_(new test::FakeStreamSocket()), socket_(fake_, false) {
    fake_->local = SocketAddress("127.0.0.1", 1000);
    fake_->remote = SocketAddress("127.0.0.1", 2000);
    recorder_.Attach(&socket_);
  }
  test::FakeStreamSocket* fake_;  // Owned by socket_.
  AsyncTCPSocket socket_;
  PacketRecorder recorder_;
};

TEST_F(AsyncTcpSocketFakeTest, PacketSplitOverThreeReads) {
  std::string wire = Framed("hello world");
  fake_->DeliverRead(wire.substr(0, 1));
  fake_->DeliverRead(wire.substr(1, 5));
  EXPECT_TRUE(recorder_.packets.empty());
  fake_->DeliverRead(wire.substr(6));
  ASSERT_EQ(1u, recorder_.packets.size());
  EXPECT_EQ("hello world", recorder_.packets[0]);
  EXPECT_EQ(fake_->remote, recorder_.last_remote);
  EXPECT_GT(recorder_.last_time_us, 0);
}

TEST_F(AsyncTcpSocketFakeTest, TwoPacketsInOneReadAndEmptyPacket) {
  fake_->DeliverRead(Framed("ab") + Framed("") + Framed("cde") +
                     std::string(1, '\0'));
  ASSERT_EQ(3u, recorder_.packets.size());
  EXPECT_EQ("ab", recorder_.packets[0]);
  EXPECT_EQ("", recorder_.packets[1]);
  EXPECT_EQ("cde", recorder_.packets[2]);
  // The lone length octet waits for the rest.
  fake_->DeliverRead(std::string("\x01", 1) + "z");
  ASSERT_EQ(4u, recorder_.packets.size());
  EXPECT_EQ("z", recorder_.packets[3]);
}

TEST_F(AsyncTcpSocketFakeTest, LargestPacketArrivesInManyChunks) {
  std::string payload(65535, 'q');
  payload[0] = 'a';
  payload[65534] = 'z';
  std::string wire = Framed(payload);
  EXPECT_EQ('\xff', wire[0]);
  EXPECT_EQ('\xff', wire[1]);
  for (size_t pos = 0; pos < wire.size(); pos += 1000)
    fake_->DeliverRead(wire.substr(pos, 1000));
  ASSERT_EQ(1u, recorder_.packets.size());
  EXPECT_EQ(payload, recorder_.packets[0]);
}

TEST_F(AsyncTcpSocketFakeTest, SendFramesAndReportsPayloadSize) {
  PacketOptions options;
  options.packet_id = 42;
  EXPECT_EQ(3, socket_.Send("abc", 3, options));
  EXPECT_EQ(Framed("abc"), fake_->sent);
  ASSERT_EQ(1u, recorder_.sent_packets.size());
  EXPECT_EQ(42, recorder_.sent_packets[0].packet_id);
  EXPECT_EQ(3, recorder_.sent_packets[0].info.packet_size_octets);
  EXPECT_EQ(20, recorder_.sent_packets[0].info.ip_overhead_octets);

  EXPECT_EQ(0, socket_.Send("", 0, options));
  EXPECT_EQ(Framed("abc") + std::string(2, '\0'), fake_->sent);
}

TEST_F(AsyncTcpSocketFakeTest, OversizedPacketIsRefused) {
  std::string big(65536, 'x');
  EXPECT_EQ(-1, socket_.Send(big.data(), big.size(), PacketOptions()));
  EXPECT_EQ(EMSGSIZE, socket_.GetError());
  EXPECT_TRUE(fake_->sent.empty());

  // The largest payload goes out behind the length ff ff.
  big.pop_back();
  EXPECT_EQ(65535, socket_.Send(big.data(), big.size(), PacketOptions()));
  ASSERT_EQ(65537u, fake_->sent.size());
  EXPECT_EQ("\xff\xff", fake_->sent.substr(0, 2));
  EXPECT_EQ(big, fake_->sent.substr(2));
}

TEST_F(AsyncTcpSocketFakeTest, PartialSendDropsNextPacketUntilFlushed) {
  fake_->send_limit = 3;
  EXPECT_EQ(5, socket_.Send("hello", 5, PacketOptions()));
  EXPECT_EQ(3u, fake_->sent.size());
  // Still partly unsent: the next packet is dropped but reported as taken.
  EXPECT_EQ(3, socket_.Send("xyz", 3, PacketOptions()));
  EXPECT_EQ(3u, fake_->sent.size());
  EXPECT_EQ(1u, recorder_.sent_packets.size());

  fake_->send_limit = 1 << 20;
  fake_->SignalWriteEvent(fake_);
  EXPECT_EQ(Framed("hello"), fake_->sent);
  EXPECT_EQ(1, recorder_.ready_to_send);
}

TEST_F(AsyncTcpSocketFakeTest, BlockedSendIsNotKept) {
  fake_->send_blocked = true;
  EXPECT_EQ(-1, socket_.Send("abc", 3, PacketOptions()));
  EXPECT_EQ(EWOULDBLOCK, socket_.GetError());
  EXPECT_TRUE(recorder_.sent_packets.empty());
  fake_->send_blocked = false;
  EXPECT_EQ(2, socket_.Send("de", 2, PacketOptions()));
  EXPECT_EQ(Framed("de"), fake_->sent);
}

TEST_F(AsyncTcpSocketFakeTest, SendToOnlyTheRemoteAddress) {
  EXPECT_EQ(2, socket_.SendTo("hi", 2, fake_->remote, PacketOptions()));
  EXPECT_EQ(-1, socket_.SendTo("hi", 2, SocketAddress("127.0.0.1", 2001),
                               PacketOptions()));
  EXPECT_EQ(ENOTCONN, socket_.GetError());
  EXPECT_EQ(Framed("hi"), fake_->sent);
}

TEST_F(AsyncTcpSocketFakeTest, StateFollowsTheSocket) {
  EXPECT_EQ(AsyncPacketSocket::STATE_CONNECTED, socket_.GetState());
  fake_->state = Socket::CS_CONNECTING;
  EXPECT_EQ(AsyncPacketSocket::STATE_CONNECTING, socket_.GetState());
  socket_.Close();
  EXPECT_EQ(AsyncPacketSocket::STATE_CLOSED, socket_.GetState());

  test::FakeStreamSocket* listening_fake = new test::FakeStreamSocket();
  listening_fake->state = Socket::CS_CONNECTING;
  AsyncTCPSocket listening(listening_fake, true);
  EXPECT_EQ(AsyncPacketSocket::STATE_BOUND, listening.GetState());
}

// A fake connection that says when it is deleted.
class TrackedFakeSocket : public test::FakeStreamSocket {
 public:
  explicit TrackedFakeSocket(bool* deleted) : deleted_(deleted) {}
  ~TrackedFakeSocket() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

class RecordingAcceptor : public SignalReceiver {
 public:
  void OnNewConnection(AsyncPacketSocket* listener, AsyncPacketSocket* socket) {
    this->listener = listener;
    accepted.reset(socket);
    // Attached inside the signal: data that came with the connection is
    // read right after it.
    recorder.Attach(socket);
  }
  AsyncPacketSocket* listener = nullptr;
  std::unique_ptr<AsyncPacketSocket> accepted;
  PacketRecorder recorder;
};

TEST(AsyncTcpSocketListenTest, AcceptedConnectionIsAnnouncedAndRead) {
  test::FakeStreamSocket* listen_fake = new test::FakeStreamSocket();
  listen_fake->state = Socket::CS_CONNECTING;
  AsyncTCPSocket listening(listen_fake, true);
  RecordingAcceptor acceptor;
  listening.SignalNewConnection.Connect(&acceptor,
                                        &RecordingAcceptor::OnNewConnection);

  bool deleted = false;
  TrackedFakeSocket* incoming = new TrackedFakeSocket(&deleted);
  incoming->remote = SocketAddress("127.0.0.1", 3000);
  incoming->chunks.push_back(Framed("early"));
  listen_fake->accepted = incoming;
  listen_fake->SignalReadEvent(listen_fake);

  EXPECT_EQ(&listening, acceptor.listener);
  ASSERT_TRUE(acceptor.accepted);
  EXPECT_EQ(AsyncPacketSocket::STATE_CONNECTED, acceptor.accepted->GetState());
  ASSERT_EQ(1u, acceptor.recorder.packets.size());
  EXPECT_EQ("early", acceptor.recorder.packets[0]);
  EXPECT_EQ(incoming->remote, acceptor.recorder.last_remote);
  acceptor.accepted.reset();
  EXPECT_TRUE(deleted);
}

TEST(AsyncTcpSocketListenTest, UnwantedOrFailedAcceptsLeaveNothingBehind) {
  test::CapturingLogSink log;
  test::FakeStreamSocket* listen_fake = new test::FakeStreamSocket();
  AsyncTCPSocket listening(listen_fake, true);

  // Nobody would own the connection: it is closed at once.
  bool deleted = false;
  listen_fake->accepted = new TrackedFakeSocket(&deleted);
  listen_fake->SignalReadEvent(listen_fake);
  EXPECT_TRUE(deleted);

  // Accept fails.
  listen_fake->SignalReadEvent(listen_fake);
  EXPECT_TRUE(log.Contains("TCP accept failed with error: " +
                           std::to_string(EWOULDBLOCK)));
}

TEST(AsyncTcpSocketCreateTest, FailedBindOrConnectDeletesTheSocket) {
  struct Case {
    int bind_error;
    int connect_error;
    const char* log_line;
  } cases[] = {
      {EADDRINUSE, 0, "Bind() failed with error: "},
      {0, ECONNREFUSED, "Connect() failed with error: "},
  };
  for (const Case& c : cases) {
    test::CapturingLogSink log;
    bool deleted = false;
    TrackedFakeSocket* fake = new TrackedFakeSocket(&deleted);
    fake->bind_error = c.bind_error;
    fake->connect_error = c.connect_error;
    EXPECT_EQ(nullptr,
              AsyncTCPSocket::Create(fake, SocketAddress("127.0.0.1", 0),
                                     SocketAddress("127.0.0.1", 9)));
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(log.Contains(c.log_line +
                             std::to_string(c.bind_error + c.connect_error)));
  }
  EXPECT_EQ(nullptr,
            AsyncTCPSocket::Create(nullptr, SocketAddress(), SocketAddress()));

  test::FakeStreamSocket* fake = new test::FakeStreamSocket();
  std::unique_ptr<AsyncTCPSocket> socket(AsyncTCPSocket::Create(
      fake, SocketAddress("127.0.0.1", 4000), SocketAddress("127.0.0.1", 9)));
  ASSERT_TRUE(socket);
  EXPECT_EQ(SocketAddress("127.0.0.1", 4000), socket->GetLocalAddress());
  EXPECT_EQ(SocketAddress("127.0.0.1", 9), socket->GetRemoteAddress());
  EXPECT_EQ(AsyncPacketSocket::STATE_CONNECTING, socket->GetState());
}

// The base with a framing of the test: ProcessInput records what it is
// given and leaves `leave` octets (more than it got, to test the guard).
class RawTcpSocket : public AsyncTCPSocketBase {
 public:
  RawTcpSocket(Socket* socket, size_t max_packet_size)
      : AsyncTCPSocketBase(socket, false, max_packet_size) {}
  int Send(const void* pv, size_t cb, const PacketOptions&) override {
    return SendRaw(pv, cb);
  }
  void ProcessInput(char* data, size_t* len) override {
    inputs.emplace_back(data, *len);
    *len = leave;
  }
  void HandleIncomingConnection(Socket* socket) override { delete socket; }

  std::vector<std::string> inputs;
  size_t leave = 0;
};

TEST(AsyncTcpSocketBaseTest, SendRawKeepsUnsentOctetsWithinTheLimit) {
  test::FakeStreamSocket* fake = new test::FakeStreamSocket();
  RawTcpSocket socket(fake, 10);
  PacketRecorder recorder;
  recorder.Attach(&socket);

  fake->send_blocked = true;
  EXPECT_EQ(-1, socket.Send("abcdefgh", 8, PacketOptions()));
  EXPECT_EQ(EWOULDBLOCK, socket.GetError());
  // 8 octets wait; 3 more would pass the limit of 10.
  EXPECT_EQ(-1, socket.Send("xyz", 3, PacketOptions()));
  EXPECT_EQ(EMSGSIZE, socket.GetError());
  EXPECT_EQ(0, recorder.ready_to_send);

  // The write event sends what waited, then reports room again.
  fake->send_blocked = false;
  fake->SignalWriteEvent(fake);
  EXPECT_EQ("abcdefgh", fake->sent);
  EXPECT_EQ(1, recorder.ready_to_send);
  EXPECT_EQ(2, socket.Send("xy", 2, PacketOptions()));
  EXPECT_EQ("abcdefghxy", fake->sent);
}

TEST(AsyncTcpSocketBaseTest, InputOverflowEmptiesTheBuffer) {
  test::CapturingLogSink log;
  test::FakeStreamSocket* fake = new test::FakeStreamSocket();
  RawTcpSocket socket(fake, 1000);
  socket.leave = 100;  // More than the 3 octets it is given.
  fake->DeliverRead("abc");
  EXPECT_TRUE(log.Contains(
      "input buffer overflow, buffer size: 3, but data size: 100"));
  socket.leave = 0;
  fake->DeliverRead("de");
  ASSERT_EQ(2u, socket.inputs.size());
  EXPECT_EQ("de", socket.inputs[1]);

  // A receive error other than would-block is logged; nothing is processed.
  fake->recv_error = ECONNRESET;
  fake->SignalReadEvent(fake);
  EXPECT_TRUE(
      log.Contains("Recv() returned error: " + std::to_string(ECONNRESET)));
  EXPECT_EQ(2u, socket.inputs.size());
}

// A listening and a connecting packet socket on a real network thread,
// talking over the loopback interface.
class AsyncTcpSocketLoopbackTest
    : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    thread_ = Thread::CreateWithSocketServer();
    ASSERT_TRUE(thread_->Start());
  }
  void TearDown() override {
    thread_->Invoke(RTC_FROM_HERE, [this] {
      client_.reset();
      accepted_.reset();
      server_.reset();
    });
    thread_->Stop();
  }

  class Acceptor : public SignalReceiver {
   public:
    void OnNewConnection(AsyncPacketSocket*, AsyncPacketSocket* socket) {
      fixture->accepted_.reset(socket);
      fixture->server_recorder_.Attach(socket);
      fixture->accepted_event_.Set();
    }
    AsyncTcpSocketLoopbackTest* fixture = nullptr;
  };

  void Connect() {
    acceptor_.fixture = this;
    bool ok = thread_->Invoke<bool>(RTC_FROM_HERE, [this] {
      SocketAddress any(GetParam(), 0);
      SocketServer* ss = thread_->socketserver();
      Socket* listen_socket = ss->CreateEventSocket(any.family(), SOCK_STREAM);
      if (!listen_socket || listen_socket->Bind(any) != 0)
        return false;
      server_.reset(new AsyncTCPSocket(listen_socket, true));
      server_->SignalNewConnection.Connect(&acceptor_,
                                           &Acceptor::OnNewConnection);
      client_.reset(AsyncTCPSocket::Create(
          ss->CreateEventSocket(any.family(), SOCK_STREAM), any,
          server_->GetLocalAddress()));
      if (!client_)
        return false;
      client_recorder_.Attach(client_.get());
      return true;
    });
    ASSERT_TRUE(ok) << "cannot use " << GetParam();
    ASSERT_TRUE(accepted_event_.Wait(10000));
  }

  std::unique_ptr<Thread> thread_;
  std::unique_ptr<AsyncTCPSocket> server_;
  std::unique_ptr<AsyncTCPSocket> client_;
  std::unique_ptr<AsyncPacketSocket> accepted_;
  Acceptor acceptor_;
  PacketRecorder client_recorder_;
  PacketRecorder server_recorder_;
  Event accepted_event_;
};

TEST_P(AsyncTcpSocketLoopbackTest, PacketsKeepTheirBoundaries) {
  Connect();
  const std::vector<std::string> payloads = {"first", "",
                                             std::string(3000, 'x'), "last"};
  server_recorder_.expected_packets = payloads.size();
  thread_->Invoke(RTC_FROM_HERE, [&] {
    for (const std::string& p : payloads) {
      // Each send either goes out whole or is taken in part and flushed
      // before the next one (the kernel buffer is far larger).
      EXPECT_EQ(static_cast<int>(p.size()),
                client_->Send(p.data(), p.size(), PacketOptions()));
    }
  });
  ASSERT_TRUE(server_recorder_.got_packets.Wait(10000));
  thread_->Invoke(RTC_FROM_HERE, [&] {
    EXPECT_EQ(payloads, server_recorder_.packets);
    EXPECT_EQ(client_->GetLocalAddress(), server_recorder_.last_remote);
  });

  // And back.
  client_recorder_.expected_packets = 1;
  thread_->Invoke(RTC_FROM_HERE,
                  [&] { accepted_->Send("pong", 4, PacketOptions()); });
  ASSERT_TRUE(client_recorder_.got_packets.Wait(10000));
  thread_->Invoke(RTC_FROM_HERE,
                  [&] { EXPECT_EQ("pong", client_recorder_.packets[0]); });

  // Closing one side is signalled on the other.
  thread_->Invoke(RTC_FROM_HERE, [&] { accepted_->Close(); });
  EXPECT_TRUE(client_recorder_.closed.Wait(10000));
}

INSTANTIATE_TEST_SUITE_P(Loopback,
                         AsyncTcpSocketLoopbackTest,
                         ::testing::Values("127.0.0.1", "::1"));

}  // namespace
}  // namespace rtc
