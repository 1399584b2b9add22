#include "media_engine/congestion_control/nbr_probe_controller.h"

#include "gtest/gtest.h"

namespace nbr {
namespace nbr_probe_controller_test {

std::vector<int64_t> Rates(const std::vector<ProbeClusterRequest>& clusters) {
  std::vector<int64_t> rates;
  for (const auto& c : clusters)
    rates.push_back(c.target_rate_bps);
  return rates;
}

TEST(NBRProbeControllerTest, ExponentialStartAndFurtherProbing) {
  NBRProbeController controller;
  auto clusters = controller.SetBitrates(200000, 300000, -1, 1000);
  EXPECT_EQ(Rates(clusters), (std::vector<int64_t>{900000, 1800000}));
  EXPECT_EQ(clusters[0].at_time_us, 1000000);
  EXPECT_EQ(clusters[0].target_duration_us, 30000);
  EXPECT_EQ(clusters[0].target_probe_count, 10);
  EXPECT_EQ(clusters[0].id, -1);
  EXPECT_EQ(controller.state(), NBRProbeController::kWaitingForProbingResult);
  EXPECT_EQ(controller.min_bitrate_to_probe_further(), 1260000);
  EXPECT_TRUE(controller.SetEstimatedBitrate(1200000, 1100).empty());
  EXPECT_EQ(Rates(controller.SetEstimatedBitrate(1300000, 1100)),
            (std::vector<int64_t>{2600000}));
}

TEST(NBRProbeControllerTest, CapAtFiveMegabitsEndsProbing) {
  NBRProbeController controller;
  auto clusters = controller.SetBitrates(200000, 1000000, 0, 0);
  EXPECT_EQ(Rates(clusters), (std::vector<int64_t>{3000000, 5000000}));
  EXPECT_EQ(controller.state(), NBRProbeController::kProbingDone);
  // A raised maximum probes once at it.
  EXPECT_EQ(Rates(controller.SetBitrates(200000, 0, 8000000, 10)),
            (std::vector<int64_t>{8000000}));
}

TEST(NBRProbeControllerTest, ProcessTimesOutAfterOneSecond) {
  NBRProbeController controller;
  controller.SetBitrates(200000, 300000, -1, 0);
  controller.Process(1000);
  EXPECT_EQ(controller.state(), NBRProbeController::kWaitingForProbingResult);
  controller.Process(1001);
  EXPECT_EQ(controller.state(), NBRProbeController::kProbingDone);
}

TEST(NBRProbeControllerTest, LargeDropProbe) {
  NBRProbeController controller;
  controller.Reset(0);
  controller.SetProbingDone();
  controller.SetEstimatedBitrate(1000000, 0);
  // Exactly 0.66 of the estimate is not a large drop.
  controller.SetEstimatedBitrate(660000, 7000);
  EXPECT_TRUE(controller.RequestProbe(7001).empty());
  controller.SetEstimatedBitrate(1000000, 7000);
  controller.SetEstimatedBitrate(659999, 7000);
  // 5000 ms after the last drop probe (the reset at 0 set it) is too early
  // only when not more than 5000 ms have passed.
  NBRProbeController early;
  early.Reset(3000);
  early.SetProbingDone();
  early.SetEstimatedBitrate(1000000, 3000);
  early.SetEstimatedBitrate(500000, 8000);
  EXPECT_TRUE(early.RequestProbe(8000).empty());
  EXPECT_EQ(Rates(early.RequestProbe(8001)), (std::vector<int64_t>{850000}));
  EXPECT_EQ(Rates(controller.RequestProbe(7001)),
            (std::vector<int64_t>{850000}));
  // Not again within 5 s.
  EXPECT_TRUE(controller.RequestProbe(8000).empty());
}

TEST(NBRProbeControllerTest, ClusterSizeHasFloors) {
  NBRProbeController controller;
  controller.SetClusterSize(100, 20);
  auto clusters = controller.SetBitrates(0, 100000, -1, 0);
  EXPECT_EQ(clusters[0].target_duration_us, 100000);
  EXPECT_EQ(clusters[0].target_probe_count, 20);
  controller.Reset(0);
  controller.SetClusterSize(5, 1);
  clusters = controller.SetBitrates(0, 100000, -1, 0);
  EXPECT_EQ(clusters[0].target_duration_us, 30000);
  EXPECT_EQ(clusters[0].target_probe_count, 10);
}

}  // namespace nbr_probe_controller_test
}  // namespace nbr
