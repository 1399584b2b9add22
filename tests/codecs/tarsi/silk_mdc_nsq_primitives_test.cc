// Per-sample terms of the multiple-description quantisers.
#include <cstring>
#include <random>
#include <vector>

#include "codecs/tarsi/silk/mdc_nsq_primitives.h"
#include "gtest/gtest.h"

namespace silk_mdc_nsq_primitives_test {

int32_t FloorMul(int32_t a, int32_t c) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * c) >> 16);
}

TEST(SilkMdcPrimitivesTest, ZeroHistoriesGiveTheBiases) {
  int32_t hist[40] = {};
  const int16_t a[16] = {1000, -2000, 3000, 400,  500,  600,  700,  800,
                         900,  1000,  1100, 1200, 1300, 1400, 1500, 1600};
  EXPECT_EQ(tarsi_silk::mdc_nsq_short_prediction(&hist[20], 10, a), 80);
  EXPECT_EQ(tarsi_silk::mdc_nsq_short_prediction(&hist[20], 16, a), 128);
  const int32_t* cursor = &hist[20];
  EXPECT_EQ(tarsi_silk::mdc_nsq_ltp_prediction(&cursor, a), 4);
  EXPECT_EQ(cursor, &hist[21]);
  EXPECT_EQ(tarsi_silk::mdc_nsq_harmonic_shaping(&cursor, 0x12345678), 0);
  EXPECT_EQ(cursor, &hist[22]);
}

TEST(SilkMdcPrimitivesTest, ShortPredictionReadsExactlyItsTaps) {
  std::vector<int32_t> hist(40, 0);
  const int16_t a[16] = {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096,
                         4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096};
  // Entries 10..15 back count only for order 16.
  for (int k = 10; k < 16; k++)
    hist[30 - k] = 1 << 20;
  EXPECT_EQ(tarsi_silk::mdc_nsq_short_prediction(&hist[30], 10, a), 80);
  EXPECT_EQ(tarsi_silk::mdc_nsq_short_prediction(&hist[30], 12, a), 96);
  EXPECT_EQ(tarsi_silk::mdc_nsq_short_prediction(&hist[30], 16, a),
            16 * (8 + 6 * FloorMul(1 << 20, 4096)));
  // Entry 16 back is never read.
  hist[14] = 1 << 24;
  EXPECT_EQ(tarsi_silk::mdc_nsq_short_prediction(&hist[30], 16, a),
            16 * (8 + 6 * FloorMul(1 << 20, 4096)));
}

TEST(SilkMdcPrimitivesTest, LtpHarmonicAndLowFrequencyTerms) {
  const int32_t hist[8] = {100000, -200000, 300000, -40000,
                           50000,  6000000, -700,   80};
  const int16_t b[5] = {1000, 2000, 9000, 2000, -1000};
  const int32_t* cursor = &hist[5];
  int32_t expected = 2;
  for (int k = 0; k < 5; k++)
    expected += FloorMul(hist[5 - k], b[k]);
  EXPECT_EQ(tarsi_silk::mdc_nsq_ltp_prediction(&cursor, b), 2 * expected);
  // Packed word: outer taps -300 in the low half, centre 5000 in the high.
  const int32_t h = static_cast<int32_t>((5000u << 16) | (0x10000u - 300u));
  cursor = &hist[5];
  EXPECT_EQ(tarsi_silk::mdc_nsq_harmonic_shaping(&cursor, h),
            4 * (FloorMul(hist[5] + hist[3], -300) + FloorMul(hist[4], 5000)));
  EXPECT_EQ(tarsi_silk::mdc_nsq_lf_shaping(123456, -654321, h),
            4 * (FloorMul(123456, -300) + FloorMul(-654321, 5000)));
}

TEST(SilkMdcPrimitivesTest, ResidualTruncates) {
  EXPECT_EQ(tarsi_silk::mdc_nsq_residual(0, 0, 15, 0, 0, 0), 0);
  EXPECT_EQ(tarsi_silk::mdc_nsq_residual(0, 0, -1, 0, 0, 0), 1);
  EXPECT_EQ(tarsi_silk::mdc_nsq_residual(1000, 160, 320, 16, 32, 48),
            1000 - 24);
}

TEST(SilkMdcPrimitivesTest, UnwarpedFeedbackIsADelayLine) {
  int32_t d[2] = {111, 222};
  const int16_t c[2] = {0, 0};
  const int32_t x = 999;
  tarsi_silk::mdc_nsq_noise_feedback(&x, d, 0, 2, 0, c, 0);
  EXPECT_EQ(d[0], 999);
  EXPECT_EQ(d[1], 111);

  // Order 16: the plain FIR sum of the shifted state, then the tilt.
  std::mt19937 rng(4);
  std::uniform_int_distribution<int32_t> v(-(1 << 22), 1 << 22);
  std::uniform_int_distribution<int> coef(-8000, 8000);
  int32_t state[16];
  int16_t cs[16];
  for (int k = 0; k < 16; k++) {
    state[k] = v(rng);
    cs[k] = static_cast<int16_t>(coef(rng));
  }
  int32_t shifted[16];
  const int32_t in = v(rng);
  shifted[0] = in;
  for (int k = 1; k < 16; k++)
    shifted[k] = state[k - 1];
  int32_t acc = 0;
  for (int k = 0; k < 16; k++)
    acc += FloorMul(shifted[k], cs[k]);
  const int32_t lf = v(rng);
  const int16_t tilt = -3000;
  const int32_t got =
      tarsi_silk::mdc_nsq_noise_feedback(&in, state, lf, 16, 0, cs, tilt);
  EXPECT_EQ(got, ((acc >> 1) + FloorMul(lf >> 2, tilt)) * 16);
  for (int k = 0; k < 16; k++)
    EXPECT_EQ(state[k], shifted[k]) << k;
}

TEST(SilkMdcPrimitivesTest, ThreeStatesEqualThreeSingleCalls) {
  std::mt19937 rng(8);
  std::uniform_int_distribution<int32_t> v(-(1 << 22), 1 << 22);
  int32_t a[3][24], b[3][24];
  for (auto& row : a)
    for (auto& e : row)
      e = v(rng);
  std::memcpy(b, a, sizeof(a));
  int16_t c[24];
  for (auto& e : c)
    e = static_cast<int16_t>(v(rng) >> 10);
  const int32_t in[3] = {v(rng), v(rng), v(rng)};
  const int32_t lf[3] = {v(rng), v(rng), v(rng)};
  const int32_t* xs[3] = {&in[0], &in[1], &in[2]};
  int32_t* ds[3] = {a[0], a[1], a[2]};
  int32_t out[3];
  tarsi_silk::mdc_nsq_noise_feedback3(xs, ds, lf, 24, 983 * 16, c, 1234, out);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(out[k], tarsi_silk::mdc_nsq_noise_feedback(
                          &in[k], b[k], lf[k], 24, 983 * 16, c, 1234));
    for (int j = 0; j < 24; j++)
      EXPECT_EQ(a[k][j], b[k][j]);
  }
}

}  // namespace silk_mdc_nsq_primitives_test
