#include "pc/ports/stun_port.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtc/async_udp_socket.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ice/connection.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace stun_port_test {

using port_test_util::ParseIce;
using port_test_util::ScopedManualClock;
using port_test_util::WriteMessage;

// A STUN server on loopback that answers binding requests as told.
class FakeStunServer : public rtc::SignalReceiver {
 public:
  enum Mode { kAnswer, kError, kSilent };

  FakeStunServer(rtc::Thread* thread, Mode mode) : mode_(mode) {
    socket_.reset(rtc::AsyncUDPSocket::Create(
        thread->socketserver(), rtc::SocketAddress("127.0.0.1", 0)));
    socket_->SignalReadPacket.Connect(this, &FakeStunServer::OnRead);
  }

  rtc::SocketAddress address() const { return socket_->GetLocalAddress(); }
  // The address answered as mapped; the request's source when nil.
  void set_mapped(const rtc::SocketAddress& mapped) { mapped_ = mapped; }
  int requests() const { return requests_; }

 private:
  void OnRead(rtc::AsyncPacketSocket*,
              const char* data,
              size_t size,
              const rtc::SocketAddress& from,
              int64_t) {
    StunMessage request;
    rtc::BufferReader reader(data, size);
    if (!request.Read(&reader) || request.type() != STUN_BINDING_REQUEST)
      return;
    ++requests_;
    if (mode_ == kSilent)
      return;
    StunMessage response;
    response.SetTransactionID(request.transaction_id());
    if (mode_ == kAnswer) {
      response.SetType(STUN_BINDING_RESPONSE);
      response.AddAttribute(std::make_unique<StunXorAddressAttribute>(
          STUN_ATTR_XOR_MAPPED_ADDRESS, mapped_.IsNil() ? from : mapped_));
    } else {
      response.SetType(STUN_BINDING_ERROR_RESPONSE);
      auto error = StunAttribute::CreateErrorCode();
      error->SetCode(400);
      error->SetReason("Bad Request");
      response.AddAttribute(std::move(error));
    }
    const std::string octets = WriteMessage(response);
    socket_->SendTo(octets.data(), octets.size(), from, rtc::PacketOptions());
  }

  Mode mode_;
  std::unique_ptr<rtc::AsyncPacketSocket> socket_;
  rtc::SocketAddress mapped_;
  int requests_ = 0;
};

class StunPortTest : public ::testing::Test, public rtc::SignalReceiver {
 protected:
  StunPortTest()
      : thread_(rtc::Thread::Current()),
        factory_(thread_),
        network_(port_test_util::NewLoopbackNetwork()) {}

  ~StunPortTest() override {
    if (port_)
      port_->Destroy();
    thread_->ProcessMessages(0);
  }

  UDPPort* MakeUdpPort(const std::set<rtc::SocketAddress>& servers) {
    port_ = new UDPPort(thread_, &factory_, network_.get(), 0, 0, "ufrag",
                        "password0123456789012345", "", false);
    Watch(port_);
    port_->set_server_addresses(servers);
    EXPECT_TRUE(port_->Init());
    return port_;
  }

  void Watch(UDPPort* port) {
    port->SignalPortComplete.Connect(this, &StunPortTest::OnComplete);
    port->SignalPortError.Connect(this, &StunPortTest::OnError);
    port->SignalCandidateReady.Connect(this, &StunPortTest::OnCandidate);
    port->SignalDestroyed.Connect(this, &StunPortTest::OnPortDestroyed);
  }

  void OnPortDestroyed(PortInterface* port) {
    if (port == port_)
      port_ = nullptr;
  }

  void OnComplete(Port*) { ++complete_; }
  void OnError(Port*) { ++errors_; }
  void OnCandidate(Port*, const Candidate& c) { candidates_.push_back(c); }

  // Lets loopback packets travel (real I/O, bounded number of rounds) until
  // `done` holds.
  template <typename Pred>
  bool PumpUntil(Pred done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      thread_->socketserver()->Wait(10, true);
      thread_->ProcessMessages(0);
    }
    return done();
  }
  // Moves the injected clock in steps, running what falls due and letting
  // packets travel after each step.
  void RunFor(int64_t ms, int64_t step = 250) {
    for (int64_t t = 0; t < ms; t += step) {
      clock_.AdvanceMs(step);
      thread_->ProcessMessages(0);
      for (int i = 0; i < 3; ++i) {
        thread_->socketserver()->Wait(0, true);
        thread_->ProcessMessages(0);
      }
    }
  }

  ScopedManualClock clock_;
  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  std::unique_ptr<rtc::Network> network_;
  UDPPort* port_ = nullptr;
  int complete_ = 0;
  int errors_ = 0;
  std::vector<Candidate> candidates_;
};

TEST_F(StunPortTest, WithoutServersCompletesWithHostCandidate) {
  UDPPort* port = MakeUdpPort({});
  port->PrepareAddress();
  ASSERT_EQ(1u, candidates_.size());
  EXPECT_EQ(LOCAL_PORT_TYPE, candidates_[0].type());
  EXPECT_EQ(UDP_PROTOCOL_NAME, candidates_[0].protocol());
  EXPECT_EQ(port->socket()->GetLocalAddress(), candidates_[0].address());
  EXPECT_EQ(1, complete_);
  EXPECT_EQ(0, errors_);
}

TEST_F(StunPortTest, TwoServersWithSameMappingGiveOneCandidate) {
  FakeStunServer a(thread_, FakeStunServer::kAnswer);
  FakeStunServer b(thread_, FakeStunServer::kAnswer);
  const rtc::SocketAddress mapped("203.0.113.7", 40000);
  a.set_mapped(mapped);
  b.set_mapped(mapped);
  UDPPort* port = MakeUdpPort({a.address(), b.address()});
  port->PrepareAddress();
  EXPECT_EQ(0, complete_);
  ASSERT_TRUE(PumpUntil([&] { return complete_ > 0; }));
  EXPECT_EQ(0, errors_);
  ASSERT_EQ(2u, candidates_.size());
  const Candidate& srflx = candidates_[1];
  EXPECT_EQ(STUN_PORT_TYPE, srflx.type());
  EXPECT_EQ(mapped, srflx.address());
  EXPECT_EQ(port->socket()->GetLocalAddress(), srflx.related_address());
  EXPECT_EQ(0u, srflx.url().find("stun:127.0.0.1:"));
  EXPECT_EQ(100u, srflx.priority() >> 24);
  std::optional<StunStats> stats;
  port->GetStunStats(&stats);
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(2, stats->stun_binding_requests_sent);
  EXPECT_EQ(2, stats->stun_binding_responses_received);
}

TEST_F(StunPortTest, UnansweredServersMakeOwnSocketPortFail) {
  FakeStunServer silent(thread_, FakeStunServer::kSilent);
  UDPPort* port = MakeUdpPort({silent.address()});
  port->PrepareAddress();
  thread_->ProcessMessages(0);  // The first request leaves now.
  RunFor(42500);
  EXPECT_EQ(0, errors_);
  RunFor(250);
  EXPECT_EQ(1, errors_);
  EXPECT_EQ(0, complete_);
  EXPECT_EQ(21, silent.requests());
  // The host candidate stays.
  EXPECT_EQ(1u, port->Candidates().size());
}

TEST_F(StunPortTest, UnansweredServersOnSharedSocketComplete) {
  FakeStunServer silent(thread_, FakeStunServer::kSilent);
  std::unique_ptr<rtc::AsyncPacketSocket> shared(
      factory_.CreateUdpSocket(rtc::SocketAddress("127.0.0.1", 0), 0, 0));
  ASSERT_TRUE(shared);
  port_ = new UDPPort(thread_, &factory_, network_.get(), shared.get(), "u",
                      "password0123456789012345", "", false);
  Watch(port_);
  port_->set_server_addresses({silent.address()});
  ASSERT_TRUE(port_->Init());
  port_->PrepareAddress();
  RunFor(43000);
  EXPECT_EQ(1, complete_);
  EXPECT_EQ(0, errors_);
  port_->Destroy();
  port_ = nullptr;
}

TEST_F(StunPortTest, SharedSocketWithoutNatAddsNoReflexiveCandidate) {
  FakeStunServer server(thread_, FakeStunServer::kAnswer);
  std::unique_ptr<rtc::AsyncPacketSocket> shared(
      factory_.CreateUdpSocket(rtc::SocketAddress("127.0.0.1", 0), 0, 0));
  ASSERT_TRUE(shared);
  port_ = new UDPPort(thread_, &factory_, network_.get(), shared.get(), "u",
                      "password0123456789012345", "", false);
  Watch(port_);
  port_->set_server_addresses({server.address()});
  ASSERT_TRUE(port_->Init());
  // The allocation sequence hands the shared socket's packets over.
  struct Forwarder : public rtc::SignalReceiver {
    UDPPort* port;
    void OnRead(rtc::AsyncPacketSocket* s,
                const char* d,
                size_t n,
                const rtc::SocketAddress& a,
                int64_t t) {
      port->HandleIncomingPacket(s, d, n, a, t);
    }
  } forwarder;
  forwarder.port = port_;
  shared->SignalReadPacket.Connect(&forwarder, &Forwarder::OnRead);
  port_->PrepareAddress();
  ASSERT_TRUE(PumpUntil([&] { return complete_ > 0; }));
  EXPECT_EQ(1u, port_->Candidates().size());
  port_->Destroy();
  port_ = nullptr;
}

// Keepalive chains: how many binding requests a server sees within 200 s.
struct KeepaliveCase {
  const char* name;
  rtc::AdapterType network_type;
  FakeStunServer::Mode mode;
  int expected_requests;
};

TEST_F(StunPortTest, KeepaliveAndRetryTable) {
  const KeepaliveCase cases[] = {
      // Requests at 0, 10, ..., 120 s answered; the one at 130 s is the last.
      {"cellular stops after 120 s", rtc::ADAPTER_TYPE_CELLULAR,
       FakeStunServer::kAnswer, 14},
      {"ethernet goes on", rtc::ADAPTER_TYPE_ETHERNET, FakeStunServer::kAnswer,
       21},
      // Errors retried at 10 s intervals while under 50 s from the start.
      {"error answers retried for 50 s", rtc::ADAPTER_TYPE_ETHERNET,
       FakeStunServer::kError, 6},
  };
  for (const KeepaliveCase& test : cases) {
    SCOPED_TRACE(test.name);
    network_->set_type(test.network_type);
    FakeStunServer server(thread_, test.mode);
    UDPPort* port = MakeUdpPort({server.address()});
    // As the allocator session does once the port is ready.
    port->KeepAliveUntilPruned();
    port->PrepareAddress();
    ASSERT_TRUE(PumpUntil([&] { return server.requests() > 0; }));
    for (int step = 0; step < 20; ++step) {
      const int before = server.requests();
      clock_.AdvanceMs(10000);
      thread_->ProcessMessages(0);
      // A short bounded pump: once the chain ended nothing more comes.
      for (int i = 0; i < 20 && server.requests() == before; ++i) {
        thread_->socketserver()->Wait(2, true);
        thread_->ProcessMessages(0);
      }
      // Let the answer come back before the clock moves again.
      for (int i = 0; i < 5; ++i) {
        thread_->socketserver()->Wait(2, true);
        thread_->ProcessMessages(0);
      }
    }
    EXPECT_EQ(test.expected_requests, server.requests());
    port->Destroy();
    port_ = nullptr;
    thread_->ProcessMessages(0);
  }
}

TEST_F(StunPortTest, HostNameServerIsResolvedAndReplaced) {
  FakeStunServer server(thread_, FakeStunServer::kAnswer);
  const rtc::SocketAddress by_name("localhost", server.address().port());
  UDPPort* port = MakeUdpPort({by_name});
  port->PrepareAddress();
  ASSERT_TRUE(PumpUntil([&] { return complete_ + errors_ > 0; }));
  EXPECT_EQ(1, complete_);
  EXPECT_EQ(1u, port->server_addresses().size());
  EXPECT_EQ(server.address(), *port->server_addresses().begin());
  EXPECT_EQ(1, server.requests());
}

TEST_F(StunPortTest, StunPortGathersOnlyReflexive) {
  FakeStunServer server(thread_, FakeStunServer::kAnswer);
  StunPort* port = StunPort::Create(thread_, &factory_, network_.get(), 0, 0,
                                    "ufrag", "password0123456789012345",
                                    {server.address()}, "", 2000);
  ASSERT_TRUE(port);
  port_ = port;
  Watch(port);
  EXPECT_EQ(STUN_PORT_TYPE, port->Type());
  EXPECT_EQ(2000, port->stun_keepalive_delay());
  port->PrepareAddress();
  ASSERT_TRUE(PumpUntil([&] { return complete_ > 0; }));
  ASSERT_EQ(1u, candidates_.size());
  EXPECT_EQ(STUN_PORT_TYPE, candidates_[0].type());
  // Mapped to the source on loopback: the candidate is the socket address.
  EXPECT_EQ(port->socket()->GetLocalAddress(), candidates_[0].address());
}

TEST_F(StunPortTest, CreateConnectionChecksProtocolAndFamily) {
  UDPPort* port = MakeUdpPort({});
  port->PrepareAddress();
  Candidate tcp(1, TCP_PROTOCOL_NAME, rtc::SocketAddress("127.0.0.1", 9), 1,
                "r", "p", LOCAL_PORT_TYPE, 0, "1");
  EXPECT_EQ(nullptr,
            port->CreateConnection(tcp, PortInterface::ORIGIN_MESSAGE));
  Candidate v6(1, UDP_PROTOCOL_NAME, rtc::SocketAddress("::1", 9), 1, "r", "p",
               LOCAL_PORT_TYPE, 0, "1");
  EXPECT_EQ(nullptr, port->CreateConnection(v6, PortInterface::ORIGIN_MESSAGE));
  Candidate ok(1, UDP_PROTOCOL_NAME, rtc::SocketAddress("127.0.0.1", 9), 1, "r",
               "p", LOCAL_PORT_TYPE, 0, "1");
  EXPECT_NE(nullptr, port->CreateConnection(ok, PortInterface::ORIGIN_MESSAGE));
}

TEST_F(StunPortTest, ConnectivityCheckBetweenTwoUdpPorts) {
  UDPPort* a = MakeUdpPort({});
  port_ = nullptr;
  UDPPort* b = MakeUdpPort({});
  a->PrepareAddress();
  b->PrepareAddress();
  a->SetIceRole(ICEROLE_CONTROLLING);
  b->SetIceRole(ICEROLE_CONTROLLED);
  // Each side learns the other's candidate with its credentials.
  Candidate to_b = b->Candidates()[0];
  Candidate to_a = a->Candidates()[0];
  Connection* ab = a->CreateConnection(to_b, PortInterface::ORIGIN_MESSAGE);
  Connection* ba = b->CreateConnection(to_a, PortInterface::ORIGIN_MESSAGE);
  ASSERT_TRUE(ab && ba);
  ab->set_use_candidate_attr(true);
  ab->Ping(rtc::TimeMillis());
  ASSERT_TRUE(PumpUntil([&] { return ab->writable(); }));
  EXPECT_EQ(1u, ba->remote_nomination());
  ba->Ping(rtc::TimeMillis());
  ASSERT_TRUE(PumpUntil([&] { return ba->writable(); }));
  struct Reader : public rtc::SignalReceiver {
    std::string got;
    void OnRead(Connection*, const char* d, size_t n, int64_t) {
      got.assign(d, n);
    }
  } reader;
  ba->SignalReadPacket.Connect(&reader, &Reader::OnRead);
  const std::string payload(1200, '\x80');
  EXPECT_EQ(1200,
            ab->Send(payload.data(), payload.size(), rtc::PacketOptions()));
  ASSERT_TRUE(PumpUntil([&] { return !reader.got.empty(); }));
  EXPECT_EQ(payload, reader.got);
  a->Destroy();
  port_ = b;
}

TEST_F(StunPortTest, SendFailuresAreLoggedFiveTimesPerRun) {
  UDPPort* port = MakeUdpPort({});
  rtc::test::CapturingLogSink sink(rtc::LS_ERROR);
  const char data[4] = {1, 2, 3, 4};
  // Port 0 is not a destination.
  const rtc::SocketAddress nowhere("127.0.0.1", 0);
  for (int i = 0; i < 6; ++i)
    EXPECT_LT(port->SendTo(data, 4, nowhere, rtc::PacketOptions(), true), 0);
  EXPECT_NE(0, port->GetError());
  EXPECT_EQ(5, sink.Count("UDP send of 4 bytes failed with error"));
}

}  // namespace stun_port_test
}  // namespace vexo
