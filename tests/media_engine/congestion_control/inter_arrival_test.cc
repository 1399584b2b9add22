#include "media_engine/congestion_control/inter_arrival.h"

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace inter_arrival_test {

// 125 ms in send-timestamp ticks (2^26 ticks per second).
constexpr uint32_t k125MsTicks = 1u << 23;

struct Deltas {
  bool ok = false;
  int64_t ts = 0;
  int64_t arrival = 0;
  int32_t size = 0;
};

Deltas Feed(InterArrival* ia,
            uint32_t ts,
            int64_t arrival,
            uint64_t size = 100) {
  Deltas d;
  d.ok = ia->ComputeDeltas(ts, arrival, arrival, size, &d.ts, &d.arrival,
                           &d.size, false);
  return d;
}

TEST(InterArrivalTest, FirstTwoGroupsYieldNothing) {
  InterArrival ia(InterArrival::kGroupLengthTicks, InterArrival::kMsPerTick,
                  true);
  EXPECT_FALSE(Feed(&ia, 0, 1000).ok);
  EXPECT_FALSE(Feed(&ia, k125MsTicks, 1125).ok);
  Deltas d = Feed(&ia, 2 * k125MsTicks, 1250, 300);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.ts, k125MsTicks);
  EXPECT_EQ(d.arrival, 125);
  EXPECT_EQ(d.size, 0);
}

TEST(InterArrivalTest, BurstGroupingComesBeforeGroupLength) {
  InterArrival ia(InterArrival::kGroupLengthTicks, InterArrival::kMsPerTick,
                  true);
  // 0.4 ms apart: each send delta rounds to 0 ms, so 20 packets (7.6 ms,
  // more than the 5 ms group length) stay one group.
  const uint32_t step = 26844;
  for (uint32_t i = 0; i < 20; ++i)
    EXPECT_FALSE(Feed(&ia, i * step, 1000 + i / 3).ok);
  const uint32_t group1_last = 19 * step;
  EXPECT_FALSE(Feed(&ia, group1_last + k125MsTicks, 1200).ok);
  Deltas d = Feed(&ia, group1_last + 2 * k125MsTicks, 1325);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.ts, k125MsTicks);
}

TEST(InterArrivalTest, ReorderedGroupsDroppedTwiceThenReset) {
  test::LogCapture logs;
  InterArrival ia(InterArrival::kGroupLengthTicks, InterArrival::kMsPerTick,
                  false);
  EXPECT_FALSE(Feed(&ia, 0, 1000).ok);
  EXPECT_FALSE(Feed(&ia, k125MsTicks, 900).ok);
  EXPECT_FALSE(Feed(&ia, 2 * k125MsTicks, 800).ok);
  EXPECT_FALSE(Feed(&ia, 3 * k125MsTicks, 700).ok);
  EXPECT_FALSE(logs.Contains("Packets are being reordered"));
  EXPECT_FALSE(Feed(&ia, 4 * k125MsTicks, 600).ok);
  EXPECT_TRUE(logs.Contains("Packets are being reordered"));
  // After the reset the next two groups yield nothing again.
  EXPECT_FALSE(Feed(&ia, 5 * k125MsTicks, 2000).ok);
  EXPECT_FALSE(Feed(&ia, 6 * k125MsTicks, 2125).ok);
  EXPECT_TRUE(Feed(&ia, 7 * k125MsTicks, 2250).ok);
}

TEST(InterArrivalTest, PlausibilityBoundIs200Ms) {
  for (int extra : {200, 201}) {
    test::LogCapture logs;
    InterArrival ia(InterArrival::kGroupLengthTicks, InterArrival::kMsPerTick,
                    true);
    Feed(&ia, 0, 1000);
    Feed(&ia, k125MsTicks, 1000 + 125 + extra);
    Deltas d = Feed(&ia, 2 * k125MsTicks, 5000);
    EXPECT_EQ(d.ok, extra == 200);
    EXPECT_EQ(logs.Contains("bypass packet by time diff too large:201"),
              extra == 201);
  }
}

TEST(InterArrivalTest, TimestampWrapGivesSmallPositiveDelta) {
  InterArrival ia(InterArrival::kGroupLengthTicks, InterArrival::kMsPerTick,
                  true);
  Feed(&ia, 0u - k125MsTicks, 1000);
  Feed(&ia, 0, 1125);
  Deltas d = Feed(&ia, k125MsTicks, 1250);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.ts, k125MsTicks);
}

TEST(InterArrivalTest, OutOfOrderPacketIsDropped) {
  InterArrival ia(InterArrival::kGroupLengthTicks, InterArrival::kMsPerTick,
                  true);
  Feed(&ia, k125MsTicks, 1000);
  EXPECT_FALSE(Feed(&ia, 0, 1001).ok);
}

TEST(InterArrivalTest, SendTimestampFromMs) {
  // 64 s wraps the 24-bit absolute send time.
  EXPECT_EQ(InterArrival::SendTimestampFromMs(0), 0u);
  EXPECT_EQ(InterArrival::SendTimestampFromMs(64000), 0u);
  EXPECT_EQ(InterArrival::SendTimestampFromMs(125), k125MsTicks);
}

}  // namespace inter_arrival_test
}  // namespace nbr
