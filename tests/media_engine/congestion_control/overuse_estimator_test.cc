#include "media_engine/congestion_control/overuse_estimator.h"

#include <cmath>

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace overuse_estimator_test {

TEST(OveruseEstimatorTest, NoiseOnlyMovesWhileNormal) {
  OveruseEstimator estimator{OveruseEstimatorOptions()};
  estimator.Update(40, 10, 0, kDelayOverusing);
  EXPECT_EQ(estimator.avg_noise(), 0.0);
  EXPECT_EQ(estimator.var_noise(), 50.0);
  estimator.Update(40, 10, 0, kDelayNormal);
  EXPECT_GT(estimator.avg_noise(), 0.0);
  // A 30 ms residual is clamped to 3 sigma (3 x sqrt(50)).
  EXPECT_LE(estimator.avg_noise(), 3 * std::sqrt(50.0));
  EXPECT_GE(estimator.var_noise(), 1.0);
  EXPECT_EQ(estimator.num_of_deltas(), 2);
}

TEST(OveruseEstimatorTest, GrowingQueueRaisesTheOffset) {
  OveruseEstimator estimator{OveruseEstimatorOptions()};
  for (int i = 0; i < 50; ++i)
    estimator.Update(15, 10, 0, kDelayNormal);
  EXPECT_GT(estimator.offset(), 0.1);
}

TEST(OveruseEstimatorTest, LostCovarianceIsRestored) {
  test::LogCapture logs;
  OveruseEstimatorOptions options;
  // A covariance with a negative offset variance gives a negative
  // determinant after the first step.
  options.initial_e[1][1] = -5;
  OveruseEstimator estimator(options);
  estimator.Update(15, 10, 0, kDelayOverusing);
  EXPECT_TRUE(
      logs.Contains("The over-use estimator's covariance matrix is no longer "
                    "semi-definite."));
  EXPECT_EQ(estimator.e(0, 0), 100);
  EXPECT_EQ(estimator.e(1, 1), -5);
  EXPECT_TRUE(std::isfinite(estimator.offset()));
  EXPECT_TRUE(std::isfinite(estimator.slope()));
}

TEST(OveruseEstimatorTest, NonFiniteOffsetIsReset) {
  OveruseEstimator estimator{OveruseEstimatorOptions()};
  estimator.Update(15, std::nan(""), 0, kDelayOverusing);
  EXPECT_EQ(estimator.offset(), 0.0);
  EXPECT_EQ(estimator.slope(), 8.0 / 512.0);
  // The filter still works afterwards and can report congestion.
  OveruseThresholdDetector detector;
  DelayState state = kDelayNormal;
  for (int i = 0; i < 60; ++i) {
    estimator.Update(25, 10, 0, detector.State());
    state = detector.Detect(estimator.offset(), 10, estimator.num_of_deltas(),
                            i * 10);
  }
  EXPECT_EQ(state, kDelayOverusing);
}

TEST(OveruseThresholdDetectorTest, SecondDetectionAndTimeNeeded) {
  OveruseThresholdDetector detector;
  EXPECT_EQ(detector.Detect(100, 10, 1, 0), kDelayNormal);
  // 2 x 10 = 20 > 12.5, but only the first detection.
  EXPECT_EQ(detector.Detect(10, 150, 2, 0), kDelayNormal);
  // Second detection, 75 + 150 ms over, offset not falling.
  EXPECT_EQ(detector.Detect(10, 150, 2, 0), kDelayOverusing);
  EXPECT_EQ(detector.Detect(-10, 10, 2, 0), kDelayUnderusing);
  EXPECT_EQ(detector.Detect(0, 10, 2, 0), kDelayNormal);
}

}  // namespace overuse_estimator_test
}  // namespace nbr
