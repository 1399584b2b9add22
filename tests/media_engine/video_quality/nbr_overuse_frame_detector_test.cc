#include "media_engine/video_quality/nbr_overuse_frame_detector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace nbr {
namespace nbr_overuse_frame_detector_test {

// Feeds a detector frames at `fps` with a fixed encode duration so that the
// frame-difference estimator reports about duration * fps / 10 percent.
class DetectorFeeder {
 public:
  explicit DetectorFeeder(NBROveruseFrameDetector* detector)
      : detector_(detector) {}

  void Feed(int frames,
            int fps,
            int encode_ms,
            int width = 640,
            int height = 360) {
    const int64_t interval_us = 1000000 / fps;
    for (int i = 0; i < frames; ++i) {
      detector_->FrameCaptured(time_us_);
      EncodeFrameResult result;
      result.timestamp_us = time_us_;
      result.encode_duration_ms = encode_ms;
      result.width = width;
      result.height = height;
      detector_->FrameEncoded(result);
      time_us_ += interval_us;
    }
  }
  int64_t now_ms() const { return time_us_ / 1000; }

 private:
  NBROveruseFrameDetector* detector_;
  int64_t time_us_ = 1000000;
};

TEST(NBROveruseFrameDetectorTest, DisabledUntilConfigured) {
  NBROveruseFrameDetector detector;
  EXPECT_FALSE(detector.enabled());
  EXPECT_FALSE(detector.FrameCaptured(1000));
  EXPECT_FALSE(detector.FrameEncoded(EncodeFrameResult()));
  EXPECT_FALSE(detector.SetTargetFramerate(15));
  EXPECT_EQ(kAdaptNone, detector.Check(0));
  EXPECT_EQ(kAdaptNone, detector.Check(200));
  EXPECT_EQ(kAdaptNone, detector.CheckWithoutTiming());
  EXPECT_EQ(-1, detector.EncodeUsage());
  detector.Configure(OveruseDetectorOptions());
  EXPECT_TRUE(detector.enabled());
  // Before 120 samples: (44 + 90) / 2 + 0.5, truncated.
  EXPECT_EQ(67, detector.EncodeUsage());
}

// The first check only records the time; a verdict needs 100 ms after it,
// then the check interval between verdicts.
TEST(NBROveruseFrameDetectorTest, TimingGate) {
  OveruseDetectorOptions options;
  options.min_frame_samples = 0;
  options.high_threshold_consecutive_count = 1;
  NBROveruseFrameDetector detector;
  detector.Configure(options);
  DetectorFeeder feeder(&detector);
  feeder.Feed(150, 30, 40);  // Overloaded.
  EXPECT_EQ(kAdaptNone, detector.Check(1000));
  EXPECT_EQ(kAdaptNone, detector.Check(1099));
  EXPECT_EQ(-1, detector.last_encode_usage());  // No verdict was taken.
  EXPECT_EQ(kAdaptDown, detector.Check(1100));
  EXPECT_EQ(kAdaptNone, detector.Check(6099));
  EXPECT_EQ(kAdaptDown, detector.Check(6100));
  EXPECT_EQ(2, detector.overuse_detections());
}

TEST(NBROveruseFrameDetectorTest, TwoConsecutiveHighChecksMakeAnOveruse) {
  NBROveruseFrameDetector detector;
  detector.Configure(OveruseDetectorOptions());
  DetectorFeeder feeder(&detector);
  detector.Check(0);
  // 30 fps, 30 ms per frame: about 90 percent.
  feeder.Feed(150, 30, 30);
  EXPECT_GE(detector.EncodeUsage(), 90);
  EXPECT_EQ(kAdaptNone, detector.Check(100));
  EXPECT_EQ(kAdaptDown, detector.Check(5100));
  // A check below the high threshold resets the count.
  feeder.Feed(300, 30, 20);
  EXPECT_LT(detector.EncodeUsage(), 90);
  EXPECT_EQ(kAdaptNone, detector.Check(10100));
  feeder.Feed(400, 30, 33);
  EXPECT_EQ(kAdaptNone, detector.Check(15100));
  EXPECT_EQ(kAdaptDown, detector.Check(20100));
}

// Underuse after the ramp-up delay gives adapt-up; an overuse within 40 s
// of it doubles the delay, up to 240000 ms.
TEST(NBROveruseFrameDetectorTest, RampUpDelayDoublesAfterQuickOveruse) {
  OveruseDetectorOptions options;
  options.min_frame_samples = 0;
  options.high_threshold_consecutive_count = 1;
  options.check_interval_ms = 1000;
  NBROveruseFrameDetector detector;
  detector.Configure(options);
  DetectorFeeder feeder(&detector);
  int64_t now = 0;
  detector.Check(now);
  feeder.Feed(60, 30, 3);  // About 9 percent.
  now = 40000;
  EXPECT_EQ(kAdaptUp, detector.Check(now));
  // In quick ramp-up: no new adapt-up before 10000 ms.
  now += 9000;
  EXPECT_EQ(kAdaptNone, detector.Check(now));
  now += 1000;
  EXPECT_EQ(kAdaptUp, detector.Check(now));
  int32_t expected_delay = 40000;
  for (int round = 0; round < 5; ++round) {
    feeder.Feed(200, 30, 40);  // Overloaded.
    now += 1000;
    ASSERT_EQ(kAdaptDown, detector.Check(now)) << round;
    expected_delay = std::min(expected_delay * 2, 240000);
    EXPECT_EQ(expected_delay, detector.current_rampup_delay_ms()) << round;
    feeder.Feed(200, 30, 3);
    now += expected_delay;
    ASSERT_EQ(kAdaptUp, detector.Check(now)) << round;
  }
  EXPECT_EQ(240000, detector.current_rampup_delay_ms());
}

TEST(NBROveruseFrameDetectorTest, TargetFramerateSetsMaxSampleDiff) {
  EXPECT_NEAR(192.857f, NBROveruseFrameDetector::MaxSampleDiffMs(5), 0.001f);
  EXPECT_FLOAT_EQ(45.0f, NBROveruseFrameDetector::MaxSampleDiffMs(30));
  NBROveruseFrameDetector detector;
  detector.Configure(OveruseDetectorOptions());
  EXPECT_TRUE(detector.SetTargetFramerate(90));
  EXPECT_EQ(60, detector.target_framerate());
  EXPECT_TRUE(detector.SetTargetFramerate(5));
  EXPECT_EQ(5, detector.target_framerate());
}

// A resolution change, a capture gap beyond the timeout or a time that goes
// backwards restarts the estimate (back to the initial 67 percent).
TEST(NBROveruseFrameDetectorTest, ResetsOfTheEstimate) {
  OveruseDetectorOptions options;
  options.min_frame_samples = 10;
  struct Case {
    const char* name;
    void (*disturb)(NBROveruseFrameDetector*, int64_t now_us);
  } const kCases[] = {
      {"resolution",
       [](NBROveruseFrameDetector* d, int64_t now_us) {
         EncodeFrameResult r;
         r.timestamp_us = now_us;
         r.width = 320;
         r.height = 180;
         d->FrameEncoded(r);
       }},
      {"timeout", [](NBROveruseFrameDetector* d,
                     int64_t now_us) { d->FrameCaptured(now_us + 1500001); }},
      {"backwards",
       [](NBROveruseFrameDetector* d, int64_t) { d->FrameCaptured(0); }},
  };
  for (const Case& c : kCases) {
    NBROveruseFrameDetector detector;
    detector.Configure(options);
    DetectorFeeder feeder(&detector);
    feeder.Feed(30, 30, 10);
    EXPECT_NE(67, detector.EncodeUsage()) << c.name;
    c.disturb(&detector, feeder.now_ms() * 1000);
    EXPECT_EQ(67, detector.EncodeUsage()) << c.name;
  }
}

TEST(NBROveruseFrameDetectorTest, CheckWithoutTiming) {
  OveruseDetectorOptions options;
  options.min_frame_samples = 0;
  NBROveruseFrameDetector detector;
  detector.Configure(options);
  DetectorFeeder feeder(&detector);
  feeder.Feed(60, 30, 3);
  EXPECT_EQ(kAdaptUp, detector.CheckWithoutTiming());
  feeder.Feed(300, 30, 40);
  EXPECT_EQ(kAdaptNone, detector.CheckWithoutTiming());  // First high one.
  EXPECT_EQ(kAdaptDown, detector.CheckWithoutTiming());
}

TEST(NBROveruseFrameDetectorTest, MoveKeepsStateAndEstimator) {
  std::vector<NBROveruseFrameDetector> detectors(2);
  detectors[1].Configure(OveruseDetectorOptions());
  detectors.emplace_back();  // Reallocation moves the detectors.
  EXPECT_FALSE(detectors[0].enabled());
  EXPECT_TRUE(detectors[1].enabled());
  EXPECT_EQ(67, detectors[1].EncodeUsage());
}

TEST(FrameDiffProcessingUsageTest, SkipsFramesStillPendingInTheEncoder) {
  OveruseDetectorOptions options;
  options.min_frame_samples = 0;
  FrameDiffProcessingUsage usage(options);
  EncodeFrameResult r;
  r.timestamp_us = 0;
  r.encode_duration_ms = 10;
  usage.FrameSent(r);  // Only the time is stored.
  EXPECT_EQ(0u, usage.sample_count());
  r.timestamp_us = 33000;
  r.frames_in_flight = 2;  // Two frames inside the encoder: no sample.
  usage.FrameSent(r);
  EXPECT_EQ(0u, usage.sample_count());
  r.timestamp_us = 66000;
  r.frames_in_flight = 1;
  usage.FrameSent(r);
  EXPECT_EQ(1u, usage.sample_count());
  // One more dropped frame since the previous result counts against the
  // frames in flight: 0 - 1 + 2 = 1.
  r.dropped_frames = 0;
  usage.FrameSent(r);
  r.dropped_frames = 1;
  r.frames_in_flight = 2;
  usage.FrameSent(r);
  EXPECT_EQ(3u, usage.sample_count());
}

TEST(FrameDiffProcessingUsageTest, ClampedFrameDifference) {
  OveruseDetectorOptions options;
  options.min_frame_samples = 0;
  options.clamp_frame_diff = true;
  FrameDiffProcessingUsage usage(options);
  usage.SetMaxSampleDiffMs(20.0f);
  usage.FrameCaptured(100.0f);
  EncodeFrameResult r;
  r.encode_duration_ms = 10;
  usage.FrameSent(r);
  r.timestamp_us = 100000;
  usage.FrameSent(r);
  EXPECT_EQ(50, usage.Value());  // 10 / min(100, 20) without the clamp 10.
}

TEST(FilteredProcessingUsageTest, LoadFollowsEncodeDurations) {
  OveruseDetectorOptions options;
  FilteredProcessingUsage usage(options);
  EXPECT_EQ(67, usage.Value());  // (44 + 90) / 200, in percent.
  EncodeFrameResult r;
  r.timestamp_us = 1000000;
  r.encode_duration_ms = 33;
  usage.FrameSent(r);
  EXPECT_EQ(67, usage.Value());  // The first frame only stores the time.
  // A time earlier than the previous one: no decay, load grows by
  // duration / tau = 0.033 / 5.
  const double before = usage.load_estimate();
  r.timestamp_us = 500000;
  usage.FrameSent(r);
  EXPECT_NEAR(before + 0.033 / 5.0, usage.load_estimate(), 1e-9);
  // Steady 30 fps at 33 ms per frame settles near 100 percent.
  int64_t t = 1000000;
  for (int i = 0; i < 3000; ++i) {
    t += 33333;
    r.timestamp_us = t;
    usage.FrameSent(r);
  }
  EXPECT_NEAR(99, usage.Value(), 1);
}

// Encode threads feed the detector while the analysis thread checks and
// reconfigures it (run under ThreadSanitizer).
TEST(NBROveruseFrameDetectorTest, ConcurrentFeedCheckAndConfigure) {
  NBROveruseFrameDetector detector;
  detector.Configure(OveruseDetectorOptions());
  std::atomic<bool> stop{false};
  std::thread encoder([&] {
    DetectorFeeder feeder(&detector);
    while (!stop.load())
      feeder.Feed(10, 30, 20);
  });
  for (int i = 0; i < 2000; ++i) {
    detector.Check(i * 50);
    detector.EncodeUsage();
    if (i % 100 == 0) {
      OveruseDetectorOptions options;
      options.use_filter_estimator = (i / 100) % 2 == 1;
      detector.Configure(options);
      detector.SetTargetFramerate(15);
    }
  }
  stop.store(true);
  encoder.join();
  EXPECT_TRUE(detector.enabled());
}

}  // namespace nbr_overuse_frame_detector_test
}  // namespace nbr
