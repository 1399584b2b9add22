#include "pc/ice/connection.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "gtest/gtest.h"
#include "pc/ice/port.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace connection_test {

using port_test_util::MakePingErrorResponse;
using port_test_util::MakePingResponse;
using port_test_util::ParseIce;
using port_test_util::RecordingPort;
using port_test_util::ScopedManualClock;
using port_test_util::Seal;

const char kConnTestUfrag[] = "lfrag";
const char kConnTestPassword[] = "localpassword0123456789a";
const char kConnTestRemoteUfrag[] = "rfrag";
const char kConnTestRemotePassword[] = "remotepassword0123456789";

class ConnectionTest : public ::testing::Test, public rtc::SignalReceiver {
 protected:
  ConnectionTest()
      : thread_(rtc::Thread::Current()),
        network_(port_test_util::NewLoopbackNetwork()),
        local_("127.0.0.1", 5000),
        remote_("127.0.0.1", 6000) {
    port_ = new RecordingPort(thread_, network_.get(), local_, kConnTestUfrag,
                              kConnTestPassword);
    port_->SignalRoleConflict.Connect(this, &ConnectionTest::OnRoleConflict);
    port_->SetIceRole(ICEROLE_CONTROLLING);
    port_->SetIceTiebreaker(42);
    port_->PrepareAddress();
    Candidate remote(1, UDP_PROTOCOL_NAME, remote_, 2000, kConnTestRemoteUfrag,
                     kConnTestRemotePassword, LOCAL_PORT_TYPE, 0, "1");
    conn_ = port_->CreateConnection(remote, PortInterface::ORIGIN_MESSAGE);
    conn_->SignalDestroyed.Connect(this, &ConnectionTest::OnConnDestroyed);
    conn_->SignalNominated.Connect(this, &ConnectionTest::OnNominated);
    conn_->SignalStunErrorResponse.Connect(this, &ConnectionTest::OnStunError);
    conn_->SignalUnreliableWithMedia.Connect(
        this, &ConnectionTest::OnUnreliableWithMedia);
    conn_->SignalReadPacket.Connect(this, &ConnectionTest::OnReadPacket);
  }

  ~ConnectionTest() override {
    port_->Destroy();
    thread_->ProcessMessages(0);
  }

  void OnRoleConflict(PortInterface*) { ++role_conflicts_; }
  void OnConnDestroyed(Connection*) { conn_destroyed_ = true; }
  void OnNominated(Connection* conn) {
    nominations_.push_back(conn->remote_nomination());
  }
  void OnStunError(Connection*, int code) { stun_errors_.push_back(code); }
  void OnUnreliableWithMedia(Connection*, int, int64_t since_data) {
    media_alive_.push_back(since_data);
  }
  void OnReadPacket(Connection*, const char*, size_t size, int64_t) {
    read_sizes_.push_back(size);
  }

  int64_t Now() const { return rtc::TimeMillis(); }

  // Pings, lets `rtt` pass and answers the ping (mapped to the local
  // candidate's own address unless told otherwise).
  void PingAndAnswer(int rtt) { PingAndAnswerMapped(rtt, local_); }
  void PingAndAnswerMapped(int rtt, const rtc::SocketAddress& mapped) {
    conn_->Ping(Now());
    const std::string ping = port_->sent.back().data;
    clock_.AdvanceMs(rtt);
    conn_->OnReadPacket(
        MakePingResponse(ping, mapped, kConnTestRemotePassword).data(),
        MakePingResponse(ping, mapped, kConnTestRemotePassword).size(), -1);
  }

  std::unique_ptr<IceMessage> LastSent() {
    return ParseIce(port_->sent.back().data);
  }

  // A binding request from the peer to this connection.
  std::string PeerRequest(int nomination_attr, bool use_candidate) {
    auto msg = port_test_util::MakeBindingRequest(std::string(kConnTestUfrag) +
                                                  ":" + kConnTestRemoteUfrag);
    msg->AddAttribute(
        std::make_unique<StunUInt64Attribute>(STUN_ATTR_ICE_CONTROLLING, 99));
    if (use_candidate) {
      msg->AddAttribute(
          std::make_unique<StunOctetStringAttribute>(STUN_ATTR_USE_CANDIDATE));
    }
    if (nomination_attr >= 0) {
      msg->AddAttribute(std::make_unique<StunUInt32Attribute>(
          STUN_ATTR_NOMINATION, static_cast<uint32_t>(nomination_attr)));
    }
    return Seal(msg.get(), kConnTestPassword);
  }

  void Deliver(const std::string& octets) {
    conn_->OnReadPacket(octets.data(), octets.size(), -1);
  }

  ScopedManualClock clock_;
  rtc::Thread* thread_;
  std::unique_ptr<rtc::Network> network_;
  rtc::SocketAddress local_;
  rtc::SocketAddress remote_;
  RecordingPort* port_;
  Connection* conn_;
  bool conn_destroyed_ = false;
  int role_conflicts_ = 0;
  std::vector<uint32_t> nominations_;
  std::vector<int> stun_errors_;
  std::vector<int64_t> media_alive_;
  std::vector<size_t> read_sizes_;
};

TEST_F(ConnectionTest, PingCarriesCheckAttributes) {
  port_->set_send_retransmit_count_attribute(true);
  conn_->set_use_candidate_attr(true);
  conn_->set_nomination(3);
  conn_->Ping(Now());
  ASSERT_EQ(1u, port_->sent.size());
  const std::string& octets = port_->sent[0].data;
  EXPECT_EQ(remote_, port_->sent[0].to);
  EXPECT_FALSE(port_->sent[0].payload);
  EXPECT_EQ(2, port_->sent[0].packet_type);
  EXPECT_TRUE(StunMessage::ValidateMessageIntegrity(
      octets.data(), octets.size(), kConnTestRemotePassword));
  EXPECT_TRUE(StunMessage::ValidateFingerprint(octets.data(), octets.size()));
  auto msg = ParseIce(octets);
  ASSERT_TRUE(msg);
  EXPECT_EQ(STUN_BINDING_REQUEST, msg->type());
  EXPECT_EQ("rfrag:lfrag", msg->GetByteString(STUN_ATTR_USERNAME)->GetString());
  EXPECT_EQ(0u, msg->GetUInt32(STUN_ATTR_RETRANSMIT_COUNT)->value());
  EXPECT_EQ((7u << 16) | 0u, msg->GetUInt32(STUN_ATTR_NETWORK_INFO)->value());
  EXPECT_EQ(42u, msg->GetUInt64(STUN_ATTR_ICE_CONTROLLING)->value());
  EXPECT_EQ(nullptr, msg->GetUInt64(STUN_ATTR_ICE_CONTROLLED));
  EXPECT_NE(nullptr, msg->GetByteString(STUN_ATTR_USE_CANDIDATE));
  EXPECT_EQ(3u, msg->GetUInt32(STUN_ATTR_NOMINATION)->value());
  const uint32_t local_priority = port_->Candidates()[0].priority();
  EXPECT_EQ((110u << 24) | (local_priority & 0xFFFFFF),
            msg->GetUInt32(STUN_ATTR_PRIORITY)->value());
  EXPECT_EQ(Connection::IceCandidatePairState::IN_PROGRESS, conn_->state());

  // A second outstanding ping counts one retransmission.
  conn_->Ping(Now());
  msg = LastSent();
  EXPECT_EQ(1u, msg->GetUInt32(STUN_ATTR_RETRANSMIT_COUNT)->value());
  EXPECT_EQ(2u, conn_->stats().sent_ping_requests_total);
}

TEST_F(ConnectionTest, ControlledPingCarriesControlledAndNoNomination) {
  port_->SetIceRole(ICEROLE_CONTROLLED);
  conn_->set_use_candidate_attr(true);
  conn_->set_nomination(2);
  conn_->Ping(Now());
  auto msg = LastSent();
  EXPECT_EQ(42u, msg->GetUInt64(STUN_ATTR_ICE_CONTROLLED)->value());
  EXPECT_EQ(nullptr, msg->GetUInt64(STUN_ATTR_ICE_CONTROLLING));
  EXPECT_EQ(nullptr, msg->GetByteString(STUN_ATTR_USE_CANDIDATE));
  EXPECT_EQ(nullptr, msg->GetUInt32(STUN_ATTR_NOMINATION));
}

TEST_F(ConnectionTest, ResponseMakesWritableAndSmoothsRtt) {
  PingAndAnswer(300);
  EXPECT_TRUE(conn_->writable());
  EXPECT_TRUE(conn_->receiving());
  EXPECT_EQ(Connection::IceCandidatePairState::SUCCEEDED, conn_->state());
  EXPECT_EQ(300, conn_->rtt());
  PingAndAnswer(100);
  EXPECT_EQ(250, conn_->rtt());
  EXPECT_FALSE(conn_->rtt_converged());
  PingAndAnswer(100);
  PingAndAnswer(100);
  EXPECT_FALSE(conn_->rtt_converged());
  PingAndAnswer(100);
  EXPECT_TRUE(conn_->rtt_converged());
  EXPECT_TRUE(conn_->stable(Now()));
  ConnectionInfo info = conn_->stats();
  EXPECT_EQ(5u, info.recv_ping_responses);
  EXPECT_EQ(700u, info.total_round_trip_time_ms);
  EXPECT_EQ(100u, info.current_round_trip_time_ms.value());
  EXPECT_EQ(1u, info.sent_ping_requests_before_first_response);
  EXPECT_DOUBLE_EQ(0.0, info.packet_loss);
}

TEST_F(ConnectionTest, AckedNominationFollowsAnsweredPing) {
  conn_->set_nomination(4);
  PingAndAnswer(50);
  EXPECT_EQ(4u, conn_->acked_nomination());
  // Once acknowledged the nomination is no longer sent.
  conn_->Ping(Now());
  EXPECT_EQ(nullptr, LastSent()->GetUInt32(STUN_ATTR_NOMINATION));
}

TEST_F(ConnectionTest, ResponseWithBadIntegrityIsDropped) {
  conn_->Ping(Now());
  const std::string response =
      MakePingResponse(port_->sent.back().data, local_, "wrongpassword");
  Deliver(response);
  EXPECT_FALSE(conn_->writable());
  EXPECT_EQ(1u, conn_->pings_since_last_response().size());
}

// Pings every 500 ms without an answer after a first answered ping with the
// given rtt; checks every millisecond. Returns the times (relative to the
// answer) at which the connection became unreliable and timed out.
struct TimelineCase {
  int rtt;
  int64_t expected_unreliable;
  int64_t expected_timeout;
};

TEST_F(ConnectionTest, WriteStateTimeline) {
  const TimelineCase cases[] = {{100, 5001, 6001}, {3000, 8001, 8001}};
  for (const TimelineCase& test : cases) {
    SCOPED_TRACE(test.rtt);
    // A fresh connection for each case.
    Candidate remote(1, UDP_PROTOCOL_NAME,
                     rtc::SocketAddress("127.0.0.1", 7000 + test.rtt), 2000,
                     kConnTestRemoteUfrag, kConnTestRemotePassword,
                     LOCAL_PORT_TYPE, 0, "1");
    Connection* conn =
        port_->CreateConnection(remote, PortInterface::ORIGIN_MESSAGE);
    conn->Ping(Now());
    const std::string ping = port_->sent.back().data;
    clock_.AdvanceMs(test.rtt);
    const std::string answer =
        MakePingResponse(ping, local_, kConnTestRemotePassword);
    conn->OnReadPacket(answer.data(), answer.size(), -1);
    ASSERT_TRUE(conn->writable());
    ASSERT_EQ(test.rtt, conn->rtt());
    int64_t unreliable_at = -1;
    int64_t timeout_at = -1;
    for (int64_t ms = 0; ms <= 9000; ++ms) {
      if (ms % 500 == 0)
        conn->Ping(Now());
      conn->UpdateState(Now());
      if (unreliable_at < 0 &&
          conn->write_state() == Connection::STATE_WRITE_UNRELIABLE) {
        unreliable_at = ms;
      }
      if (timeout_at < 0 &&
          conn->write_state() == Connection::STATE_WRITE_TIMEOUT) {
        timeout_at = ms;
        if (unreliable_at < 0)
          unreliable_at = ms;  // Both in one check.
      }
      clock_.AdvanceMs(1);
    }
    EXPECT_EQ(test.expected_unreliable, unreliable_at);
    EXPECT_EQ(test.expected_timeout, timeout_at);
    conn->Destroy();
    thread_->ProcessMessages(0);
  }
}

TEST_F(ConnectionTest, UnwritableMinChecksBelowOneIsTakenAsOne) {
  conn_->set_unwritable_min_checks(0);
  EXPECT_EQ(1, conn_->unwritable_min_checks());
  PingAndAnswer(100);
  conn_->Ping(Now());
  clock_.AdvanceMs(5001);
  conn_->UpdateState(Now());
  EXPECT_EQ(Connection::STATE_WRITE_UNRELIABLE, conn_->write_state());
  conn_->set_unwritable_min_checks(-3);
  EXPECT_EQ(1, conn_->unwritable_min_checks());
}

TEST_F(ConnectionTest, MediaKeepsUnreliableConnectionAlive) {
  conn_->set_media_timeout(8000);
  PingAndAnswer(100);
  for (int i = 0; i < 5; ++i) {
    conn_->Ping(Now());
    clock_.AdvanceMs(500);
  }
  clock_.AdvanceMs(2501);  // 5001 ms after the first unanswered ping.
  conn_->UpdateState(Now());
  ASSERT_EQ(Connection::STATE_WRITE_UNRELIABLE, conn_->write_state());
  clock_.AdvanceMs(100);
  Deliver(std::string(20, '\x16'));
  clock_.AdvanceMs(2000);
  conn_->UpdateState(Now());
  ASSERT_EQ(1u, media_alive_.size());
  EXPECT_EQ(2000, media_alive_[0]);
  EXPECT_EQ(Connection::STATE_WRITE_UNRELIABLE, conn_->write_state());
  // Not raised again without a new ping response.
  clock_.AdvanceMs(100);
  conn_->UpdateState(Now());
  EXPECT_EQ(1u, media_alive_.size());
  // No data for more than the media timeout: timed out.
  clock_.AdvanceMs(8001);
  conn_->UpdateState(Now());
  EXPECT_EQ(Connection::STATE_WRITE_TIMEOUT, conn_->write_state());
}

TEST_F(ConnectionTest, PrunedConnectionThatNeverReceivedDiesAfterTenSeconds) {
  conn_->Prune();
  EXPECT_TRUE(conn_->pruned());
  EXPECT_EQ(Connection::STATE_WRITE_TIMEOUT, conn_->write_state());
  clock_.AdvanceMs(10000);
  conn_->UpdateState(Now());
  thread_->ProcessMessages(0);
  EXPECT_FALSE(conn_destroyed_);
  clock_.AdvanceMs(1);
  conn_->UpdateState(Now());
  thread_->ProcessMessages(0);
  EXPECT_TRUE(conn_destroyed_);
  EXPECT_EQ(nullptr, port_->GetConnection(remote_));
}

TEST_F(ConnectionTest, ConnectionDiesThirtySecondsAfterLastReceived) {
  Deliver(std::string(20, '\x16'));
  clock_.AdvanceMs(30000);
  conn_->UpdateState(Now());
  thread_->ProcessMessages(0);
  EXPECT_FALSE(conn_destroyed_);
  clock_.AdvanceMs(1);
  conn_->UpdateState(Now());
  thread_->ProcessMessages(0);
  EXPECT_TRUE(conn_destroyed_);
}

TEST_F(ConnectionTest, NeverConnectedTimesOutAfterInactiveTimeout) {
  conn_->set_connected(false);
  clock_.AdvanceMs(6000);
  conn_->UpdateState(Now());
  EXPECT_EQ(Connection::STATE_WRITE_INIT, conn_->write_state());
  clock_.AdvanceMs(1);
  conn_->UpdateState(Now());
  EXPECT_EQ(Connection::STATE_WRITE_TIMEOUT, conn_->write_state());
}

TEST_F(ConnectionTest, ControlledSideFollowsNominationsUpwardOnly) {
  port_->SetIceRole(ICEROLE_CONTROLLED);
  port_->SetIceTiebreaker(7);
  Deliver(PeerRequest(-1, true));
  Deliver(PeerRequest(3, false));
  Deliver(PeerRequest(-1, true));
  Deliver(PeerRequest(0, false));
  EXPECT_EQ((std::vector<uint32_t>{1, 3}), nominations_);
  EXPECT_EQ(3u, conn_->remote_nomination());
  // Every accepted request was answered with a success response.
  auto response = LastSent();
  ASSERT_TRUE(response);
  EXPECT_EQ(STUN_BINDING_RESPONSE, response->type());
  EXPECT_EQ(4u, conn_->stats().recv_ping_requests);
  EXPECT_TRUE(conn_->receiving());
}

TEST_F(ConnectionTest, RequestWithWrongRemoteUfragIsUnauthorized) {
  auto msg = port_test_util::MakeBindingRequest(std::string(kConnTestUfrag) +
                                                ":intruder");
  Deliver(Seal(msg.get(), kConnTestPassword));
  auto response = LastSent();
  ASSERT_TRUE(response);
  EXPECT_EQ(401, response->GetErrorCodeValue());
  EXPECT_EQ(0u, conn_->stats().recv_ping_requests);
}

TEST_F(ConnectionTest, RequestRevivesTimedOutConnectionUnlessPruned) {
  port_->SetIceRole(ICEROLE_CONTROLLED);
  conn_->set_write_state(Connection::STATE_WRITE_TIMEOUT);
  Deliver(PeerRequest(-1, false));
  EXPECT_EQ(Connection::STATE_WRITE_INIT, conn_->write_state());
  conn_->Prune();
  Deliver(PeerRequest(-1, false));
  EXPECT_EQ(Connection::STATE_WRITE_TIMEOUT, conn_->write_state());
}

TEST_F(ConnectionTest, DataRevivesTimedOutConnectionUnlessPruned) {
  conn_->set_write_state(Connection::STATE_WRITE_TIMEOUT);
  Deliver(std::string(30, '\x90'));
  EXPECT_EQ(Connection::STATE_WRITE_INIT, conn_->write_state());
  EXPECT_EQ((std::vector<size_t>{30}), read_sizes_);
  conn_->Prune();
  Deliver(std::string(30, '\x90'));
  EXPECT_EQ(Connection::STATE_WRITE_TIMEOUT, conn_->write_state());
  EXPECT_EQ(2u, read_sizes_.size());
}

TEST_F(ConnectionTest, PeerReflexiveLocalCandidateIsLearnt) {
  const rtc::SocketAddress mapped("203.0.113.5", 40000);
  conn_->Ping(Now());
  auto ping = ParseIce(port_->sent.back().data);
  const uint32_t ping_priority = ping->GetUInt32(STUN_ATTR_PRIORITY)->value();
  const std::string answer = MakePingResponse(port_->sent.back().data, mapped,
                                              kConnTestRemotePassword);
  Deliver(answer);
  ASSERT_EQ(2u, port_->Candidates().size());
  const Candidate& prflx = conn_->local_candidate();
  EXPECT_EQ(PRFLX_PORT_TYPE, prflx.type());
  EXPECT_EQ(mapped, prflx.address());
  EXPECT_EQ(ping_priority, prflx.priority());
  EXPECT_EQ(local_, prflx.related_address());
  EXPECT_EQ(ComputeFoundation(PRFLX_PORT_TYPE, UDP_PROTOCOL_NAME, "", local_),
            prflx.foundation());
  EXPECT_EQ(8u, prflx.id().size());
  // The same mapped address again changes nothing.
  PingAndAnswerMapped(10, mapped);
  EXPECT_EQ(2u, port_->Candidates().size());
}

TEST_F(ConnectionTest, OwnMappedAddressKeepsLocalCandidate) {
  PingAndAnswer(10);
  EXPECT_EQ(1u, port_->Candidates().size());
  EXPECT_EQ(LOCAL_PORT_TYPE, conn_->local_candidate().type());
  EXPECT_FALSE(conn_->renomination_wanted());
}

TEST_F(ConnectionTest, SelectedConnectionWantsRenominationOnNewLocal) {
  conn_->set_selected(true);
  PingAndAnswerMapped(10, rtc::SocketAddress("203.0.113.5", 40000));
  EXPECT_TRUE(conn_->renomination_wanted());
}

struct ErrorCase {
  int code;
  bool destroyed;
  int role_conflicts;
};

TEST_F(ConnectionTest, ErrorResponseTable) {
  const ErrorCase cases[] = {
      {500, false, 0}, {401, false, 0}, {487, false, 1}, {400, true, 0}};
  for (const ErrorCase& test : cases) {
    SCOPED_TRACE(test.code);
    role_conflicts_ = 0;
    conn_->Ping(Now());
    Deliver(MakePingErrorResponse(port_->sent.back().data, test.code,
                                  kConnTestRemotePassword));
    thread_->ProcessMessages(0);
    EXPECT_EQ(test.destroyed, conn_destroyed_);
    EXPECT_EQ(test.role_conflicts, role_conflicts_);
    if (test.destroyed) {
      EXPECT_EQ((std::vector<int>{400}), stun_errors_);
      EXPECT_EQ(nullptr, port_->GetConnection(remote_));
    }
  }
}

TEST_F(ConnectionTest, PairPriorityFollowsRole) {
  const uint64_t local = port_->Candidates()[0].priority();
  const uint64_t remote = 2000;
  // Controlling: G = local (larger), D = remote.
  EXPECT_EQ((remote << 32) + ((2 * local + 1) & 0xFFFFFFFFull),
            conn_->priority());
  port_->SetIceRole(ICEROLE_CONTROLLED);
  // Controlled: G = remote, D = local; G < D.
  EXPECT_EQ((remote << 32) + ((2 * local) & 0xFFFFFFFFull), conn_->priority());
  port_->SetIceRole(ICEROLE_UNKNOWN);
  EXPECT_EQ(0u, conn_->priority());
}

TEST_F(ConnectionTest, SendCountsAndReportsErrorsAtMostEvery15Seconds) {
  struct Watcher : public rtc::SignalReceiver {
    std::vector<int> errors;
    void OnSendError(Connection*, int error) { errors.push_back(error); }
  } watcher;
  conn_->SignalSendError.Connect(&watcher, &Watcher::OnSendError);
  std::string rtp(100, '\0');
  rtp[0] = '\x80';
  rtp[1] = '\x60';
  EXPECT_EQ(100, conn_->Send(rtp.data(), rtp.size(), rtc::PacketOptions()));
  EXPECT_TRUE(port_->sent.back().payload);
  port_->send_result = -1;
  port_->error = 32;
  EXPECT_EQ(-1, conn_->Send(rtp.data(), rtp.size(), rtc::PacketOptions()));
  EXPECT_EQ(32, conn_->GetError());
  clock_.AdvanceMs(15000);
  conn_->Send(rtp.data(), rtp.size(), rtc::PacketOptions());
  clock_.AdvanceMs(1);
  conn_->Send(rtp.data(), rtp.size(), rtc::PacketOptions());
  EXPECT_EQ((std::vector<int>{32, 32}), watcher.errors);
  ConnectionInfo info = conn_->stats();
  EXPECT_EQ(4u, info.sent_total_packets);
  EXPECT_EQ(3u, info.sent_discarded_packets);
  EXPECT_EQ(100u, info.sent_total_octets);
  EXPECT_EQ(4u, info.sent_kinds.rtp_packets);
}

TEST_F(ConnectionTest, ToStringShowsStateLetters) {
  conn_->set_selected(true);
  PingAndAnswer(120);
  const std::string text = conn_->ToString();
  EXPECT_EQ(0u, text.find("Conn["));
  EXPECT_NE(std::string::npos, text.find("|CRWS|S|0|0|"));
  EXPECT_NE(std::string::npos, text.find("|120] Port["));
  EXPECT_EQ(std::string::npos, text.find(kConnTestRemotePassword));
}

TEST_F(ConnectionTest, LogDescriptionKeepsFirstValues) {
  const CandidatePairDescription first = conn_->ToLogDescription();
  EXPECT_EQ(1, first.local_candidate_type);
  EXPECT_EQ(1, first.local_network_type);  // Ethernet.
  EXPECT_EQ(1, first.local_address_family);
  EXPECT_EQ(1, first.candidate_pair_protocol);
  PingAndAnswerMapped(10, rtc::SocketAddress("203.0.113.5", 40000));
  EXPECT_EQ(PRFLX_PORT_TYPE, conn_->local_candidate().type());
  EXPECT_EQ(1, conn_->ToLogDescription().local_candidate_type);
}

// Packet classification of the statistics counters.
struct KindCase {
  const char* name;
  std::vector<uint8_t> head;  // First octets; the rest are zero.
  size_t size;
  int32_t kind;
};

TEST(ConnectionPacketKindTest, ClassificationTable) {
  const KindCase cases[] = {
      {"rtcp", {0x80, 0xC8}, 12, kPacketKindRtcp},
      {"rtp", {0x80, 0x60}, 12, kPacketKindRtp},
      {"short rtp", {0x80, 0x60}, 11, kPacketKindUnclassified},
      {"prefixed rtp", {0xC8, 0, 0, 0, 0x90, 0x60}, 20, kPacketKindRtp},
      {"prefixed data channel",
       {0xC8, 0, 0, 0, 0xC7},
       10,
       kPacketKindDataChannel},
      {"own kind 3", {0x13}, 5, kPacketKindOwn3},
      {"dtls", {0x16}, 13, kPacketKindDtls},
      {"short dtls", {0x16}, 12, kPacketKindUnclassified},
      {"single octet", {0xC8}, 1, kPacketKindUnclassified},
  };
  for (const KindCase& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<uint8_t> packet(test.size, 0);
    for (size_t i = 0; i < test.head.size() && i < packet.size(); ++i)
      packet[i] = test.head[i];
    PacketKindCounters counters;
    EXPECT_EQ(test.kind, counters.Classify(packet.data(), packet.size()));
    EXPECT_EQ(test.size, counters.largest_packet_size);
    EXPECT_EQ(test.kind, counters.largest_packet_kind);
  }
  PacketKindCounters counters;
  const uint8_t prefixed[20] = {0xC8, 0, 0, 0, 0x90, 0x60};
  counters.Classify(prefixed, sizeof(prefixed));
  EXPECT_EQ(1u, counters.rtp_prefixed);
  EXPECT_EQ(20u, counters.rtp_octets);
  EXPECT_EQ(kPacketKindUnclassified, counters.Classify(nullptr, 0));
}

TEST(ConnectionPacketLossTest, ResponseRateAndForgetting) {
  PacketLossEstimator estimator(3000, 30000);
  estimator.UpdateResponseRate(1000);
  EXPECT_DOUBLE_EQ(1.0, estimator.get_response_rate());
  estimator.ExpectResponse("a", 1000);
  estimator.ExpectResponse("b", 1000);
  estimator.ReceivedResponse("a", 1100);
  // "b" is young: not yet counted as lost.
  estimator.UpdateResponseRate(2000);
  EXPECT_DOUBLE_EQ(1.0, estimator.get_response_rate());
  estimator.UpdateResponseRate(4001);
  EXPECT_DOUBLE_EQ(0.5, estimator.get_response_rate());
  // Older than 30000 ms: forgotten.
  estimator.UpdateResponseRate(31001);
  EXPECT_EQ(0u, estimator.tracked_packet_count_for_testing());
  EXPECT_DOUBLE_EQ(1.0, estimator.get_response_rate());
}

}  // namespace connection_test
}  // namespace vexo
