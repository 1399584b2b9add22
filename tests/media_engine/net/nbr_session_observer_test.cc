#include "media_engine/net/nbr_session_observer.h"

#include <gtest/gtest.h>

#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

// Sends `octets` every 10 ms from `start_ms` for `duration_ms`.
void ObserverFeed(NBRSessionObserver& observer,
                  uint32_t ssrc,
                  int32_t type,
                  int32_t octets,
                  uint8_t counted,
                  int64_t start_ms,
                  int64_t duration_ms) {
  for (int64_t t = start_ms; t < start_ms + duration_ms; t += 10)
    observer.OnPacketSent(ssrc, type, octets, counted, t);
}

TEST(NBRSessionObserverTest, RatesFollowPacketTypesAndCountedFlag) {
  NBRSessionObserver observer(7, 1, 2);
  // 1000 octets per 10 ms = 800 kbps per type.
  for (int64_t t = 1000; t < 3000; t += 10) {
    observer.OnPacketSent(1, kSessionPacketMedia, 1000, 1, t);
    observer.OnPacketSent(1, kSessionPacketProtection, 500, 1, t);
    observer.OnPacketSent(2, kSessionPacketRetransmission, 250, 1, t);
    observer.OnPacketSent(2, kSessionPacketType7, 100, 1, t);
    observer.OnPacketSent(2, kSessionPacketType8, 100, 1, t);
    observer.OnPacketSent(2, kSessionPacketType3, 100, 1, t);
    observer.OnPacketSent(1, kSessionPacketMedia, 1000, 0, t);
  }
  const SessionRates counted = observer.Rates(2990, 1);
  EXPECT_NEAR(counted.media_bps, 800000, 8000);
  EXPECT_NEAR(counted.protection_bps, 400000, 4000);
  EXPECT_NEAR(counted.retransmission_bps, 200000, 2000);
  EXPECT_NEAR(counted.type7_bps, 80000, 1000);
  EXPECT_NEAR(counted.type8_bps, 80000, 1000);
  EXPECT_NEAR(counted.type3_bps, 80000, 1000);
  const SessionRates uncounted = observer.Rates(2990, 0);
  EXPECT_NEAR(uncounted.media_bps, 800000, 8000);
  EXPECT_EQ(uncounted.protection_bps, 0);

  const SessionRates one = observer.RatesForSsrc(1, 2990, 1);
  EXPECT_NEAR(one.media_bps, 800000, 8000);
  EXPECT_EQ(one.retransmission_bps, 0);
  // The uncounted media did not feed the short media window either.
  EXPECT_NEAR(observer.MediaRate(2990), 800000, 30000);
}

TEST(NBRSessionObserverTest, UncountedMediaLeavesMediaRateAlone) {
  NBRSessionObserver observer(1, 0, 2);
  ObserverFeed(observer, 5, kSessionPacketMedia, 1000, 0, 1000, 500);
  EXPECT_EQ(observer.MediaRate(1490), 0u);
}

TEST(NBRSessionObserverTest, IdleSsrcEntriesExpireAfter10001Ms) {
  struct Case {
    int64_t next_packet_ms;
    bool kept;
  };
  for (const Case& c : {Case{11000, true}, Case{11001, false}}) {
    NBRSessionObserver observer(1, 0, 2);
    observer.OnPacketSent(9, kSessionPacketMedia, 1000, 1, 1000);
    observer.OnPacketSent(9, kSessionPacketMedia, 1000, 1, 1000);
    // Another SSRC's packet triggers the pruning.
    observer.OnPacketSent(3, kSessionPacketMedia, 10, 1, c.next_packet_ms);
    // A pruned entry starts a fresh statistic: one sample has no rate yet.
    observer.OnPacketSent(9, kSessionPacketMedia, 1000, 1, c.next_packet_ms);
    const SessionRates rates = observer.RatesForSsrc(9, c.next_packet_ms, 1);
    EXPECT_EQ(rates.media_bps > 0, c.kept) << c.next_packet_ms;
  }
}

TEST(NBRSessionObserverTest, SetStateOrdersTargetsAndZeroesWithoutB) {
  struct Case {
    uint32_t a, b, min, max;
  };
  const Case cases[] = {{300000, 200000, 200000, 300000},
                        {200000, 300000, 200000, 300000},
                        {500000, 0, 0, 0},
                        {0, 400000, 0, 400000}};
  for (const Case& c : cases) {
    NBRSessionObserver observer(1, 0, 2);
    observer.SetState(true, c.a, c.b, 11, 33, 22, 0);
    const SessionState state = observer.GetState();
    EXPECT_EQ(state.min_target_bps, c.min);
    EXPECT_EQ(state.max_target_bps, c.max);
    EXPECT_EQ(state.value_a, 11);
    EXPECT_EQ(state.value_b, 22);
    EXPECT_EQ(state.value_c, 33);
    EXPECT_TRUE(state.state_flag);
  }
}

TEST(NBRSessionObserverTest, StateRecentWithin5000MsOfLastPacket) {
  NBRSessionObserver observer(1, 0, 2);
  observer.SetState(false, 1, 2, 0, 0, 0, 100);
  EXPECT_FALSE(observer.GetState().has_state);
  observer.OnPacketSent(1, kSessionPacketMedia, 100, 1, 1000);
  observer.SetState(false, 1, 2, 0, 0, 0, 5999);
  EXPECT_TRUE(observer.GetState().has_state);
  EXPECT_TRUE(observer.GetState().state_recent);
  observer.SetState(false, 1, 2, 0, 0, 0, 6000);
  EXPECT_TRUE(observer.GetState().has_state);
  EXPECT_FALSE(observer.GetState().state_recent);
}

TEST(NBRSessionObserverTest, SetMediaWindowRestartsMediaStatistic) {
  NBRSessionObserver observer(1, 0, 2);
  ObserverFeed(observer, 1, kSessionPacketMedia, 1000, 1, 1000, 400);
  EXPECT_GT(observer.MediaRate(1390), 0u);
  observer.SetMediaWindow(500);
  EXPECT_EQ(observer.MediaRate(1390), 0u);
  ObserverFeed(observer, 1, kSessionPacketMedia, 1000, 1, 1400, 600);
  EXPECT_NEAR(observer.MediaRate(1990), 800000, 30000);
}

TEST(NBRSessionObserverTest, ReceiveSideTypesAreReportedWhenRead) {
  test::LogCapture logs;
  NBRSessionObserver observer(1, 0, 2);
  ObserverFeed(observer, 1, 5, 1000, 1, 1000, 100);
  ObserverFeed(observer, 1, 6, 1000, 1, 1000, 100);
  EXPECT_FALSE(
      logs.Contains("Unknown packet type when updating session statistic"));
  const SessionRates rates = observer.Rates(1090, 1);
  EXPECT_EQ(rates.media_bps + rates.protection_bps + rates.retransmission_bps +
                rates.type3_bps + rates.type7_bps + rates.type8_bps,
            0);
  EXPECT_EQ(logs.Count("Unknown packet type when updating session statistic"),
            2);
}

}  // namespace
}  // namespace nbr
