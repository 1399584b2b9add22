#include "codecs/tarsi/celt/modes.h"

#include <cmath>
#include <random>
#include <vector>

#include "codecs/tarsi/celt/cwrs.h"
#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/celt/mathops.h"
#include "gtest/gtest.h"

namespace modes_test {

TEST(CeltModeTest, OnlyTheStaticModeExists) {
  int err = 5;
  const OpusMdcCustomMode* m = opus_mdc_custom_mode_create(48000, 960, &err);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(err, 0);
  for (int fs : {480, 240, 120})
    EXPECT_EQ(opus_mdc_custom_mode_create(48000, fs, nullptr), m);
  EXPECT_EQ(opus_mdc_custom_mode_create(44100, 960, &err), nullptr);
  EXPECT_EQ(err, -1);
  EXPECT_EQ(opus_mdc_custom_mode_create(48000, 720, &err), nullptr);
  EXPECT_EQ(opus_mdc_custom_mode_create(48000, 100, nullptr), nullptr);
}

TEST(CeltModeTest, DerivedTablesHoldTheReferenceValues) {
  const OpusMdcCustomMode* m = opus_mdc_custom_mode_create(48000, 960, nullptr);
  EXPECT_EQ(m->window[0], 2);
  EXPECT_EQ(m->window[1], 20);
  EXPECT_EQ(m->window[2], 55);
  EXPECT_EQ(m->window[3], 108);
  EXPECT_EQ(m->window[119], 32767);
  EXPECT_EQ(m->mdct.trig[0], 32767);
  EXPECT_EQ(m->mdct.trig[1], 32767);
  EXPECT_EQ(m->mdct.trig[2], 32767);
  EXPECT_EQ(m->mdct.trig[3], 32766);
  const int16_t* tw = m->mdct.fft[0]->twiddles;
  EXPECT_EQ(tw[0], 32767);
  EXPECT_EQ(tw[1], 0);
  EXPECT_EQ(tw[2], 32766);
  EXPECT_EQ(tw[3], -429);
  EXPECT_EQ(tw[4], 32757);
  EXPECT_EQ(tw[5], -858);
  EXPECT_EQ(m->pulse_cache.size, 392);
  const uint8_t first_caps[21] = {224, 224, 224, 224, 224, 224, 224,
                                  224, 160, 160, 160, 160, 185, 185,
                                  185, 178, 178, 168, 134, 61,  37};
  for (int i = 0; i < 21; i++)
    EXPECT_EQ(m->pulse_cache.caps[i], first_caps[i]) << i;
  // Every bit-reversal table is a permutation.
  for (int s = 0; s < 4; s++) {
    const FftState* st = m->mdct.fft[s];
    std::vector<int> seen(st->nfft, 0);
    for (int i = 0; i < st->nfft; i++)
      seen[st->bitrev[i]]++;
    for (int v : seen)
      EXPECT_EQ(v, 1);
  }
}

TEST(CwrsTest, CodewordCountsAndRoundTrip) {
  // V(n, k) by brute force for small sizes.
  EXPECT_EQ(celt_pvq_v(2, 1), 4u);
  EXPECT_EQ(celt_pvq_v(3, 2), 18u);
  EXPECT_EQ(celt_pvq_v(4, 3), 88u);
  // fits_in32 agrees with the exact counts where they are small enough.
  for (int n = 2; n < 40; n++) {
    for (int k = 1; k < 40; k++) {
      long double v = 0;
      // V(n,k) = sum_j 2^j C(n,j) C(k-1,j-1)
      for (int j = 1; j <= std::min(n, k); j++) {
        long double c1 = 1, c2 = 1;
        for (int t = 0; t < j; t++)
          c1 = c1 * (n - t) / (t + 1);
        for (int t = 0; t < j - 1; t++)
          c2 = c2 * (k - 1 - t) / (t + 1);
        v += std::ldexp(1.0L, j) * c1 * c2;
      }
      if (v < 4294967296.0L) {
        EXPECT_EQ(celt_pvq_v(n, k), static_cast<uint32_t>(v)) << n << "," << k;
      }
      if (fits_in32(n, k)) {
        EXPECT_LT(v, 4294967296.0L) << n << "," << k;
      }
    }
  }
  std::mt19937 rng(12);
  for (int trial = 0; trial < 2000; trial++) {
    const int n = 2 + rng() % 30;
    int k = 1 + rng() % 20;
    while (!fits_in32(n, k))
      k--;
    std::vector<int> y(n, 0);
    for (int p = 0; p < k; p++)
      y[rng() % n] += 1;
    for (int& v : y)
      if (rng() & 1)
        v = -v;
    uint8_t buf[64];
    RangeEncoder enc;
    range_enc_init(&enc, buf, sizeof(buf));
    pvq_index_encode(y.data(), n, k, &enc);
    range_enc_done(&enc);
    RangeDecoder dec;
    range_dec_init(&dec, buf, sizeof(buf));
    std::vector<int> out(n);
    int32_t yy = pvq_index_decode(out.data(), n, k, &dec);
    ASSERT_EQ(out, y);
    int32_t ref = 0;
    for (int v : y)
      ref += v * v;
    EXPECT_EQ(yy, ref);
  }
}

TEST(CeltMathTest, ApproximationsStayCloseToTheRealFunctions) {
  for (int64_t xl = 1; xl < (1 << 30); xl = xl * 3 / 2 + 1) {
    const int32_t x = static_cast<int32_t>(xl);
    // Q14 input: the result is log2(x) - 14 in Q10.
    EXPECT_NEAR(celt_log2(x) / 1024.0, std::log2(x) - 14, 0.01) << x;
    EXPECT_NEAR(sqrt32(x), std::sqrt(double(x)),
                std::sqrt(double(x)) * 1e-3 + 1)
        << x;
    EXPECT_NEAR(reciprocal32(x), 2147483648.0 / x, 2147483648.0 / x * 2e-4 + 1)
        << x;
  }
  for (int16_t x = -15000; x < 14000; x += 97)
    EXPECT_NEAR(celt_exp2(x) / 65536.0, std::exp2(x / 1024.0),
                std::exp2(x / 1024.0) * 1e-3 + 1.0 / 65536)
        << x;
  for (int32_t x = 16384; x < 65536; x += 31)
    EXPECT_NEAR(rsqrt_norm16(x) / 16384.0, 1 / std::sqrt(x / 65536.0), 1e-3);
  for (int32_t x = -200000; x < 200000; x += 101)
    EXPECT_NEAR(cos_norm16(x) / 32768.0, std::cos(M_PI * x / 65536.0), 2e-4);
  for (uint32_t v : {1u, 2u, 3u, 99u, 1000000u, 0xFFFFFFFFu})
    EXPECT_EQ(int_sqrt32(v),
              static_cast<unsigned>(std::floor(std::sqrt(double(v)))));
  EXPECT_NEAR(fraction_div32(1 << 20, 1 << 21), 1 << 30, 64);
}

}  // namespace modes_test
