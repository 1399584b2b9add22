#include "pc/ports/turn_port.h"

#include <errno.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/async_udp_socket.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/field_trial.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/string_encode.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ice/connection.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/port_test_util.h"
#include "tests/pc/ports/turn_port_test_util.h"

namespace vexo {
namespace turn_port_test {

using port_test_util::ScopedManualClock;
using turn_port_test_util::AddAddress;
using turn_port_test_util::AddErrorCode;
using turn_port_test_util::AddString;
using turn_port_test_util::AddUInt32;
using turn_port_test_util::AddXorAddress;
using turn_port_test_util::Answer;
using turn_port_test_util::ChannelData;
using turn_port_test_util::LongTermKey;
using turn_port_test_util::ParseTurn;
using turn_port_test_util::RecordingSocket;

constexpr char kUser[] = "turnuser";
constexpr char kPassword[] = "turnsecret";
constexpr char kRealm[] = "example.org";

// A customizer that refuses ChannelData and counts what it saw.
class RefusingCustomizer : public TurnCustomizer {
 public:
  void MaybeModifyOutgoingStunMessage(TurnPort*, StunMessage* msg) override {
    ++modified;
    msg->AddAttribute(std::make_unique<StunOctetStringAttribute>(
        STUN_ATTR_SOFTWARE, "customized"));
  }
  bool AllowChannelData(TurnPort*, const void*, size_t, bool) override {
    return false;
  }
  int modified = 0;
};

class TurnPortTest : public ::testing::Test, public rtc::SignalReceiver {
 protected:
  TurnPortTest()
      : thread_(rtc::Thread::Current()),
        factory_(thread_),
        network_(port_test_util::NewLoopbackNetwork()),
        shared_(rtc::SocketAddress("127.0.0.1", 50000)) {
    sink_.reset(rtc::AsyncUDPSocket::Create(
        thread_->socketserver(), rtc::SocketAddress("127.0.0.1", 0)));
    sink_->SignalReadPacket.Connect(this, &TurnPortTest::OnSinkRead);
    server_ = sink_->GetLocalAddress();
    key_ = LongTermKey(kUser, kRealm, kPassword);
  }

  ~TurnPortTest() override {
    if (port_)
      port_->Destroy();
    thread_->ProcessMessages(0);
  }

  TurnPort* MakePort(TurnCustomizer* customizer = nullptr,
                     const rtc::SocketAddress& server = rtc::SocketAddress()) {
    port_ = new TurnPort(
        thread_, &factory_, network_.get(), &shared_, "ufrag",
        "password0123456789012345",
        ProtocolAddress(server.IsNil() ? server_ : server, PROTO_UDP),
        RelayCredentials(kUser, kPassword), 7, "", customizer);
    port_->SignalPortError.Connect(this, &TurnPortTest::OnError);
    port_->SignalCandidateReady.Connect(this, &TurnPortTest::OnCandidate);
    port_->SignalDestroyed.Connect(this, &TurnPortTest::OnPortDestroyed);
    port_->SignalTurnPortClosed.Connect(this, &TurnPortTest::OnClosed);
    port_->SignalTurnRefreshResult.Connect(this, &TurnPortTest::OnRefresh);
    port_->SignalCreatePermissionResult.Connect(
        this, &TurnPortTest::OnPermissionResult);
    port_->SetIceRole(ICEROLE_CONTROLLING);
    port_->KeepAliveUntilPruned();
    return port_;
  }

 public:
  void OnError(Port*) { ++errors_; }
  void OnCandidate(Port*, const Candidate& c) { candidates_.push_back(c); }
  void OnPortDestroyed(PortInterface* port) {
    if (port == port_)
      port_ = nullptr;
  }
  void OnClosed(TurnPort*) { ++closed_; }
  void OnRefresh(TurnPort*, int code) { refresh_results_.push_back(code); }
  void OnPermissionResult(TurnPort*, const rtc::SocketAddress&, int code) {
    permission_results_.push_back(code);
  }
  void OnSinkRead(rtc::AsyncPacketSocket*,
                  const char* data,
                  size_t size,
                  const rtc::SocketAddress& from,
                  int64_t) {
    from_sink_.push_back(std::string(data, size));
    sink_from_ = from;
  }

 protected:
  // Runs what is due now and lets loopback packets travel.
  void Pump() {
    for (int i = 0; i < 3; ++i) {
      thread_->ProcessMessages(0);
      thread_->socketserver()->Wait(0, true);
    }
    thread_->ProcessMessages(0);
  }
  // Destroys the port and forgets what it sent on its way out.
  void DestroyPort() {
    if (port_)
      port_->Destroy();
    TakeSent();
  }
  void RunFor(int64_t ms) {
    clock_.AdvanceMs(ms);
    Pump();
  }

  // Every message the port sent since the last call, oldest first.
  std::vector<std::unique_ptr<TurnMessage>> TakeSent() {
    Pump();
    std::vector<std::unique_ptr<TurnMessage>> out;
    for (size_t i = taken_shared_; i < shared_.sent.size(); ++i)
      out.push_back(ParseTurn(shared_.sent[i].data));
    taken_shared_ = shared_.sent.size();
    for (const std::string& data : from_sink_)
      out.push_back(ParseTurn(data));
    from_sink_.clear();
    return out;
  }
  // The only message sent since the last call, of `type`.
  std::unique_ptr<TurnMessage> TakeOne(int type) {
    auto sent = TakeSent();
    EXPECT_EQ(1u, sent.size());
    if (sent.size() != 1 || !sent[0])
      return nullptr;
    EXPECT_EQ(type, sent[0]->type());
    return std::move(sent[0]);
  }

  // The messages of `type` sent since the last call; others are dropped.
  std::vector<std::unique_ptr<TurnMessage>> TakeOfType(int type) {
    std::vector<std::unique_ptr<TurnMessage>> out;
    for (auto& msg : TakeSent()) {
      if (msg && msg->type() == type)
        out.push_back(std::move(msg));
    }
    return out;
  }

  void Deliver(const std::string& octets) {
    port_->HandleIncomingPacket(port_->socket(), octets.data(), octets.size(),
                                port_->server_address().address, -1);
  }

  std::string Challenge(const StunMessage& request, int code = 401) {
    return Answer(
        request, STUN_ALLOCATE_ERROR_RESPONSE,
        [&](TurnMessage* m) {
          AddErrorCode(m, code);
          AddString(m, STUN_ATTR_REALM, kRealm);
          AddString(m, STUN_ATTR_NONCE, "nonce-1");
        },
        "");
  }

  std::string AllocateSuccess(const StunMessage& request, uint32_t lifetime) {
    return Answer(
        request, STUN_ALLOCATE_RESPONSE,
        [&](TurnMessage* m) {
          AddXorAddress(m, STUN_ATTR_XOR_MAPPED_ADDRESS, mapped_);
          AddXorAddress(m, STUN_ATTR_XOR_RELAYED_ADDRESS, relayed_);
          AddUInt32(m, STUN_ATTR_TURN_LIFETIME, lifetime);
        },
        key_);
  }

  // The 401 round and a success with `lifetime`.
  void Allocate(uint32_t lifetime = 600) {
    port_->PrepareAddress();
    auto first = TakeOne(STUN_ALLOCATE_REQUEST);
    ASSERT_TRUE(first);
    Deliver(Challenge(*first));
    auto second = TakeOne(STUN_ALLOCATE_REQUEST);
    ASSERT_TRUE(second);
    Deliver(AllocateSuccess(*second, lifetime));
    ASSERT_EQ(TurnPort::STATE_READY, port_->state());
  }

  Candidate Peer(const rtc::SocketAddress& addr) {
    Candidate c;
    c.set_address(addr);
    c.set_protocol(UDP_PROTOCOL_NAME);
    c.set_type(LOCAL_PORT_TYPE);
    c.set_component(1);
    return c;
  }

  ScopedManualClock clock_;
  rtc::Thread* thread_;
  BasicPacketSocketFactory factory_;
  std::unique_ptr<rtc::Network> network_;
  RecordingSocket shared_;
  std::unique_ptr<rtc::AsyncPacketSocket> sink_;
  rtc::SocketAddress server_;
  rtc::SocketAddress sink_from_;
  std::deque<std::string> from_sink_;
  size_t taken_shared_ = 0;
  std::string key_;
  rtc::SocketAddress mapped_{"127.0.0.1", 50000};
  rtc::SocketAddress relayed_{"127.0.0.1", 61000};
  rtc::SocketAddress peer_{"127.0.0.1", 40000};
  TurnPort* port_ = nullptr;
  int errors_ = 0;
  int closed_ = 0;
  std::vector<Candidate> candidates_;
  std::vector<int> refresh_results_;
  std::vector<int> permission_results_;
};

TEST_F(TurnPortTest, AllocatesAfterChallengeAndAnnouncesRelayCandidate) {
  MakePort();
  port_->PrepareAddress();
  auto first = TakeOne(STUN_ALLOCATE_REQUEST);
  ASSERT_TRUE(first);
  // Without a challenge yet: no credentials, UDP requested.
  EXPECT_EQ(nullptr, first->GetByteString(STUN_ATTR_USERNAME));
  EXPECT_EQ(nullptr, first->GetByteString(STUN_ATTR_MESSAGE_INTEGRITY));
  ASSERT_TRUE(first->GetUInt32(STUN_ATTR_REQUESTED_TRANSPORT));
  EXPECT_EQ(17u << 24,
            first->GetUInt32(STUN_ATTR_REQUESTED_TRANSPORT)->value());

  Deliver(Challenge(*first));
  EXPECT_EQ(kRealm, port_->realm());
  ASSERT_EQ(1u, shared_.sent.size() - taken_shared_);
  const std::string raw = shared_.sent.back().data;
  auto second = TakeOne(STUN_ALLOCATE_REQUEST);
  ASSERT_TRUE(second);
  EXPECT_EQ(kUser, second->GetByteString(STUN_ATTR_USERNAME)->GetString());
  EXPECT_EQ(kRealm, second->GetByteString(STUN_ATTR_REALM)->GetString());
  EXPECT_EQ("nonce-1", second->GetByteString(STUN_ATTR_NONCE)->GetString());
  // Keyed with MD5(user:realm:password).
  EXPECT_TRUE(
      StunMessage::ValidateMessageIntegrity(raw.data(), raw.size(), key_));
  EXPECT_EQ(5,
            shared_.sent.back().options.info_signaled_after_sent.packet_type);

  Deliver(AllocateSuccess(*second, 600));
  EXPECT_EQ(TurnPort::STATE_READY, port_->state());
  ASSERT_EQ(1u, candidates_.size());
  const Candidate& c = candidates_[0];
  EXPECT_EQ(RELAY_PORT_TYPE, c.type());
  EXPECT_EQ(relayed_, c.address());
  EXPECT_EQ(mapped_, c.related_address());
  EXPECT_EQ("udp", c.protocol());
  EXPECT_EQ("udp", c.relay_protocol());
  EXPECT_EQ(
      "turn:127.0.0.1:" + std::to_string(server_.port()) + "?transport=udp",
      c.url());
  EXPECT_EQ(0, errors_);
}

TEST_F(TurnPortTest, SuccessWithoutValidIntegrityIsDropped) {
  MakePort();
  port_->PrepareAddress();
  auto first = TakeOne(STUN_ALLOCATE_REQUEST);
  Deliver(Challenge(*first));
  auto second = TakeOne(STUN_ALLOCATE_REQUEST);
  // Keyed with a wrong password.
  Deliver(Answer(
      *second, STUN_ALLOCATE_RESPONSE,
      [&](TurnMessage* m) {
        AddXorAddress(m, STUN_ATTR_XOR_MAPPED_ADDRESS, mapped_);
        AddXorAddress(m, STUN_ATTR_XOR_RELAYED_ADDRESS, relayed_);
        AddUInt32(m, STUN_ATTR_TURN_LIFETIME, 600);
      },
      LongTermKey(kUser, kRealm, "wrong")));
  EXPECT_NE(TurnPort::STATE_READY, port_->state());
  EXPECT_TRUE(candidates_.empty());
  // The request is still pending: a good answer completes it.
  Deliver(AllocateSuccess(*second, 600));
  EXPECT_EQ(TurnPort::STATE_READY, port_->state());
}

struct LifetimeCase {
  uint32_t lifetime_s;
  int64_t refresh_ms;
};

class TurnPortLifetimeTest
    : public TurnPortTest,
      public ::testing::WithParamInterface<LifetimeCase> {};

TEST_P(TurnPortLifetimeTest, RefreshIsSentAtTheScheduledTime) {
  const LifetimeCase& lc = GetParam();
  EXPECT_EQ(lc.refresh_ms, TurnPort::RefreshDelayMs(lc.lifetime_s));
  MakePort();
  Allocate(lc.lifetime_s);
  RunFor(lc.refresh_ms - 1);
  EXPECT_TRUE(TakeSent().empty());
  RunFor(1);
  auto refresh = TakeOne(TURN_REFRESH_REQUEST);
  ASSERT_TRUE(refresh);
  // A scheduled refresh carries no LIFETIME, but the credentials.
  EXPECT_EQ(nullptr, refresh->GetUInt32(STUN_ATTR_TURN_LIFETIME));
  EXPECT_TRUE(refresh->GetByteString(STUN_ATTR_USERNAME));
}

INSTANTIATE_TEST_SUITE_P(Lifetimes,
                         TurnPortLifetimeTest,
                         ::testing::Values(LifetimeCase{60, 30000},
                                           LifetimeCase{120, 60000},
                                           LifetimeCase{600, 540000},
                                           LifetimeCase{7200, 3540000}));

TEST_F(TurnPortTest, RefreshAnswersTable) {
  struct Case {
    const char* name;
    int answer_code;    // 0: success
    bool with_nonce;    // for 438
    uint32_t lifetime;  // for success
    bool expect_new_refresh;
    bool expect_receive_only;
    bool expect_closed;
  };
  const Case cases[] = {
      {"success reschedules", 0, false, 600, false, false, false},
      {"lifetime zero closes", 0, false, 0, false, false, true},
      {"stale nonce retries", 438, true, 0, true, false, false},
      {"stale nonce without nonce", 438, false, 0, false, false, false},
      {"forbidden", 403, false, 0, false, true, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    MakePort();
    closed_ = 0;
    refresh_results_.clear();
    Allocate(600);
    Connection* conn =
        port_->CreateConnection(Peer(peer_), PortInterface::ORIGIN_MESSAGE);
    ASSERT_TRUE(conn);
    TakeSent();  // CREATE-PERMISSION
    RunFor(540000);
    auto refreshes = TakeOfType(TURN_REFRESH_REQUEST);
    ASSERT_EQ(1u, refreshes.size());
    TurnMessage* refresh = refreshes[0].get();
    if (tc.answer_code == 0) {
      Deliver(Answer(
          *refresh, TURN_REFRESH_RESPONSE,
          [&](TurnMessage* m) {
            AddUInt32(m, STUN_ATTR_TURN_LIFETIME, tc.lifetime);
          },
          key_));
      ASSERT_EQ(1u, refresh_results_.size());
      EXPECT_EQ(0, refresh_results_[0]);
    } else {
      Deliver(Answer(
          *refresh, TURN_REFRESH_ERROR_RESPONSE,
          [&](TurnMessage* m) {
            AddErrorCode(m, tc.answer_code);
            AddString(m, STUN_ATTR_REALM, kRealm);
            if (tc.with_nonce)
              AddString(m, STUN_ATTR_NONCE, "nonce-2");
          },
          ""));
    }
    Pump();
    auto after = TakeOfType(TURN_REFRESH_REQUEST);
    if (tc.expect_new_refresh) {
      ASSERT_EQ(1u, after.size());
      EXPECT_EQ(TURN_REFRESH_REQUEST, after[0]->type());
      EXPECT_EQ("nonce-2",
                after[0]->GetByteString(STUN_ATTR_NONCE)->GetString());
    } else {
      EXPECT_TRUE(after.empty());
    }
    if (tc.expect_receive_only) {
      EXPECT_EQ(TurnPort::STATE_RECEIVEONLY, port_->state());
      ASSERT_EQ(1u, refresh_results_.size());
      EXPECT_EQ(403, refresh_results_[0]);
      EXPECT_TRUE(conn->pruned());
      EXPECT_EQ(Connection::IceCandidatePairState::FAILED, conn->state());
      // Nothing more is sent; no new connection is made.
      EXPECT_EQ(-1, port_->SendTo("x", 1, peer_, rtc::PacketOptions(), true));
      EXPECT_EQ(ENOTCONN, port_->GetError());
      EXPECT_EQ(nullptr, port_->CreateConnection(
                             Peer(rtc::SocketAddress("127.0.0.1", 40001)),
                             PortInterface::ORIGIN_MESSAGE));
    }
    if (tc.expect_closed) {
      EXPECT_EQ(1, closed_);
      EXPECT_EQ(TurnPort::STATE_DISCONNECTED, port_->state());
    }
    if (port_)
      DestroyPort();
  }
}

TEST_F(TurnPortTest, AllocateFailuresRaisePortErrorAfterTheCall) {
  struct Case {
    const char* name;
    int code;
    bool after_challenge;
  };
  const Case cases[] = {
      {"stale nonce on allocate", 438, true},
      {"second challenge", 401, true},
      {"forbidden", 403, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    errors_ = 0;
    MakePort();
    port_->PrepareAddress();
    auto request = TakeOne(STUN_ALLOCATE_REQUEST);
    if (tc.after_challenge) {
      Deliver(Challenge(*request));
      request = TakeOne(STUN_ALLOCATE_REQUEST);
    }
    ASSERT_TRUE(request);
    Deliver(Challenge(*request, tc.code));
    // Reported through a posted message, never inside the callback.
    EXPECT_EQ(0, errors_);
    thread_->ProcessMessages(0);
    EXPECT_EQ(1, errors_);
    EXPECT_TRUE(TakeSent().empty());
    DestroyPort();
  }
}

TEST_F(TurnPortTest, NoCredentialsFailsWithoutSending) {
  port_ = new TurnPort(thread_, &factory_, network_.get(), &shared_, "ufrag",
                       "password0123456789012345",
                       ProtocolAddress(server_, PROTO_UDP),
                       RelayCredentials(kUser, ""), 0, "", nullptr);
  port_->SignalPortError.Connect(static_cast<TurnPortTest*>(this),
                                 &TurnPortTest::OnError);
  port_->SignalDestroyed.Connect(static_cast<TurnPortTest*>(this),
                                 &TurnPortTest::OnPortDestroyed);
  port_->PrepareAddress();
  Pump();
  EXPECT_EQ(1, errors_);
  EXPECT_TRUE(shared_.sent.empty());
}

TEST_F(TurnPortTest, ServerPortZeroBecomesDefault) {
  MakePort(nullptr, rtc::SocketAddress("127.0.0.1", 0));
  port_->PrepareAddress();
  Pump();
  ASSERT_EQ(1u, shared_.sent.size());
  EXPECT_EQ(kTurnDefaultPort, shared_.sent[0].to.port());
}

TEST_F(TurnPortTest, AllocateRetransmissionLimitFromFieldTrial) {
  struct Case {
    const char* trial;
    int expected_sends;
  };
  const Case cases[] = {
      {"WebRTC-TurnAllocateRetrans/3/", 4},
      {"WebRTC-TurnAllocateRetrans/2x/", 3},
      {"WebRTC-TurnAllocateRetrans/0/", kStunRequestMaxSends},
      {"WebRTC-TurnAllocateRetrans/-4/", kStunRequestMaxSends},
      {nullptr, kStunRequestMaxSends},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.trial ? tc.trial : "absent");
    rtc::FieldTrial::SetFieldTrialsText(tc.trial);
    errors_ = 0;
    MakePort();
    port_->PrepareAddress();
    int sends = 0;
    for (int i = 0; i < 200 && errors_ == 0; ++i) {
      sends += static_cast<int>(TakeSent().size());
      RunFor(1000);
    }
    sends += static_cast<int>(TakeSent().size());
    EXPECT_EQ(1, errors_);
    EXPECT_EQ(tc.expected_sends, sends);
    DestroyPort();
  }
  rtc::FieldTrial::SetFieldTrialsText(nullptr);
}

TEST_F(TurnPortTest, RefusedRedirectsFailThePort) {
  struct Case {
    const char* name;
    rtc::SocketAddress alternate;
  };
  const Case cases[] = {
      {"already tried", rtc::SocketAddress()},  // the server itself
      {"loopback", rtc::SocketAddress("127.0.0.2", 3478)},
      {"other family", rtc::SocketAddress("2001:db8::1", 3478)},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    errors_ = 0;
    MakePort();
    port_->PrepareAddress();
    auto request = TakeOne(STUN_ALLOCATE_REQUEST);
    const rtc::SocketAddress alternate =
        tc.alternate.IsNil() ? server_ : tc.alternate;
    Deliver(Answer(
        *request, STUN_ALLOCATE_ERROR_RESPONSE,
        [&](TurnMessage* m) {
          AddErrorCode(m, 300);
          AddAddress(m, STUN_ATTR_ALTERNATE_SERVER, alternate);
        },
        ""));
    Pump();
    EXPECT_EQ(1, errors_);
    EXPECT_EQ(server_, port_->server_address().address);
    EXPECT_TRUE(TakeSent().empty());
    DestroyPort();
  }
}

TEST_F(TurnPortTest, RedirectToFirstAllocateIsFollowedWithRealmAndNonce) {
  MakePort();
  port_->PrepareAddress();
  auto request = TakeOne(STUN_ALLOCATE_REQUEST);
  const rtc::SocketAddress alternate("192.0.2.7", 3478);
  Deliver(Answer(
      *request, STUN_ALLOCATE_ERROR_RESPONSE,
      [&](TurnMessage* m) {
        AddErrorCode(m, 300);
        AddAddress(m, STUN_ATTR_ALTERNATE_SERVER, alternate);
        AddString(m, STUN_ATTR_REALM, kRealm);
        AddString(m, STUN_ATTR_NONCE, "nonce-alt");
      },
      ""));
  Pump();
  EXPECT_EQ(0, errors_);
  EXPECT_EQ(alternate, port_->server_address().address);
  ASSERT_FALSE(shared_.sent.empty());
  EXPECT_EQ(alternate, shared_.sent.back().to);
  auto next = TakeOne(STUN_ALLOCATE_REQUEST);
  ASSERT_TRUE(next);
  EXPECT_EQ("nonce-alt", next->GetByteString(STUN_ATTR_NONCE)->GetString());
  EXPECT_EQ(kRealm, next->GetByteString(STUN_ATTR_REALM)->GetString());
}

TEST_F(TurnPortTest, RedirectAfterCredentialsNeedsValidIntegrity) {
  MakePort();
  port_->PrepareAddress();
  Deliver(Challenge(*TakeOne(STUN_ALLOCATE_REQUEST)));
  auto request = TakeOne(STUN_ALLOCATE_REQUEST);
  const rtc::SocketAddress alternate("192.0.2.7", 3478);
  auto redirect = [&](const std::string& key) {
    return Answer(
        *request, STUN_ALLOCATE_ERROR_RESPONSE,
        [&](TurnMessage* m) {
          AddErrorCode(m, 300);
          AddAddress(m, STUN_ATTR_ALTERNATE_SERVER, alternate);
        },
        key);
  };
  // Forged: no integrity, then integrity with another key. Both dropped.
  Deliver(redirect(""));
  Deliver(redirect(LongTermKey(kUser, kRealm, "guess")));
  Pump();
  EXPECT_EQ(0, errors_);
  EXPECT_EQ(server_, port_->server_address().address);
  // The request is still pending and retransmits to the old server.
  RunFor(250);
  auto resent = TakeOne(STUN_ALLOCATE_REQUEST);
  ASSERT_TRUE(resent);
  EXPECT_EQ(request->transaction_id(), resent->transaction_id());
  EXPECT_EQ(server_, shared_.sent.back().to);
  // Signed with the long-term key: followed.
  Deliver(redirect(key_));
  Pump();
  EXPECT_EQ(alternate, port_->server_address().address);
  EXPECT_EQ(alternate, shared_.sent.back().to);
}

TEST_F(TurnPortTest, AllocationMismatchRetriesTwiceOnNewSockets) {
  MakePort();
  port_->PrepareAddress();
  Deliver(Challenge(*TakeOne(STUN_ALLOCATE_REQUEST)));
  auto request = TakeOne(STUN_ALLOCATE_REQUEST);
  auto mismatch = [&](const StunMessage& req) {
    return Answer(
        req, STUN_ALLOCATE_ERROR_RESPONSE,
        [&](TurnMessage* m) { AddErrorCode(m, 437); }, "");
  };
  rtc::AsyncPacketSocket* shared_socket = port_->socket();
  Deliver(mismatch(*request));
  EXPECT_EQ(shared_socket, port_->socket());  // Replaced only later.
  Pump();
  EXPECT_EQ(1u, port_->allocate_mismatch_retries());
  EXPECT_FALSE(port_->SharedSocket());
  ASSERT_TRUE(port_->socket());
  EXPECT_NE(shared_socket, port_->socket());
  EXPECT_TRUE(port_->realm().empty());
  EXPECT_TRUE(port_->nonce().empty());
  EXPECT_TRUE(port_->hash().empty());
  // A packet on the shared socket is no longer the port's.
  const std::string stray = ChannelData(0x4000, "x");
  EXPECT_FALSE(port_->HandleIncomingPacket(shared_socket, stray.data(),
                                           stray.size(), server_, -1));
  for (int retry = 2; retry <= 3; ++retry) {
    request = TakeOne(STUN_ALLOCATE_REQUEST);
    ASSERT_TRUE(request);
    EXPECT_EQ(nullptr, request->GetByteString(STUN_ATTR_USERNAME));
    Deliver(mismatch(*request));
    Pump();
  }
  EXPECT_EQ(2u, port_->allocate_mismatch_retries());
  EXPECT_EQ(1, errors_);
}

TEST_F(TurnPortTest, SharedSocketLeavesBindingResponsesToTheUdpPort) {
  MakePort();
  port_->PrepareAddress();
  TakeSent();
  for (int type : {STUN_BINDING_RESPONSE, STUN_BINDING_ERROR_RESPONSE}) {
    TurnMessage msg;
    msg.SetType(type);
    msg.SetTransactionID("abcdefghijkl");
    const std::string octets = turn_port_test_util::Write(msg);
    EXPECT_FALSE(port_->HandleIncomingPacket(port_->socket(), octets.data(),
                                             octets.size(), server_, -1));
  }
  // Not from the server, too short.
  const std::string data = ChannelData(0x4000, "x");
  EXPECT_FALSE(
      port_->HandleIncomingPacket(port_->socket(), data.data(), data.size(),
                                  rtc::SocketAddress("127.0.0.1", 9), -1));
  EXPECT_FALSE(port_->HandleIncomingPacket(port_->socket(), data.data(), 3,
                                           server_, -1));
}

TEST_F(TurnPortTest, EntriesPermissionsAndChannels) {
  MakePort();
  Allocate();
  Connection* conn =
      port_->CreateConnection(Peer(peer_), PortInterface::ORIGIN_MESSAGE);
  ASSERT_TRUE(conn);
  auto permission = TakeOne(TURN_CREATE_PERMISSION_REQUEST);
  ASSERT_TRUE(permission);
  ASSERT_TRUE(permission->GetAddress(STUN_ATTR_XOR_PEER_ADDRESS));
  EXPECT_EQ(peer_,
            permission->GetAddress(STUN_ATTR_XOR_PEER_ADDRESS)->GetAddress());
  EXPECT_TRUE(permission->GetByteString(STUN_ATTR_MESSAGE_INTEGRITY));
  ASSERT_TRUE(port_->FindEntry(peer_));
  EXPECT_EQ(0x4000, port_->FindEntry(peer_)->channel_id());

  const rtc::SocketAddress peer2("127.0.0.1", 40002);
  ASSERT_TRUE(
      port_->CreateConnection(Peer(peer2), PortInterface::ORIGIN_MESSAGE));
  EXPECT_EQ(0x4001, port_->FindEntry(peer2)->channel_id());
  TakeSent();

  Deliver(Answer(*permission, TURN_CREATE_PERMISSION_RESPONSE, nullptr, key_));
  ASSERT_EQ(1u, permission_results_.size());
  EXPECT_EQ(0, permission_results_[0]);

  // A connectivity check goes as a Send indication, without a binding.
  EXPECT_EQ(5, port_->SendTo("check", 5, peer_, rtc::PacketOptions(), false));
  auto indication = TakeOne(TURN_SEND_INDICATION);
  ASSERT_TRUE(indication);
  EXPECT_EQ("check", indication->GetByteString(STUN_ATTR_DATA)->GetString());
  EXPECT_EQ(nullptr, indication->GetByteString(STUN_ATTR_MESSAGE_INTEGRITY));
  EXPECT_EQ(nullptr, indication->GetUInt32(STUN_ATTR_FINGERPRINT));
  EXPECT_EQ(TurnEntry::STATE_UNBOUND, port_->FindEntry(peer_)->state());

  // Real data: the CHANNEL-BIND goes out at once, the data still as an
  // indication.
  EXPECT_EQ(4, port_->SendTo("data", 4, peer_, rtc::PacketOptions(), true));
  auto sent = TakeSent();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(TURN_CHANNEL_BIND_REQUEST, sent[0]->type());
  EXPECT_EQ(TURN_SEND_INDICATION, sent[1]->type());
  EXPECT_EQ(0x4000u << 16,
            sent[0]->GetUInt32(STUN_ATTR_CHANNEL_NUMBER)->value());
  ASSERT_TRUE(sent[0]->GetAddress(STUN_ATTR_XOR_PEER_ADDRESS));
  EXPECT_EQ(peer_,
            sent[0]->GetAddress(STUN_ATTR_XOR_PEER_ADDRESS)->GetAddress());
  EXPECT_EQ(TurnEntry::STATE_BINDING, port_->FindEntry(peer_)->state());
  EXPECT_EQ(4, port_->SendTo("more", 4, peer_, rtc::PacketOptions(), true));
  EXPECT_EQ(TURN_SEND_INDICATION, TakeOne(TURN_SEND_INDICATION)->type());

  Deliver(Answer(*sent[0], TURN_CHANNEL_BIND_RESPONSE, nullptr, key_));
  EXPECT_EQ(TurnEntry::STATE_BOUND, port_->FindEntry(peer_)->state());
  EXPECT_EQ(3, port_->SendTo("abc", 3, peer_, rtc::PacketOptions(), true));
  Pump();
  ASSERT_FALSE(shared_.sent.empty());
  EXPECT_EQ(ChannelData(0x4000, "abc"), shared_.sent.back().data);
  EXPECT_EQ(4, shared_.sent.back()
                   .options.info_signaled_after_sent.turn_overhead_octets);
  taken_shared_ = shared_.sent.size();

  // The binding is renewed every 240 s; a bound entry's permission rides
  // on it, so no CREATE-PERMISSION follows.
  RunFor(kTurnPermissionRefreshMs - 1);
  EXPECT_TRUE(TakeOfType(TURN_CHANNEL_BIND_REQUEST).empty());
  RunFor(1);
  auto rebinds = TakeOfType(TURN_CHANNEL_BIND_REQUEST);
  ASSERT_EQ(1u, rebinds.size());
  EXPECT_EQ(0x4000u << 16,
            rebinds[0]->GetUInt32(STUN_ATTR_CHANNEL_NUMBER)->value());

  // Sending to a peer without an entry sends nothing.
  EXPECT_EQ(0, port_->SendTo("x", 1, rtc::SocketAddress("127.0.0.1", 1),
                             rtc::PacketOptions(), true));
}

TEST_F(TurnPortTest, EntryOutlivesItsConnectionForFiveMinutes) {
  MakePort();
  Allocate();
  Connection* conn =
      port_->CreateConnection(Peer(peer_), PortInterface::ORIGIN_MESSAGE);
  auto permission = TakeOne(TURN_CREATE_PERMISSION_REQUEST);
  Deliver(Answer(*permission, TURN_CREATE_PERMISSION_RESPONSE, nullptr, key_));
  conn->Destroy();
  Pump();
  ASSERT_TRUE(port_->FindEntry(peer_));
  ASSERT_TRUE(port_->FindEntry(peer_)->destruction_timestamp());
  RunFor(100000);
  TakeSent();
  // Recreated within the window: same channel, no new permission request.
  conn = port_->CreateConnection(Peer(peer_), PortInterface::ORIGIN_MESSAGE);
  ASSERT_TRUE(conn);
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_EQ(0x4000, port_->FindEntry(peer_)->channel_id());
  EXPECT_FALSE(port_->FindEntry(peer_)->destruction_timestamp());
  RunFor(kTurnEntryDestructionTimeoutMs);
  EXPECT_TRUE(port_->FindEntry(peer_));

  conn->Destroy();
  Pump();
  RunFor(kTurnEntryDestructionTimeoutMs - 1);
  EXPECT_TRUE(port_->FindEntry(peer_));
  RunFor(1);
  EXPECT_FALSE(port_->FindEntry(peer_));
  // A new entry takes the next number: numbers are never reused.
  ASSERT_TRUE(
      port_->CreateConnection(Peer(peer_), PortInterface::ORIGIN_MESSAGE));
  EXPECT_EQ(0x4001, port_->FindEntry(peer_)->channel_id());
}

TEST_F(TurnPortTest, PermissionAndBindingErrorsPruneTheConnection) {
  struct Case {
    const char* name;
    bool binding;
    int code;  // 0: timeout
  };
  const Case cases[] = {
      {"permission refused", false, 403},
      {"permission timeout", false, 0},
      {"binding refused", true, 400},
      {"binding timeout", true, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    permission_results_.clear();
    MakePort();
    Allocate();
    Connection* conn =
        port_->CreateConnection(Peer(peer_), PortInterface::ORIGIN_MESSAGE);
    auto request = TakeOne(TURN_CREATE_PERMISSION_REQUEST);
    int answer_type = TURN_CREATE_PERMISSION_ERROR_RESPONSE;
    if (tc.binding) {
      Deliver(Answer(*request, TURN_CREATE_PERMISSION_RESPONSE, nullptr, key_));
      permission_results_.clear();
      port_->SendTo("data", 4, peer_, rtc::PacketOptions(), true);
      auto sent = TakeSent();
      ASSERT_EQ(2u, sent.size());
      request = std::move(sent[0]);
      answer_type = TURN_CHANNEL_BIND_ERROR_RESPONSE;
    }
    if (tc.code != 0) {
      Deliver(Answer(
          *request, answer_type,
          [&](TurnMessage* m) { AddErrorCode(m, tc.code); }, ""));
    } else {
      for (int i = 0; i < 120; ++i)
        RunFor(1000);
    }
    EXPECT_TRUE(conn->pruned());
    EXPECT_EQ(Connection::IceCandidatePairState::FAILED, conn->state());
    if (tc.binding) {
      EXPECT_EQ(TurnEntry::STATE_UNBOUND, port_->FindEntry(peer_)->state());
    } else if (tc.code != 0) {
      ASSERT_EQ(1u, permission_results_.size());
      EXPECT_EQ(tc.code, permission_results_[0]);
    }
    DestroyPort();
  }
}

TEST_F(TurnPortTest, StaleNonceOnPermissionRetriesOnceWithNewNonce) {
  MakePort();
  Allocate();
  Connection* conn =
      port_->CreateConnection(Peer(peer_), PortInterface::ORIGIN_MESSAGE);
  auto request = TakeOne(TURN_CREATE_PERMISSION_REQUEST);
  Deliver(Answer(
      *request, TURN_CREATE_PERMISSION_ERROR_RESPONSE,
      [&](TurnMessage* m) {
        AddErrorCode(m, 438);
        AddString(m, STUN_ATTR_REALM, kRealm);
        AddString(m, STUN_ATTR_NONCE, "nonce-3");
      },
      ""));
  auto retry = TakeOne(TURN_CREATE_PERMISSION_REQUEST);
  ASSERT_TRUE(retry);
  EXPECT_EQ("nonce-3", retry->GetByteString(STUN_ATTR_NONCE)->GetString());
  EXPECT_FALSE(conn->pruned());
  EXPECT_TRUE(permission_results_.empty());
}

struct InboundCase {
  const char* name;
  int kind;  // 0 channel data, 1 data indication
  int channel;
  std::string payload;
  int declared_extra;  // added to the length field
  size_t padding;
  rtc::SocketAddress from;
  bool delivered;
};

TEST_F(TurnPortTest, InboundChannelDataAndDataIndications) {
  const rtc::SocketAddress stranger("127.0.0.9", 40000);
  const InboundCase cases[] = {
      {"channel data exact", 0, 0x4000, "hello", 0, 0, peer_, true},
      {"channel data padded", 0, 0x4000, "hello", 0, 3, peer_, true},
      {"channel data length too long", 0, 0x4000, "hello", 1, 0, peer_, false},
      {"channel data unknown channel", 0, 0x4005, "hello", 0, 0, peer_, false},
      {"channel data empty", 0, 0x4000, "", 0, 0, peer_, true},
      {"indication from permitted ip other port", 1, 0, "hello", 0, 0,
       rtc::SocketAddress("127.0.0.1", 40009), true},
      {"indication from ip without permission", 1, 0, "hello", 0, 0, stranger,
       false},
  };
  MakePort();
  Allocate();
  Connection* conn =
      port_->CreateConnection(Peer(peer_), PortInterface::ORIGIN_MESSAGE);
  ASSERT_TRUE(conn);
  std::vector<std::string> received;
  struct Listener : public rtc::SignalReceiver {
    std::vector<std::string>* out;
    void OnConn(Connection*, const char* d, size_t n, int64_t) {
      out->push_back(std::string(d, n));
    }
    void OnPort(PortInterface*,
                const char* d,
                size_t n,
                const rtc::SocketAddress&) {
      out->push_back(std::string(d, n));
    }
  } listener;
  listener.out = &received;
  conn->SignalReadPacket.Connect(&listener, &Listener::OnConn);
  port_->SignalReadPacket.Connect(&listener, &Listener::OnPort);
  port_->EnablePortPackets();
  for (const InboundCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    received.clear();
    std::string packet;
    if (tc.kind == 0) {
      packet = ChannelData(tc.channel, tc.payload);
      const size_t len = tc.payload.size() + tc.declared_extra;
      packet[2] = static_cast<char>(len >> 8);
      packet[3] = static_cast<char>(len & 0xFF);
      packet += std::string(tc.padding, '\0');
    } else {
      TurnMessage msg;
      msg.SetType(TURN_DATA_INDICATION);
      msg.SetTransactionID("0123456789ab");
      AddXorAddress(&msg, STUN_ATTR_XOR_PEER_ADDRESS, tc.from);
      AddString(&msg, STUN_ATTR_DATA, tc.payload);
      packet = turn_port_test_util::Write(msg);
    }
    Deliver(packet);
    if (tc.delivered) {
      ASSERT_EQ(1u, received.size());
      EXPECT_EQ(tc.payload, received[0]);
    } else {
      EXPECT_TRUE(received.empty());
    }
  }
}

TEST_F(TurnPortTest, ConnectionNeedsRelayCandidateOfTheSameFamily) {
  MakePort();
  // No allocation yet: no relay candidate.
  EXPECT_EQ(nullptr, port_->CreateConnection(Peer(peer_),
                                             PortInterface::ORIGIN_MESSAGE));
  Allocate();
  EXPECT_EQ(nullptr, port_->CreateConnection(
                         Peer(rtc::SocketAddress("2001:db8::5", 4000)),
                         PortInterface::ORIGIN_MESSAGE));
  Candidate tcp = Peer(peer_);
  tcp.set_protocol(TCP_PROTOCOL_NAME);
  EXPECT_EQ(nullptr,
            port_->CreateConnection(tcp, PortInterface::ORIGIN_MESSAGE));
  EXPECT_EQ(0u, port_->entry_count());
}

TEST_F(TurnPortTest, FailedSocketSendReturnsMinusOne) {
  MakePort();
  Allocate();
  ASSERT_TRUE(
      port_->CreateConnection(Peer(peer_), PortInterface::ORIGIN_MESSAGE));
  shared_.fail_sends = true;
  EXPECT_EQ(-1, port_->SendTo("x", 1, peer_, rtc::PacketOptions(), true));
}

TEST_F(TurnPortTest, CustomizerSeesEveryRequestAndCanRefuseChannelData) {
  RefusingCustomizer customizer;
  MakePort(&customizer);
  Allocate();
  // Two ALLOCATEs and the REFRESH already handed to the request manager.
  EXPECT_EQ(3, customizer.modified);
  port_->CreateConnection(Peer(peer_), PortInterface::ORIGIN_MESSAGE);
  auto permission = TakeOne(TURN_CREATE_PERMISSION_REQUEST);
  ASSERT_TRUE(permission->GetByteString(STUN_ATTR_SOFTWARE));
  Deliver(Answer(*permission, TURN_CREATE_PERMISSION_RESPONSE, nullptr, key_));
  port_->SendTo("data", 4, peer_, rtc::PacketOptions(), true);
  auto sent = TakeSent();
  ASSERT_EQ(2u, sent.size());
  Deliver(Answer(*sent[0], TURN_CHANNEL_BIND_RESPONSE, nullptr, key_));
  // Bound, but the customizer refuses ChannelData: still an indication.
  port_->SendTo("data", 4, peer_, rtc::PacketOptions(), true);
  auto after = TakeOne(TURN_SEND_INDICATION);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->GetByteString(STUN_ATTR_SOFTWARE));
  // The release goes through the customizer too: the port goes first.
  DestroyPort();
}

TEST_F(TurnPortTest, DestructionReleasesTheAllocation) {
  MakePort();
  Allocate();
  TakeSent();
  port_->Destroy();
  auto sent = TakeSent();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(TURN_REFRESH_REQUEST, sent[0]->type());
  ASSERT_TRUE(sent[0]->GetUInt32(STUN_ATTR_TURN_LIFETIME));
  EXPECT_EQ(0u, sent[0]->GetUInt32(STUN_ATTR_TURN_LIFETIME)->value());
}

TEST_F(TurnPortTest, OptionsAreKeptUntilTheSocketExists) {
  port_ = new TurnPort(
      thread_, &factory_, network_.get(), 0, 0, "ufrag",
      "password0123456789012345", ProtocolAddress(server_, PROTO_UDP),
      RelayCredentials(kUser, kPassword), 0, "", {}, {}, nullptr, nullptr);
  port_->SignalDestroyed.Connect(static_cast<TurnPortTest*>(this),
                                 &TurnPortTest::OnPortDestroyed);
  int value = 0;
  EXPECT_EQ(-1, port_->GetOption(rtc::Socket::OPT_DSCP, &value));
  EXPECT_EQ(0, port_->SetOption(rtc::Socket::OPT_DSCP, 34));
  EXPECT_EQ(0, port_->SetOption(rtc::Socket::OPT_DSCP, 46));
  EXPECT_EQ(0, port_->GetOption(rtc::Socket::OPT_DSCP, &value));
  EXPECT_EQ(46, value);
  EXPECT_EQ(46, port_->StunDscpValue());
  port_->PrepareAddress();
  Pump();
  ASSERT_EQ(1u, from_sink_.size());
  ASSERT_TRUE(port_->socket());
}

TEST_F(TurnPortTest, CredentialsNeverReachTheLog) {
  rtc::test::CapturingLogSink sink(rtc::LS_VERBOSE);
  MakePort();
  Allocate();
  port_->CreateConnection(Peer(peer_), PortInterface::ORIGIN_MESSAGE);
  RunFor(600000);
  port_->Destroy();
  Pump();
  ASSERT_FALSE(sink.lines().empty());
  EXPECT_EQ(0, sink.Count(kPassword));
  EXPECT_EQ(0, sink.Count(kUser));
  EXPECT_EQ(0, sink.Count(rtc::hex_encode(key_)));
}

TEST(TurnPortUrlTest, ReconstructedUrlTable) {
  struct Case {
    ProtocolType proto;
    const char* address;
    const char* url;
  };
  const Case cases[] = {
      {PROTO_UDP, "192.0.2.1", "turn:192.0.2.1:3478?transport=udp"},
      {PROTO_TCP, "192.0.2.1", "turn:192.0.2.1:3478?transport=tcp"},
      {PROTO_SSLTCP, "192.0.2.1", "turns:192.0.2.1:3478?transport=tcp"},
      {PROTO_TLS, "2001:db8::1", "turns:2001:db8::1:3478?transport=tcp"},
  };
  rtc::Thread* thread = rtc::Thread::Current();
  std::unique_ptr<rtc::Network> network(port_test_util::NewLoopbackNetwork());
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.url);
    TurnPort port(
        thread, nullptr, network.get(), nullptr, "u", "p",
        ProtocolAddress(rtc::SocketAddress(tc.address, 3478), tc.proto),
        RelayCredentials("a", "b"), 0, "", nullptr);
    EXPECT_EQ(tc.url, port.ReconstructedServerUrl());
  }
}

}  // namespace turn_port_test
}  // namespace vexo
