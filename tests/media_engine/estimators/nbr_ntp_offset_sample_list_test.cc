#include "media_engine/estimators/nbr_ntp_offset_sample_list.h"

#include <vector>

#include "gtest/gtest.h"
#include "media_engine/estimators/nbr_remote_ntp_time_estimator.h"

namespace nbr {
namespace {

std::vector<int64_t> Rtts(const NBRNtpOffsetSampleList& list) {
  std::vector<int64_t> out;
  for (const auto& s : list)
    out.push_back(s.rtt_ms);
  return out;
}

TEST(NBRNtpOffsetSampleListTest, RangeAndOrder) {
  NBRNtpOffsetSampleList list;
  EXPECT_GE(list.capacity(), 11u);
  for (int64_t bad : {0, -5, 301})
    list.Add(bad, 1);
  EXPECT_TRUE(list.empty());
  list.Add(30, 1);
  list.Add(10, 2);
  list.Add(20, 3);
  list.Add(300, 4);
  list.Add(1, 5);
  EXPECT_EQ((std::vector<int64_t>{1, 10, 20, 30, 300}), Rtts(list));
  list.Add(20, 6);  // Equal RTTs keep their arrival order.
  EXPECT_EQ(3, list[2].offset_ms);
  EXPECT_EQ(6, list[3].offset_ms);
}

TEST(NBRNtpOffsetSampleListTest, KeepsTheTenSmallestWithoutAllocating) {
  NBRNtpOffsetSampleList list;
  for (int64_t rtt = 10; rtt <= 100; rtt += 10)
    list.Add(rtt, rtt);
  const auto* storage = &list[0];
  list.Add(200, 0);  // Larger than all: dropped.
  EXPECT_EQ(10u, list.size());
  EXPECT_EQ(100, list[9].rtt_ms);
  list.Add(100, -1);  // Equal to the largest: sorts behind it and is dropped.
  EXPECT_EQ(100, list[9].offset_ms);
  list.Add(15, -2);
  EXPECT_EQ(10u, list.size());
  EXPECT_EQ(15, list[1].rtt_ms);
  EXPECT_EQ(90, list[9].rtt_ms);
  EXPECT_EQ(storage, &list[0]);  // Same storage: no reallocation.
  list.Clear();
  EXPECT_GE(list.capacity(), 11u);
  list.Add(50, 0);
  EXPECT_EQ(1u, list.size());
}

TEST(NBRRemoteNtpTimeEstimatorTest, UsesTheSmallestRttSample) {
  NBRRemoteNtpTimeEstimator estimator(std::make_shared<NbrSteadyClock>());
  EXPECT_FALSE(estimator.EstimateOffsetMs().has_value());
  // Reports one second apart; arrival = ntp + 1000 + rtt/2.
  estimator.UpdateRtcpTimestamp(100, 1, 0, 90000, 2050);
  estimator.UpdateRtcpTimestamp(20, 2, 0, 180000, 3010);
  estimator.UpdateRtcpTimestamp(0, 3, 0, 270000, 4000);  // RTT refused.
  EXPECT_EQ(1000, estimator.EstimateOffsetMs().value());
  EXPECT_EQ(1000, estimator.last_offset_ms().value());
}

}  // namespace
}  // namespace nbr
