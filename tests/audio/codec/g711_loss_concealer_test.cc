#include "audio/codec/g711_loss_concealer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/audio/codec/codec_test_signals.h"

namespace nbr {
namespace g711_loss_concealer_test {

constexpr int kFrame = G711LossConcealer::kFrameSamples;

std::vector<int16_t> Constant(int16_t value) {
  return std::vector<int16_t>(kFrame, value);
}

TEST(G711LossConcealerTest, FirstGoodFrameIsDelayedByThirtySamples) {
  G711LossConcealer plc;
  std::vector<int16_t> frame(kFrame);
  for (int i = 0; i < kFrame; ++i) {
    frame[i] = static_cast<int16_t>(i + 1);
  }
  plc.AddGoodFrame(frame.data());
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(frame[i], 0) << i;
  }
  for (int i = 30; i < kFrame; ++i) {
    EXPECT_EQ(frame[i], i - 30 + 1) << i;
  }
}

TEST(G711LossConcealerTest, ZeroHistoryFindsPitch41AndStaysSilent) {
  G711LossConcealer plc;
  std::vector<int16_t> out(kFrame, 5);
  plc.ConcealFrame(out.data());
  EXPECT_EQ(plc.pitch(), 41);
  EXPECT_EQ(plc.overlap_length(), 10);
  for (int16_t s : out) {
    EXPECT_EQ(s, 0);
  }
}

TEST(G711LossConcealerTest, ToneOfPeriodFiftyIsRepeatedWithPitchFifty) {
  G711LossConcealer plc;
  auto tone = codec_test::Tone(8000, 160.0, kFrame * 6, 8000);
  for (int f = 0; f < 6; ++f) {
    plc.AddGoodFrame(tone.data() + f * kFrame);
  }
  std::vector<int16_t> out(kFrame);
  plc.ConcealFrame(out.data());
  EXPECT_EQ(plc.pitch(), 50);
}

// The delayed output stream of a DC signal shows the attenuation of each
// lost frame: full level in the first, 1.0 -> 0.8025 in the second, down to
// 0.0025 at the end of the sixth and silence in the seventh.
TEST(G711LossConcealerTest, AttenuationOverALongLoss) {
  G711LossConcealer plc;
  std::vector<int16_t> stream;
  for (int f = 0; f < 5; ++f) {
    auto frame = Constant(10000);
    plc.AddGoodFrame(frame.data());
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  for (int f = 0; f < 8; ++f) {
    std::vector<int16_t> frame(kFrame);
    plc.ConcealFrame(frame.data());
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  // Synthetic frame k (1-based) starts at 30 + 80 * (5 + k - 1) in the
  // delayed stream.
  auto lost = [&stream](int k, int i) {
    return stream[30 + kFrame * (5 + k - 1) + i];
  };
  EXPECT_NEAR(lost(1, 0), 10000, 2);
  EXPECT_NEAR(lost(1, 79), 10000, 2);
  EXPECT_NEAR(lost(2, 0), 10000, 2);
  EXPECT_NEAR(lost(2, 79), 8025, 2);
  EXPECT_NEAR(lost(3, 0), 8000, 2);
  EXPECT_NEAR(lost(6, 0), 2000, 2);
  EXPECT_NEAR(lost(6, 79), 25, 2);
  for (int i = 0; i < kFrame; ++i) {
    EXPECT_EQ(lost(7, i), 0) << i;
  }
  EXPECT_EQ(plc.erase_count(), 8);
}

// The first good frame after n lost frames is blended with the synthetic
// signal over overlap + (n - 1) x 32 samples, at most 80.
TEST(G711LossConcealerTest, BlendLengthGrowsWithTheLoss) {
  for (int lost_frames : {1, 2, 4}) {
    G711LossConcealer plc;
    for (int f = 0; f < 5; ++f) {
      auto frame = Constant(1000);
      plc.AddGoodFrame(frame.data());
    }
    std::vector<int16_t> stream;
    for (int f = 0; f < lost_frames; ++f) {
      std::vector<int16_t> frame(kFrame);
      plc.ConcealFrame(frame.data());
    }
    const int overlap = plc.overlap_length();
    auto good = Constant(5000);
    plc.AddGoodFrame(good.data());
    auto flush = Constant(5000);
    plc.AddGoodFrame(flush.data());
    EXPECT_EQ(plc.erase_count(), 0);
    // Undo the delay: the blended frame is good[30..79] followed by
    // flush[0..29].
    std::vector<int16_t> blended(good.begin() + 30, good.end());
    blended.insert(blended.end(), flush.begin(), flush.begin() + 30);
    int differing = 0;
    for (int16_t s : blended) {
      differing += std::abs(s - 5000) > 1;
    }
    int expected = overlap + (lost_frames - 1) * 32;
    if (expected > kFrame) {
      expected = kFrame;
    }
    EXPECT_EQ(differing, expected - 1) << lost_frames << " lost";
    EXPECT_NE(blended[0], 5000);
  }
}

TEST(G711LossConcealerTest, ResetClearsHistoryAndLoss) {
  G711LossConcealer plc;
  auto tone = codec_test::Tone(8000, 200.0, kFrame * 5, 8000);
  for (int f = 0; f < 5; ++f) {
    plc.AddGoodFrame(tone.data() + f * kFrame);
  }
  std::vector<int16_t> out(kFrame);
  plc.ConcealFrame(out.data());
  plc.Reset();
  EXPECT_EQ(plc.erase_count(), 0);
  plc.ConcealFrame(out.data());
  EXPECT_EQ(plc.pitch(), 41);
  for (int16_t s : out) {
    EXPECT_EQ(s, 0);
  }
}

}  // namespace g711_loss_concealer_test
}  // namespace nbr
