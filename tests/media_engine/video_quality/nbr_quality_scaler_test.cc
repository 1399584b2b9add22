#include "media_engine/video_quality/nbr_quality_scaler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "media_engine/video_quality/nbr_encode_frame_result.h"

namespace nbr {
namespace nbr_quality_scaler_test {

EncodeFrameResult Encoded(int32_t qp) {
  EncodeFrameResult r;
  r.qp = qp;
  return r;
}

EncodeFrameResult Dropped(uint8_t reason) {
  EncodeFrameResult r;
  r.dropped = true;
  r.drop_reason = reason;
  return r;
}

QualityScalerSettings PlainSettings() {
  QualityScalerSettings s;
  s.use_qp_smoother = false;
  return s;
}

void ReportMany(NBRQualityScaler* scaler,
                const EncodeFrameResult& r,
                int n,
                int64_t now_ms = 0) {
  for (int i = 0; i < n; ++i)
    scaler->ReportFrame(r, now_ms);
}

TEST(NBRQualityScalerTest, DisabledUntilConfigured) {
  NBRQualityScaler scaler;
  EXPECT_FALSE(scaler.ReportFrame(Encoded(40), 0));
  EXPECT_EQ(0, scaler.CheckQp(0, 500));
  EXPECT_EQ(0, scaler.CheckQp(10000, 500));
  EXPECT_EQ(0u, scaler.QpSampleCount());
}

// The first check stores the time; verdicts come 2000 ms apart, 5000 ms
// apart after the first high-QP verdict.
TEST(NBRQualityScalerTest, SamplingPeriods) {
  NBRQualityScaler scaler;
  scaler.Configure(PlainSettings());
  EXPECT_EQ(0, scaler.CheckQp(1000, 500));
  ReportMany(&scaler, Encoded(40), 60);
  EXPECT_EQ(0, scaler.CheckQp(2999, 500));
  EXPECT_EQ(1, scaler.CheckQp(3000, 500));
  EXPECT_FALSE(scaler.fast_rampup());
  EXPECT_EQ(0u, scaler.QpSampleCount());  // A verdict clears the averages.
  ReportMany(&scaler, Encoded(40), 60);
  EXPECT_EQ(0, scaler.CheckQp(7999, 500));
  EXPECT_EQ(1, scaler.CheckQp(8000, 500));
}

// Fewer than 60 drop samples: no verdict, but the time step still counts.
TEST(NBRQualityScalerTest, NeedsMinFramesButStoresTheTime) {
  NBRQualityScaler scaler;
  scaler.Configure(PlainSettings());
  scaler.CheckQp(0, 500);
  ReportMany(&scaler, Encoded(40), 59);
  EXPECT_EQ(0, scaler.CheckQp(2000, 500));
  scaler.ReportFrame(Encoded(40), 0);
  EXPECT_EQ(0, scaler.CheckQp(3999, 500));  // 2000 ms since the last one.
  EXPECT_EQ(1, scaler.CheckQp(4000, 500));
}

TEST(NBRQualityScalerTest, QpVerdicts) {
  struct Case {
    int32_t qp;
    int expected;
  } const kCases[] = {{36, 1}, {35, 0}, {23, 0}, {22, 2}, {10, 2}};
  for (const Case& c : kCases) {
    NBRQualityScaler scaler;
    scaler.Configure(PlainSettings());
    scaler.CheckQp(0, 500);
    ReportMany(&scaler, Encoded(c.qp), 90);
    EXPECT_EQ(c.expected, scaler.CheckQp(2000, 500)) << c.qp;
    EXPECT_EQ(c.qp, scaler.AverageQp());
  }
}

// Without smoothing, 60 dropped frames give drop rate 100, adapt-down and
// the drop flag, which then holds back every low-QP verdict.
TEST(NBRQualityScalerTest, DropFlagBlocksAdaptUp) {
  QualityScalerSettings settings = PlainSettings();
  settings.qp_smoother_low_tau_ms = 1000000;  // Hold the flag.
  NBRQualityScaler scaler;
  scaler.Configure(settings);
  scaler.CheckQp(0, 500);
  ReportMany(&scaler, Dropped(0), 60);
  EXPECT_EQ(1, scaler.CheckQp(2000, 500));
  EXPECT_EQ(100, scaler.DropRate());
  EXPECT_TRUE(scaler.drop_flag());
  ReportMany(&scaler, Encoded(10), 150);
  EXPECT_EQ(0, scaler.CheckQp(7000, 500));
  EXPECT_TRUE(scaler.drop_flag());
}

TEST(NBRQualityScalerTest, DropFlagClearsAfterHoldTime) {
  QualityScalerSettings settings = PlainSettings();
  settings.qp_smoother_low_tau_ms = 3000;
  NBRQualityScaler scaler;
  scaler.Configure(settings);
  scaler.CheckQp(0, 500);
  ReportMany(&scaler, Dropped(1), 60);
  EXPECT_EQ(1, scaler.CheckQp(2000, 500));
  ReportMany(&scaler, Encoded(10), 150);
  EXPECT_EQ(2, scaler.CheckQp(7000, 500));
  EXPECT_FALSE(scaler.drop_flag());
}

// Above the maximum bitrate no verdict is given and the samples stay.
TEST(NBRQualityScalerTest, BitrateAboveMaximumGivesNothing) {
  for (int32_t qp : {40, 10}) {
    NBRQualityScaler scaler;
    scaler.Configure(PlainSettings());
    scaler.CheckQp(0, 3001);
    ReportMany(&scaler, Encoded(qp), 60);
    EXPECT_EQ(0, scaler.CheckQp(2000, 3001)) << qp;
    EXPECT_EQ(60u, scaler.QpSampleCount()) << qp;
    EXPECT_TRUE(scaler.fast_rampup()) << qp;
  }
}

TEST(NBRQualityScalerTest, HigherDropReasonsAreIgnored) {
  NBRQualityScaler scaler;
  scaler.Configure(PlainSettings());
  EXPECT_TRUE(scaler.ReportFrame(Dropped(2), 0));
  EXPECT_TRUE(scaler.ReportFrame(Dropped(7), 0));
  EXPECT_EQ(0u, scaler.DropSampleCount());
  scaler.ReportFrame(Dropped(1), 0);
  scaler.ReportFrame(Encoded(30), 0);
  EXPECT_EQ(2u, scaler.DropSampleCount());
  EXPECT_EQ(1u, scaler.QpSampleCount());
}

TEST(QpSmootherTest, TimeConstantZeroFollowsTheLatestSample) {
  QpSmoother smoother(0);
  EXPECT_EQ(0.0f, smoother.alpha());
  EXPECT_EQ(0.0f, smoother.Value());
  smoother.Add(10, 30.0f);
  smoother.Add(20, 40.0f);
  EXPECT_FLOAT_EQ(40.0f, smoother.Value());
  smoother.Add(21, 25.0f);
  EXPECT_FLOAT_EQ(25.0f, smoother.Value());
  QpSmoother slow(2000);
  EXPECT_NEAR(0.99938637f, slow.alpha(), 1e-7f);  // 0.293^(1/2000)
}

TEST(NBRQualityScalerTest, SmoothedVerdicts) {
  QualityScalerSettings settings;
  settings.use_qp_smoother = true;
  settings.qp_smoother_low_tau_ms = 0;
  NBRQualityScaler scaler;
  scaler.Configure(settings);
  scaler.CheckQp(0, 500);
  int64_t now = 0;
  for (int i = 0; i < 60; ++i)
    scaler.ReportFrame(Encoded(20), now += 33);
  EXPECT_EQ(2, scaler.CheckQp(2000, 500));
  EXPECT_EQ(20, scaler.LowQpSmoothed());
  // High QP for a few seconds lifts the slow high-side smoother.
  for (int i = 0; i < 300; ++i)
    scaler.ReportFrame(Encoded(45), now += 33);
  EXPECT_GT(scaler.HighQpSmoothed(), 35);
  EXPECT_EQ(45, scaler.LowQpSmoothed());
  EXPECT_EQ(1, scaler.CheckQp(12000, 500));
}

TEST(NBRQualityScalerTest, MoveTakesTheAverages) {
  std::vector<NBRQualityScaler> scalers(1);
  scalers[0].Configure(PlainSettings());
  ReportMany(&scalers[0], Encoded(30), 10);
  NBRQualityScaler moved(std::move(scalers[0]));
  EXPECT_TRUE(moved.enabled());
  EXPECT_EQ(10u, moved.QpSampleCount());
  EXPECT_EQ(0, moved.AverageQp());
  EXPECT_FALSE(scalers[0].ReportFrame(Encoded(30), 0));
}

TEST(EncodeFrameResultQueueTest, RingOfFiveHoldsFour) {
  EncodeFrameResultQueue queue(5);
  EncodeFrameResult out;
  EXPECT_FALSE(queue.Pop(&out));
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(queue.Push(Encoded(i))) << i;
  EXPECT_FALSE(queue.Push(Encoded(99)));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(queue.Pop(&out));
    EXPECT_EQ(i, out.qp);
  }
  EXPECT_FALSE(queue.Pop(&out));
  // Wraps around.
  for (int round = 0; round < 12; ++round) {
    EXPECT_TRUE(queue.Push(Encoded(round)));
    ASSERT_TRUE(queue.Pop(&out));
    EXPECT_EQ(round, out.qp);
  }
  EncodeFrameResultQueue moved(std::move(queue));
  EXPECT_TRUE(moved.Push(Encoded(1)));
  EXPECT_FALSE(queue.Push(Encoded(1)));  // The source has no storage.
}

// The encode thread reports while the analysis thread checks and
// reconfigures (run under ThreadSanitizer).
TEST(NBRQualityScalerTest, ConcurrentReportCheckAndConfigure) {
  NBRQualityScaler scaler;
  scaler.Configure(PlainSettings());
  EncodeFrameResultQueue queue(5);
  std::atomic<bool> stop{false};
  std::thread encoder([&] {
    int64_t now = 0;
    while (!stop.load()) {
      scaler.ReportFrame(Encoded(static_cast<int32_t>(now % 50)), now);
      scaler.ReportFrame(Dropped(0), now);
      queue.Push(Encoded(1));
      now += 33;
    }
  });
  EncodeFrameResult out;
  for (int i = 0; i < 3000; ++i) {
    scaler.CheckQp(i * 100, 500);
    scaler.HighQpSmoothed();
    queue.Pop(&out);
    if (i % 200 == 0) {
      QualityScalerSettings settings;
      settings.use_qp_smoother = (i / 200) % 2 == 0;
      scaler.Configure(settings);
    }
  }
  stop.store(true);
  encoder.join();
  EXPECT_TRUE(scaler.enabled());
}

}  // namespace nbr_quality_scaler_test
}  // namespace nbr
