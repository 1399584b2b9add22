// Colour space, exponential filter and CPU overuse bookkeeping.
#include <memory>

#include "gtest/gtest.h"
#include "media_engine/exp_filter.h"
#include "media_engine/nbr_cpu_overuse_state.h"
#include "media_engine/nbr_video_frame.h"
#include "media_engine/video_color_space.h"

namespace nbr {
namespace {

TEST(VideoColorSpaceTest, SettersAcceptOnlyKnownCodePoints) {
  VideoColorSpace cs;
  EXPECT_EQ(2, cs.primaries());
  EXPECT_FALSE(cs.set_primaries(3));
  EXPECT_EQ(2, cs.primaries());
  EXPECT_TRUE(cs.set_primaries(22));
  EXPECT_FALSE(cs.set_primaries(64));
  EXPECT_TRUE(cs.set_matrix(0));
  EXPECT_FALSE(cs.set_transfer(0));
  EXPECT_TRUE(cs.set_transfer(18));
  EXPECT_FALSE(cs.set_range(4));
  EXPECT_TRUE(cs.set_chroma_siting_vertical(2));
  EXPECT_FALSE(cs.set_chroma_siting_horizontal(3));
}

TEST(VideoColorSpaceTest, CodesAndPresets) {
  EXPECT_EQ(0, VideoColorSpace(1, 1, 6, 2).ToPreset());
  EXPECT_EQ(4, VideoColorSpace(1, 1, 1, 2).ToPreset());
  EXPECT_EQ(3, VideoColorSpace(1, 1, 1, 1).ToPreset());
  EXPECT_EQ(1, VideoColorSpace(6, 6, 6, 1).ToPreset());
  EXPECT_EQ(0, VideoColorSpace(6, 6, 6, 3).ToPreset());
  VideoColorSpace cs;
  cs.set_chroma_siting_horizontal(1);
  cs.FromPreset(2);
  EXPECT_EQ(6, cs.primaries());
  EXPECT_EQ(6, cs.matrix());
  EXPECT_EQ(2, cs.range());
  EXPECT_EQ(1, cs.chroma_siting_horizontal());  // Left alone.
  cs.FromPreset(5);
  EXPECT_EQ(2, cs.primaries());
  EXPECT_EQ(0, cs.range());
  auto preset = VideoColorSpace::Bt709LimitedRange();
  preset->set_range(2);
  EXPECT_EQ(3, VideoColorSpace::Bt709LimitedRange()->ToPreset());
  EXPECT_EQ(1, VideoColorSpace::Bt601LimitedRange()->ToPreset());
}

TEST(VideoColorSpaceTest, HdrBlockSharedByCopies) {
  HdrMetadata hdr;
  hdr.octets[0] = 9;
  VideoColorSpace cs(1, 1, 1, 1, 0, 0, &hdr);
  VideoColorSpace copy = cs;
  EXPECT_EQ(cs.hdr_metadata(), copy.hdr_metadata());
  EXPECT_EQ(9, copy.hdr_metadata()->octets[0]);
  copy.set_hdr_metadata(nullptr);
  EXPECT_EQ(nullptr, copy.hdr_metadata());
  EXPECT_NE(nullptr, cs.hdr_metadata());
}

TEST(ExpFilterTest, FiltersAndCaps) {
  ExpFilter filter(0.9f);
  EXPECT_FLOAT_EQ(10.0f, filter.Apply(1.0f, 10.0f));
  EXPECT_FLOAT_EQ(11.0f, filter.Apply(1.0f, 20.0f));
  ExpFilter capped(0.9f, 10.5f);
  capped.Apply(1.0f, 10.0f);
  EXPECT_FLOAT_EQ(10.5f, capped.Apply(1.0f, 20.0f));
  ExpFilter squared(0.5f);
  squared.Apply(1.0f, 0.0f);
  EXPECT_FLOAT_EQ(0.75f, squared.Apply(2.0f, 1.0f));  // a = 0.25
  squared.Reset(0.5f);
  EXPECT_FLOAT_EQ(4.0f, squared.Apply(1.0f, 4.0f));
}

class FakeEstimator : public NBRUsageEstimator {
 public:
  void Reset() override { ++resets; }
  int32_t Value() override { return 0; }
  void SetMaxSampleDiffMs(float d) override { max_diff = d; }
  void FrameCaptured(const NBRVideoFrame&) override { ++frames; }
  void CaptureGap(float g) override { last_gap = g; }
  int resets = 0, frames = 0;
  float max_diff = 0, last_gap = 0;
};

TEST(NBRCpuOveruseStateTest, DisabledDoesNothing) {
  NBRCpuOveruseState state;
  EXPECT_FALSE(state.CheckDue(0));
  EXPECT_FALSE(state.CreateUsageEstimator());
  EXPECT_FALSE(state.CaptureTime(1000));
  EXPECT_EQ(-1, state.last_capture_time_us);
}

TEST(NBRCpuOveruseStateTest, SampleGapFollowsFrameRate) {
  NBRCpuOveruseState state;
  state.enabled = true;
  auto fake = std::make_unique<FakeEstimator>();
  FakeEstimator* estimator = fake.get();
  state.usage_estimator = std::move(fake);
  state.OnTargetFramerateUpdated(5);
  EXPECT_NEAR(192.857f, estimator->max_diff, 0.01f);
  state.OnTargetFramerateUpdated(30);
  EXPECT_FLOAT_EQ(45.0f, estimator->max_diff);
  state.OnTargetFramerateUpdated(120);
  EXPECT_EQ(60, state.max_frame_rate);
  EXPECT_FLOAT_EQ(22.5f, estimator->max_diff);
}

TEST(NBRCpuOveruseStateTest, CaptureTimingAndFrames) {
  NBRCpuOveruseState state;
  state.enabled = true;
  auto fake = std::make_unique<FakeEstimator>();
  FakeEstimator* estimator = fake.get();
  state.usage_estimator = std::move(fake);
  EXPECT_FALSE(state.FrameTimeout(5000000));  // No capture yet.
  state.CaptureTime(1000000);
  state.CaptureTime(1033000);
  EXPECT_FLOAT_EQ(33.0f, estimator->last_gap);
  EXPECT_TRUE(state.FrameTimeout(1033000 + 1500001));
  EXPECT_FALSE(state.FrameTimeout(1033000 + 1500000));
  state.CaptureTime(1000);  // Earlier: reset.
  EXPECT_EQ(1, estimator->resets);
  EXPECT_EQ(1000, state.last_capture_time_us);

  NBRVideoFrame frame(kPixelFormatI420);
  frame.set_width(64);
  frame.set_height(48);
  EXPECT_TRUE(state.FrameSizeChanged(64 * 48));
  state.FrameCaptured(frame);
  EXPECT_EQ(2, estimator->resets);
  EXPECT_EQ(64 * 48, state.pixel_count);
  EXPECT_EQ(1, estimator->frames);
  state.FrameCaptured(frame);
  EXPECT_EQ(2, estimator->resets);
}

TEST(NBRCpuOveruseStateTest, CheckDueSchedule) {
  NBRCpuOveruseState state;
  state.enabled = true;
  EXPECT_FALSE(state.CheckDue(0));
  EXPECT_FALSE(state.CheckDue(50));
  EXPECT_TRUE(state.CheckDue(100));
  EXPECT_FALSE(state.CheckDue(5000));
  EXPECT_TRUE(state.CheckDue(5100));
}

TEST(NBRCpuOveruseStateTest, EstimatorKindFollowsOption) {
  NBRCpuOveruseState state;
  state.enabled = true;
  state.second_estimator = true;
  ASSERT_TRUE(state.CreateUsageEstimator());
  EXPECT_NE(nullptr, dynamic_cast<NBRSendProcessingUsage2*>(
                         state.usage_estimator.get()));
}

}  // namespace
}  // namespace nbr
