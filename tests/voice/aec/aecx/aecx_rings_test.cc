#include "voice/aec/aecx/aecx_rings.h"

#include <gtest/gtest.h>

#include <vector>

namespace nbr {
namespace {

TEST(AecxRingsTest, PositionSteps) {
  struct Case {
    int32_t position;
    int32_t size;
    int32_t back;
    int32_t forward;
  };
  const Case kCases[] = {
      {0, 4, 3, 1}, {3, 4, 2, 0}, {1, 4, 0, 2}, {0, 1, 0, 0}, {0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.position << " of " << c.size);
    EXPECT_EQ(RingStepBack(c.position, c.size), c.back);
    EXPECT_EQ(RingStepForward(c.position, c.size), c.forward);
  }
  EXPECT_EQ(RingOffset(1, 5, 4), 2);
  EXPECT_EQ(RingOffset(1, -3, 4), 2);
  EXPECT_EQ(RingOffset(0, -9, 4), 3);
  EXPECT_EQ(RingOffset(2, 7, 0), 0);
}

TEST(AecxRingsTest, RingsStartZeroed) {
  const FftRing fft(6);
  EXPECT_EQ(fft.size, 6);
  ASSERT_EQ(fft.spectra.size(), 6u);
  for (const SplitSpectrum& s : fft.spectra)
    for (float v : s.values)
      ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(fft.write, 0);
  EXPECT_EQ(fft.read, 0);

  const PowerRing power(5, kAecxPowerBins);
  EXPECT_EQ(power.size, 5);
  ASSERT_EQ(power.spectra.size(), 5u);
  for (const std::vector<float>& p : power.spectra) {
    ASSERT_EQ(p.size(), 257u);
    for (float v : p)
      ASSERT_EQ(v, 0.0f);
  }

  const BlockRing blocks(4, 3, 64);
  EXPECT_EQ(blocks.size, 4);
  ASSERT_EQ(blocks.blocks.size(), 4u);
  for (const auto& block : blocks.blocks) {
    ASSERT_EQ(block.size(), 3u);
    for (const std::vector<float>& band : block) {
      ASSERT_EQ(band.size(), 64u);
      for (float v : band)
        ASSERT_EQ(v, 0.0f);
    }
  }
  EXPECT_EQ(blocks.write, 0);
  EXPECT_EQ(blocks.read, 0);

  // Negative sizes from bad settings give empty rings.
  EXPECT_EQ(FftRing(-1).size, 0);
  EXPECT_TRUE(PowerRing(-2, 10).spectra.empty());
  EXPECT_TRUE(BlockRing(-3, 1, 1).blocks.empty());
}

TEST(AecxRingsTest, RenderViewPointsAtTheRings) {
  BlockRing blocks(2, 1, 4);
  PowerRing power(2, 4);
  FftRing fft(2);
  const RenderView view(&blocks, &power, &fft, nullptr);
  EXPECT_EQ(view.blocks, &blocks);
  EXPECT_EQ(view.powers, &power);
  EXPECT_EQ(view.spectra, &fft);
  EXPECT_EQ(view.second_spectra, nullptr);
  EXPECT_FALSE(view.render_active);
}

TEST(AecxRingsTest, BlockAveragerIsAMovingMean) {
  // One block: no history, the input comes back unchanged.
  BlockAverager single(3, 1);
  EXPECT_EQ(single.memory(), 0);
  const float a[3] = {1.5f, -2.0f, 7.0f};
  float out[3] = {};
  single.Average(a, out);
  EXPECT_EQ(out[0], 1.5f);
  EXPECT_EQ(out[1], -2.0f);
  EXPECT_EQ(out[2], 7.0f);

  // Four blocks: the mean over the last four inputs, the first three
  // counting zeros for the blocks not seen yet.
  BlockAverager avg(2, 4);
  EXPECT_EQ(avg.memory(), 3);
  const float expected[] = {1.0f / 4,  3.0f / 4,  6.0f / 4,
                            10.0f / 4, 14.0f / 4, 18.0f / 4};
  for (int i = 0; i < 6; ++i) {
    const float in[2] = {static_cast<float>(i + 1), -static_cast<float>(i + 1)};
    float o[2];
    avg.Average(in, o);
    EXPECT_FLOAT_EQ(o[0], expected[i]) << i;
    EXPECT_FLOAT_EQ(o[1], -expected[i]) << i;
  }

  // In place gives the same result as apart.
  BlockAverager apart(1, 2);
  BlockAverager in_place(1, 2);
  for (int i = 0; i < 5; ++i) {
    const float x = static_cast<float>(i * i);
    float o = 0.0f;
    float io = x;
    apart.Average(&x, &o);
    in_place.Average(&io, &io);
    EXPECT_EQ(o, io) << i;
  }

  // A block count below 1 is taken as 1.
  BlockAverager zero(1, 0);
  const float z = 4.0f;
  float zo = 0.0f;
  zero.Average(&z, &zo);
  EXPECT_EQ(zo, 4.0f);
}

TEST(AecxRingsTest, BlockFramerReplacesEachBand) {
  std::vector<float> low(160), high(160);
  for (int i = 0; i < 160; ++i) {
    low[i] = static_cast<float>(i);
    high[i] = static_cast<float>(-i);
  }
  const std::vector<BandView> views = {{low.data(), 160}, {high.data(), 160}};
  std::vector<std::vector<float>> out = {std::vector<float>(7, 9.0f),
                                         std::vector<float>(200, 9.0f),
                                         std::vector<float>(3, 5.0f)};
  const BlockFramer framer(1, 2);
  framer.Copy(views, &out);
  EXPECT_EQ(out[0], low);
  EXPECT_EQ(out[1], high);
  // Beyond the framer's band count nothing is touched.
  EXPECT_EQ(out[2], std::vector<float>(3, 5.0f));

  // More bands than views or outputs: only the common ones are copied.
  const BlockFramer wide(1, 5);
  std::vector<std::vector<float>> one(1);
  wide.Copy(views, &one);
  EXPECT_EQ(one[0], low);
  wide.Copy(views, nullptr);
}

}  // namespace
}  // namespace nbr
