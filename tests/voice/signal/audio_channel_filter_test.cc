#include "voice/signal/audio_channel_filter.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

namespace nbr {
namespace {

// `frames` interleaved stereo frames of a 400 Hz sine at 48 kHz; the right
// channel is the left times `right_factor`.
std::vector<int16_t> StereoSine(size_t frames,
                                double amplitude,
                                int right_factor) {
  std::vector<int16_t> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const int16_t v = static_cast<int16_t>(
        lround(amplitude * sin(2 * M_PI * 400.0 * i / 48000)));
    s[2 * i] = v;
    s[2 * i + 1] = static_cast<int16_t>(v * right_factor);
  }
  return s;
}

TEST(StereoPhaseDetectorTest, InvertedRightChannelLatchesAtTheThirtiethBlock) {
  StereoPhaseDetector detector;
  const std::vector<int16_t> block = StereoSine(480, 9000, -1);
  for (int i = 1; i < 30; ++i) {
    EXPECT_FALSE(detector.Detect(block.data(), 480, 2)) << i;
    EXPECT_EQ(i, detector.anti_phase_blocks());
  }
  EXPECT_TRUE(detector.Detect(block.data(), 480, 2));
  EXPECT_TRUE(detector.latched());
  // Latched for good: in-phase or silent blocks no longer change it.
  const std::vector<int16_t> same = StereoSine(480, 9000, 1);
  const std::vector<int16_t> silence(960, 0);
  for (int i = 0; i < 60; ++i) {
    EXPECT_TRUE(detector.Detect(same.data(), 480, 2));
    EXPECT_TRUE(detector.Detect(silence.data(), 480, 2));
  }
  // Other channel counts never judge; a reset forgets the verdict.
  EXPECT_FALSE(detector.Detect(block.data(), 960, 1));
  detector.Reset();
  EXPECT_FALSE(detector.latched());
  EXPECT_EQ(0, detector.active_blocks());
}

TEST(StereoPhaseDetectorTest, IdenticalChannelsRestartEveryFiftyOneBlocks) {
  StereoPhaseDetector detector;
  const std::vector<int16_t> block = StereoSine(480, 9000, 1);
  for (int round = 0; round < 3; ++round) {
    for (int i = 1; i <= 50; ++i) {
      EXPECT_FALSE(detector.Detect(block.data(), 480, 2));
      EXPECT_EQ(i, detector.active_blocks());
    }
    EXPECT_FALSE(detector.Detect(block.data(), 480, 2));
    EXPECT_EQ(0, detector.active_blocks());
    EXPECT_EQ(0, detector.anti_phase_blocks());
  }
  const StereoPhaseDetector::Sums sums = detector.Measure(block.data(), 480);
  EXPECT_EQ(2 * sums.larger, sums.both);  // S = 2 x peak
}

TEST(StereoPhaseDetectorTest, QuietBlocksCountNothing) {
  StereoPhaseDetector detector;
  // Mean magnitude 58 over the examined frames is not above the threshold;
  // 59 is.
  const std::vector<int16_t> at_threshold(960, 58);
  EXPECT_FALSE(detector.Detect(at_threshold.data(), 480, 2));
  EXPECT_EQ(0, detector.active_blocks());
  const std::vector<int16_t> above(960, 59);
  EXPECT_FALSE(detector.Detect(above.data(), 480, 2));
  EXPECT_EQ(1, detector.active_blocks());
  EXPECT_EQ(0, detector.anti_phase_blocks());
}

TEST(StereoPhaseDetectorTest, OnlyTheFirstQuarterOfTheBlockIsExamined) {
  // Anti-phase in the first 120 frames, identical channels after them.
  std::vector<int16_t> block = StereoSine(480, 9000, 1);
  for (size_t i = 0; i < 120; ++i)
    block[2 * i + 1] = static_cast<int16_t>(-block[2 * i]);
  StereoPhaseDetector detector;
  const StereoPhaseDetector::Sums sums = detector.Measure(block.data(), 480);
  EXPECT_EQ(0, sums.both);
  int64_t left = 0;
  for (size_t i = 0; i < 120; ++i)
    left += std::abs(block[2 * i]);
  EXPECT_EQ(left, sums.larger);
  EXPECT_EQ(1, detector.anti_phase_blocks());
  EXPECT_FALSE(detector.latched());  // Measure never latches
  for (int i = 0; i < 40; ++i)
    detector.Measure(block.data(), 480);
  EXPECT_FALSE(detector.latched());
  EXPECT_EQ(41, detector.active_blocks());  // nor restarts
}

class AudioChannelFilterTest : public ::testing::Test {
 protected:
  // Runs one 480-frame block of `channels` channels through the filter as
  // the device node does.
  void Run(const std::vector<int16_t>& block, int32_t channels) {
    work_ = block;
    filter_.Update(work_.data(), static_cast<int32_t>(work_.size() * 2),
                   channels, 2);
    filter_.SelectChannel();
  }
  static std::vector<int16_t> Block(size_t channels,
                                    size_t loud_channel,
                                    int16_t amplitude) {
    std::vector<int16_t> b(480 * channels, 0);
    for (size_t i = 0; i < 480; ++i)
      b[i * channels + loud_channel] =
          static_cast<int16_t>((i % 2) ? amplitude : -amplitude);
    return b;
  }

  AudioChannelFilter filter_;
  std::vector<int16_t> work_;
};

TEST_F(AudioChannelFilterTest, SixteenthQualifyingBlockDecidesAndHolds) {
  const std::vector<int16_t> right = Block(4, 1, 6000);
  for (int i = 0; i < 15; ++i) {
    Run(right, 4);
    EXPECT_FALSE(filter_.decided()) << i;
  }
  Run(right, 4);
  EXPECT_TRUE(filter_.decided());
  EXPECT_EQ(1, filter_.selected_channel());
  EXPECT_EQ(6000, std::abs(work_[0]));  // channel 1 compacted to the front
  // Channel 0 gets loud: the choice holds until Clear.
  Run(Block(4, 0, 20000), 4);
  EXPECT_EQ(1, filter_.selected_channel());
  EXPECT_EQ(0, work_[0]);
  filter_.Clear();
  EXPECT_FALSE(filter_.decided());
  EXPECT_EQ(0, filter_.counter());
}

TEST_F(AudioChannelFilterTest, AlternatingChannelsCountTogether) {
  for (int i = 0; i < 15; ++i)
    Run(Block(3, i % 2, 3000), 3);
  EXPECT_EQ(15, filter_.counter());
  EXPECT_FALSE(filter_.decided());
  Run(Block(3, 0, 3000), 3);  // the 16th block: left qualifies, left wins
  EXPECT_TRUE(filter_.decided());
  EXPECT_EQ(0, filter_.selected_channel());
}

TEST_F(AudioChannelFilterTest, BlockBelowThePeakThresholdRestartsTheCount) {
  for (int i = 0; i < 10; ++i)
    Run(Block(3, 0, 3000), 3);
  EXPECT_EQ(10, filter_.counter());
  // 900 / 32768 is below 0.03.
  Run(Block(3, 0, 900), 3);
  EXPECT_EQ(0, filter_.counter());
  EXPECT_FALSE(filter_.decided());
}

TEST_F(AudioChannelFilterTest, SingleChannelPassesUnchanged) {
  std::vector<int16_t> mono(480);
  for (size_t i = 0; i < mono.size(); ++i)
    mono[i] = static_cast<int16_t>(i * 7);
  Run(mono, 1);
  EXPECT_EQ(mono, work_);
  EXPECT_TRUE(filter_.decided());
  EXPECT_EQ(0, filter_.selected_channel());
}

TEST_F(AudioChannelFilterTest, DownmixAveragesTowardsZero) {
  std::vector<int16_t> b = {3, 4, -3, -4, -1, 0};
  filter_.Update(b.data(), 12, 3, 2);
  filter_.Downmix();
  EXPECT_EQ(1, b[0]);   // 4 / 3
  EXPECT_EQ(-1, b[1]);  // -5 / 3, truncated
  std::vector<float> f = {1.0f, 2.0f, 4.0f, 8.0f};
  filter_.Update(f.data(), 16, 2, AudioChannelFilter::kFloatFormat);
  filter_.Downmix();
  EXPECT_FLOAT_EQ(1.5f, f[0]);
  EXPECT_FLOAT_EQ(6.0f, f[1]);
}

}  // namespace
}  // namespace nbr
