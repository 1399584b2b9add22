#include "stats/dc_message_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"

namespace vexo {
namespace dc_message_stats_test_unit {

struct Drained {
  std::vector<DcUserMessageEntry> users;
  std::vector<DcRoomMessageEntry> rooms;
};

Drained Drain(DcMessageStats* stats) {
  Drained d;
  stats->GetDocObject(&d.users, &d.rooms);
  return d;
}

class DcMessageStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEngineLogSink([this](int32_t, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      lines_.push_back(tag + "|" + function + "|" + text);
    });
  }
  void TearDown() override { SetEngineLogSink(nullptr); }

  DcMessageStats stats_;
  std::vector<std::string> lines_;
};

// Bounds are 201/401/801/2001 ms and cumulative.
TEST_F(DcMessageStatsTest, LatencyBuckets) {
  struct Row {
    int64_t latency;
    int32_t b201, b401, b801, b2001;
  };
  const Row rows[] = {
      {150, 1, 1, 1, 1},  {201, 1, 1, 1, 1}, {202, 0, 1, 1, 1},
      {401, 0, 1, 1, 1},  {402, 0, 0, 1, 1}, {2001, 0, 0, 0, 1},
      {2002, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    DcMessageStats stats;
    stats.OnMessageAcked("peer", row.latency, 0, 0, kDcMessageUser, 0);
    Drained d = Drain(&stats);
    ASSERT_EQ(1u, d.users.size()) << row.latency;
    const DcUserMessageEntry& e = d.users[0];
    EXPECT_EQ(row.b201, *e.within_201ms) << row.latency;
    EXPECT_EQ(row.b401, *e.within_401ms) << row.latency;
    EXPECT_EQ(row.b801, *e.within_801ms) << row.latency;
    EXPECT_EQ(row.b2001, *e.within_2001ms) << row.latency;
  }
}

TEST_F(DcMessageStatsTest, ZeroMinimumCountsAsUnset) {
  stats_.OnMessageAcked("p", 0, 0, 0, kDcMessageUser, 0);
  stats_.OnMessageAcked("p", 90, 0, 0, kDcMessageUser, 0);
  stats_.OnMessageAcked("p", 40, 0, 0, kDcMessageUser, 0);
  Drained d = Drain(&stats_);
  ASSERT_EQ(1u, d.users.size());
  EXPECT_EQ(40, *d.users[0].min_latency);
  EXPECT_EQ(90, *d.users[0].max_latency);
  EXPECT_EQ(130, *d.users[0].latency_sum);
  EXPECT_EQ(3, *d.users[0].acknowledged);
}

TEST_F(DcMessageStatsTest, RemainderOnlyWithServerTimes) {
  stats_.OnMessageAcked("p", 100, 0, 0, kDcMessageUser, 0);    // No times.
  stats_.OnMessageAcked("p", 100, 30, 20, kDcMessageUser, 0);  // 50 left.
  stats_.OnMessageAcked("p", 40, 30, 20, kDcMessageUser, 0);   // Negative.
  Drained d = Drain(&stats_);
  ASSERT_EQ(1u, d.users.size());
  EXPECT_EQ(50, *d.users[0].remainder_sum);
  EXPECT_EQ(40, *d.users[0].s2s_sum);
  EXPECT_EQ(60, *d.users[0].s2e_sum);
}

TEST_F(DcMessageStatsTest, SentRecordKeepsItsIdentityAndCountsOctets) {
  stats_.OnMessageSent("bob", "alice", "r1", kDcMessageUser, true, 10, 1);
  stats_.OnMessageSent("bob", "other", "r2", kDcMessageUser, false, 5, 1);
  stats_.OnMessageSent("", "alice", "", kDcMessageServer, false, 7, 0);
  Drained d = Drain(&stats_);
  ASSERT_EQ(2u, d.users.size());
  // Channel type 0 first, so the server message (empty peer) leads.
  EXPECT_EQ("", *d.users[0].peer_user_id);
  EXPECT_EQ(kDcMessageServer, *d.users[0].kind);
  EXPECT_EQ(1, *d.users[0].channel_type);
  const DcUserMessageEntry& bob = d.users[1];
  EXPECT_EQ(2, *bob.sent);
  EXPECT_EQ(1, *bob.binary_sent);
  EXPECT_EQ(15, *bob.sent_octets);
  EXPECT_EQ("alice", *bob.user_id);
  EXPECT_EQ("r1", *bob.room_id);
  EXPECT_EQ(2, *bob.channel_type);
  EXPECT_FALSE(bob.failed_code1);  // No failures: absent.
  EXPECT_FALSE(bob.within_201ms);  // Nothing acknowledged: absent.
  EXPECT_FALSE(bob.unused_8);
}

TEST_F(DcMessageStatsTest, UnknownChannelTypeCountsAsZero) {
  stats_.OnMessageSent("p", "me", "", kDcMessageUser, false, 1, 7);
  stats_.OnMessageSent("p", "me", "", kDcMessageUser, false, 1, 0);
  Drained d = Drain(&stats_);
  ASSERT_EQ(1u, d.users.size());
  EXPECT_EQ(2, *d.users[0].sent);
}

TEST_F(DcMessageStatsTest, ChannelTypesAndKindsGiveSeparateEntries) {
  stats_.OnMessageSent("p", "me", "", kDcMessageUser, false, 1, 0);
  stats_.OnMessageSent("p", "me", "", kDcMessageUser, false, 1, 2);
  stats_.OnMessageReceived("p", "me", "", kDcMessageServer, 3, 2);
  Drained d = Drain(&stats_);
  ASSERT_EQ(3u, d.users.size());
  EXPECT_EQ(1, *d.users[0].channel_type);
  EXPECT_EQ(3, *d.users[1].channel_type);
  EXPECT_EQ(kDcMessageUser, *d.users[1].kind);
  EXPECT_EQ(kDcMessageServer, *d.users[2].kind);
  EXPECT_EQ(3, *d.users[2].received_octets);
}

TEST_F(DcMessageStatsTest, FailureCodes) {
  const int32_t codes[] = {1, 2, 3, 4, 102, 55};
  for (int32_t code : codes)
    stats_.OnMessageFailed("p", kDcMessageUser, code, 0);
  stats_.OnMessageSent("p", "me", "", kDcMessageUser, false, 1, 0);
  Drained d = Drain(&stats_);
  ASSERT_EQ(1u, d.users.size());
  const DcUserMessageEntry& e = d.users[0];
  EXPECT_EQ(6, *e.failed);
  EXPECT_EQ(1, *e.failed_code1);
  EXPECT_EQ(1, *e.failed_code2);
  EXPECT_EQ(1, *e.failed_code3);
  EXPECT_EQ(1, *e.failed_code4);
  EXPECT_EQ(1, *e.failed_code102);
}

// A record with failures only is no entry; its failures carry over while
// no report produced anything, and are zeroed by one that did.
TEST_F(DcMessageStatsTest, FailuresOnlyCarryOverUntilAReport) {
  stats_.OnMessageFailed("quiet", kDcMessageUser, 1, 0);
  Drained first = Drain(&stats_);
  EXPECT_TRUE(first.users.empty());
  stats_.OnMessageSent("quiet", "me", "", kDcMessageUser, false, 1, 0);
  Drained second = Drain(&stats_);
  ASSERT_EQ(1u, second.users.size());
  EXPECT_EQ(1, *second.users[0].failed);
  // Everything was reset after the report.
  stats_.OnMessageSent("quiet", "x", "y", kDcMessageUser, false, 1, 0);
  Drained third = Drain(&stats_);
  ASSERT_EQ(1u, third.users.size());
  EXPECT_EQ(0, *third.users[0].failed);
  EXPECT_EQ(1, *third.users[0].sent);
  // The failure made the record, with empty identity texts, and a record's
  // identity never changes.
  EXPECT_EQ("", *third.users[0].user_id);
}

TEST_F(DcMessageStatsTest, RoomMessages) {
  stats_.OnRoomMessageAcked("r9", 50);  // No record yet: dropped.
  stats_.OnRoomMessageFailed("r9", 102);
  stats_.OnRoomMessageSent("u1", "r9", true, 100);
  stats_.OnRoomMessageAcked("r9", 300);
  stats_.OnRoomMessageFailed("r9", 102);
  stats_.OnRoomMessageFailed("r9", 1);
  Drained d = Drain(&stats_);
  ASSERT_EQ(1u, d.rooms.size());
  const DcRoomMessageEntry& e = d.rooms[0];
  EXPECT_EQ("r9", *e.room_id);
  EXPECT_EQ(1, *e.sent);
  EXPECT_EQ(1, *e.binary_sent);
  EXPECT_EQ(1, *e.acknowledged);
  EXPECT_EQ(300, *e.latency_sum);
  EXPECT_EQ(2, *e.failed);
  EXPECT_EQ(1, *e.failed_code102);
  EXPECT_EQ(0, *e.within_201ms);
  EXPECT_EQ(1, *e.within_401ms);
  EXPECT_EQ("u1", *e.user_id);
  EXPECT_EQ(1, *e.channel_type);
  EXPECT_EQ(100, *e.sent_octets);
  EXPECT_FALSE(e.unused_18);
}

TEST_F(DcMessageStatsTest, ReceivedRoomMessagesAreLoggedAndReset) {
  stats_.OnRoomMessageReceived("u2", "u1", "r9", 20);
  stats_.OnRoomMessageReceived("u2", "u1", "r9", 22);
  Drained d = Drain(&stats_);
  EXPECT_TRUE(d.users.empty());
  EXPECT_TRUE(d.rooms.empty());
  ASSERT_EQ(1u, lines_.size());
  EXPECT_EQ(
      "Rtm|GetDocObject|room message received: , local user id: u1, "
      "peer_user_id: u2, room_id: r9, dc_recv_total: 2, dc_recv_bytes: 42",
      lines_[0]);
  Drain(&stats_);
  EXPECT_EQ(1u, lines_.size());  // Counters were reset.
}

// Feeding threads and a draining thread: every message sent is reported
// exactly once across the drains.
TEST_F(DcMessageStatsTest, ConcurrentFeedingAndDraining) {
  constexpr int kPerThread = 2000;
  int64_t reported = 0;
  std::thread feeders[2];
  for (int t = 0; t < 2; ++t) {
    feeders[t] = std::thread([this, t] {
      for (int i = 0; i < kPerThread; ++i) {
        stats_.OnMessageSent("peer" + std::to_string(t), "me", "", 1, false, 1,
                             t);
        stats_.OnRoomMessageSent("me", "room", false, 1);
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    Drained d = Drain(&stats_);
    for (const auto& e : d.users)
      reported += *e.sent;
    for (const auto& e : d.rooms)
      reported += *e.sent;
  }
  for (std::thread& f : feeders)
    f.join();
  Drained last = Drain(&stats_);
  for (const auto& e : last.users)
    reported += *e.sent;
  for (const auto& e : last.rooms)
    reported += *e.sent;
  EXPECT_EQ(4 * kPerThread, reported);
}

TEST_F(DcMessageStatsTest, NoTrafficProducesNothing) {
  Drained d = Drain(&stats_);
  EXPECT_TRUE(d.users.empty());
  EXPECT_TRUE(d.rooms.empty());
  EXPECT_TRUE(lines_.empty());
}

}  // namespace dc_message_stats_test_unit
}  // namespace vexo
