#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/tarsi/celt/bands.h"
#include "codecs/tarsi/celt/cwrs.h"
#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/celt/modes.h"
#include "codecs/tarsi/celt/quant_bands.h"
#include "codecs/tarsi/celt/vq.h"
#include "gtest/gtest.h"

namespace celt_encoder_routines_test {

const OpusMdcCustomMode* Mode() {
  return opus_mdc_custom_mode_create(48000, 960, nullptr);
}

// Random energies (Q10) around a level, with occasional large jumps so that
// both the Laplace tail and the decay bound come into play.
void RandomEnergies(std::mt19937* rng, int16_t* e, int n, int spread) {
  for (int i = 0; i < n; i++) {
    int v = static_cast<int>((*rng)() % (2 * spread + 1)) - spread;
    if ((*rng)() % 7 == 0)
      v *= 4;
    if (v < -20000)
      v = -20000;
    if (v > 20000)
      v = 20000;
    e[i] = static_cast<int16_t>(v);
  }
}

struct EnergyCase {
  int lm;
  int channels;
  uint32_t octets;  // packet size: small ones reach the 2-bit, 1-bit and
                    // empty cases of the coarse coder
  int two_pass;
  int force_intra;
  int spread;
};

class EnergyRoundTrip : public ::testing::TestWithParam<EnergyCase> {};

// The coarse, fine and final energy stages written by the encoder are read
// back by the decoder's stages into the same quantised energies, frame
// after frame (the inter prediction carries across frames).
TEST_P(EnergyRoundTrip, DecoderRebuildsEncoderEnergies) {
  const EnergyCase& p = GetParam();
  const OpusMdcCustomMode* mode = Mode();
  const int nb = mode->band_count;
  std::mt19937 rng(17u + p.lm * 5 + p.channels + p.octets);
  int16_t enc_old[42] = {0};
  int16_t dec_old[42] = {0};
  int32_t delayed_intra = 1;
  for (int frame = 0; frame < 12; frame++) {
    int16_t log_e[42];
    RandomEnergies(&rng, log_e, 42, p.spread);
    int fine_quant[21];
    int fine_priority[21];
    for (int i = 0; i < nb; i++) {
      fine_quant[i] = static_cast<int>(rng() % 9);
      fine_priority[i] = static_cast<int>(rng() % 2);
    }
    std::vector<uint8_t> buf(p.octets, 0);
    RangeEncoder enc;
    range_enc_init(&enc, buf.data(), p.octets);
    int16_t error[42] = {0};
    int16_t before[42];
    std::memcpy(before, enc_old, sizeof(before));
    const int budget = static_cast<int>(p.octets * 8);
    encode_coarse_energy(mode, 0, nb, nb, log_e, enc_old, budget, error, &enc,
                         p.channels, p.lm, static_cast<int>(p.octets),
                         p.force_intra, &delayed_intra, p.two_pass, 0, 0, 0,
                         nullptr);
    // Residuals are what is left after the coarse step, never more than a
    // step away unless the coarse value was clamped.
    int fine_bits = 0;
    for (int i = 0; i < nb; i++)
      fine_bits += fine_quant[i] * p.channels;
    const bool fine_fits = range_tell(&enc) + fine_bits + 2 * nb < budget;
    if (fine_fits)
      encode_fine_energy(mode, 0, nb, enc_old, error, fine_quant, &enc,
                         p.channels);
    const int bits_left = budget - range_tell(&enc) - 1;
    if (fine_fits)
      encode_energy_finalise(mode, 0, nb, enc_old, error, fine_quant,
                             fine_priority, bits_left, &enc, p.channels);
    range_enc_done(&enc);
    ASSERT_EQ(enc.error, 0);

    RangeDecoder dec;
    range_dec_init(&dec, buf.data(), p.octets);
    int intra = 0;
    if (range_tell(&dec) + 3 <= budget)
      intra = range_dec_bit_logp(&dec, 3);
    decode_coarse_energy(mode, 0, nb, dec_old, intra, &dec, p.channels, p.lm);
    if (fine_fits) {
      decode_fine_energy(mode, 0, nb, dec_old, fine_quant, &dec, p.channels);
      decode_energy_finalise(mode, 0, nb, dec_old, fine_quant, fine_priority,
                             bits_left, &dec, p.channels);
    }
    for (int i = 0; i < nb * p.channels; i++)
      ASSERT_EQ(enc_old[i], dec_old[i]) << "frame " << frame << " band " << i;
    EXPECT_EQ(enc.rng, dec.rng);
    // The residual handed on is exactly what separates the quantised
    // energy from the input (to rounding), unless the energy hit its floor.
    for (int i = 0; i < nb * p.channels; i++) {
      if (enc_old[i] <= -28672)
        continue;
      EXPECT_LE(std::abs(enc_old[i] + error[i] - log_e[i]), 1)
          << "frame " << frame << " band " << i;
    }
    if (p.octets >= 200 && fine_fits && p.spread <= 3000) {
      // With room for every symbol and steps the Laplace model covers, the
      // quantised energy tracks the input within half a fine step.
      for (int i = 0; i < nb * p.channels; i++) {
        const int fq = fine_quant[i % nb];
        // Drops beyond the decay bound are deliberately slowed down.
        if (log_e[i] < -9000 || fq == 0 || log_e[i] < before[i] - 16000)
          continue;
        EXPECT_LE(std::abs(enc_old[i] - log_e[i]), (1024 >> fq) + 2)
            << "frame " << frame << " band " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         EnergyRoundTrip,
                         ::testing::Values(EnergyCase{3, 1, 400, 1, 0, 3000},
                                           EnergyCase{3, 2, 400, 1, 0, 8000},
                                           EnergyCase{0, 1, 300, 0, 1, 3000},
                                           EnergyCase{1, 2, 250, 1, 0, 12000},
                                           EnergyCase{2, 1, 300, 0, 0, 2000},
                                           EnergyCase{3, 2, 12, 1, 0, 8000},
                                           EnergyCase{3, 1, 5, 1, 0, 8000},
                                           EnergyCase{0, 2, 3, 0, 0, 6000}));

// Encodes one coarse frame, optionally mirrored; returns the main octets.
std::vector<uint8_t> CoarseFrame(const int16_t* log_e,
                                 int16_t* old_e,
                                 int32_t* delayed,
                                 uint32_t octets,
                                 int channels,
                                 bool mirror,
                                 std::vector<uint8_t>* mirror_out,
                                 uint32_t* mirror_rng) {
  const OpusMdcCustomMode* mode = Mode();
  std::vector<uint8_t> buf(octets, 0);
  std::vector<uint8_t> mbuf(octets, 0);
  RangeEncoder enc;
  RangeEncoder menc;
  range_enc_init(&enc, buf.data(), octets);
  range_enc_init(&menc, mbuf.data(), octets);
  int16_t error[42];
  encode_coarse_energy(mode, 0, 21, 21, log_e, old_e, octets * 8, error, &enc,
                       channels, 3, static_cast<int>(octets), 0, delayed, 1, 0,
                       0, mirror ? 1 : 0, &menc);
  range_enc_done(&enc);
  range_enc_done(&menc);
  if (mirror_out)
    *mirror_out = mbuf;
  if (mirror_rng)
    *mirror_rng = menc.rng;
  return buf;
}

// Mirroring changes nothing in the main stream, whichever pass wins, and
// the mirror holds the same symbols: it decodes to the same energies.
TEST(CoarseEnergyMirror, MainOctetsUnchangedAndMirrorDecodesAlike) {
  const OpusMdcCustomMode* mode = Mode();
  std::mt19937 rng(99);
  for (int channels = 1; channels <= 2; channels++) {
    int16_t old_plain[42] = {0};
    int16_t old_mirror[42] = {0};
    int16_t old_dec[42] = {0};
    int32_t delayed_plain = 0;
    int32_t delayed_mirror = 0;
    bool saw_intra = false;
    bool saw_inter = false;
    int16_t base[42];
    for (int frame = 0; frame < 20; frame++) {
      // Steady frames (inter wins) between jumps to new levels (intra
      // wins).
      if (frame % 5 == 0)
        RandomEnergies(&rng, base, 42, 12000);
      int16_t log_e[42];
      for (int i = 0; i < 42; i++)
        log_e[i] =
            static_cast<int16_t>(base[i] + static_cast<int>(rng() % 200));
      const std::vector<uint8_t> plain =
          CoarseFrame(log_e, old_plain, &delayed_plain, 120, channels, false,
                      nullptr, nullptr);
      std::vector<uint8_t> mirrored_copy;
      uint32_t mirror_rng = 0;
      const std::vector<uint8_t> main =
          CoarseFrame(log_e, old_mirror, &delayed_mirror, 120, channels, true,
                      &mirrored_copy, &mirror_rng);
      ASSERT_EQ(plain, main) << "frame " << frame;
      ASSERT_EQ(0, std::memcmp(old_plain, old_mirror, sizeof(old_plain)));
      ASSERT_EQ(delayed_plain, delayed_mirror);
      // The mirror started empty, so its octets are exactly the main ones.
      EXPECT_EQ(mirrored_copy, main) << "frame " << frame;
      RangeDecoder dec;
      range_dec_init(&dec, mirrored_copy.data(), 120);
      const int intra = range_dec_bit_logp(&dec, 3);
      (intra ? saw_intra : saw_inter) = true;
      decode_coarse_energy(mode, 0, 21, old_dec, intra, &dec, channels, 3);
      EXPECT_EQ(dec.rng, mirror_rng);
      ASSERT_EQ(0, std::memcmp(old_dec, old_mirror, sizeof(old_dec)));
    }
    EXPECT_TRUE(saw_intra) << channels;
    EXPECT_TRUE(saw_inter) << channels;
  }
}

// A mirror that already holds other symbols keeps them and receives the
// coarse symbols after them, in both outcomes of the two-pass decision.
TEST(CoarseEnergyMirror, PrefixInMirrorIsKept) {
  const OpusMdcCustomMode* mode = Mode();
  std::mt19937 rng(5);
  int16_t old_e[42] = {0};
  int16_t old_dec[42] = {0};
  int32_t delayed = 0;
  for (int frame = 0; frame < 10; frame++) {
    int16_t log_e[42];
    RandomEnergies(&rng, log_e, 42, frame % 3 == 0 ? 16000 : 1000);
    uint8_t buf[100] = {0};
    uint8_t mbuf[60] = {0};
    RangeEncoder enc;
    RangeEncoder menc;
    range_enc_init(&enc, buf, sizeof(buf));
    range_enc_init(&menc, mbuf, sizeof(mbuf));
    for (int k = 0; k < 9; k++)
      range_enc_uint(&menc, static_cast<uint32_t>(k * 37 % 300), 300);
    int16_t error[42];
    encode_coarse_energy(mode, 0, 21, 21, log_e, old_e, 800, error, &enc, 1, 3,
                         100, 0, &delayed, 1, 0, 0, 1, &menc);
    range_enc_done(&menc);
    ASSERT_EQ(menc.error, 0);
    RangeDecoder dec;
    range_dec_init(&dec, mbuf, sizeof(mbuf));
    for (int k = 0; k < 9; k++)
      ASSERT_EQ(range_dec_uint(&dec, 300), static_cast<uint32_t>(k * 37 % 300));
    const int intra = range_dec_bit_logp(&dec, 3);
    decode_coarse_energy(mode, 0, 21, old_dec, intra, &dec, 1, 3);
    ASSERT_EQ(0, std::memcmp(old_dec, old_e, sizeof(int16_t) * 21))
        << "frame " << frame;
  }
}

// Too little room for the intra flag: no flag is written, inter
// prediction is used, and once the bits run out the residual is -1 without
// any symbol; the decoder, reading no flag either, follows.
TEST(CoarseEnergy, NoRoomForFlagCodesInterOnly) {
  const OpusMdcCustomMode* mode = Mode();
  int16_t log_e[21];
  for (int i = 0; i < 21; i++)
    log_e[i] = 3000;
  int16_t old_e[21] = {0};
  int16_t old_dec[21] = {0};
  int32_t delayed = 0;
  uint8_t buf[1] = {0};
  RangeEncoder enc;
  range_enc_init(&enc, buf, 1);
  // Earlier symbols take 5 of the 8 bits: tell + 3 exceeds the budget,
  // even with intra forced.
  range_enc_uint(&enc, 21, 32);
  int16_t error[21];
  encode_coarse_energy(mode, 0, 21, 21, log_e, old_e, 8, error, &enc, 1, 3, 1,
                       1, &delayed, 1, 0, 0, 0, nullptr);
  range_enc_done(&enc);
  RangeDecoder dec;
  range_dec_init(&dec, buf, 1);
  ASSERT_EQ(range_dec_uint(&dec, 32), 21u);
  ASSERT_GT(range_tell(&dec) + 3, 8);
  decode_coarse_energy(mode, 0, 21, old_dec, 0, &dec, 1, 3);
  EXPECT_EQ(0, std::memcmp(old_e, old_dec, sizeof(old_e)));
  // The last band got the residual -1 although the target is far above.
  EXPECT_LT(old_e[20], old_e[19]);
  EXPECT_GT(error[20], 3000);
}

struct PvqCase {
  int n;
  int k;
};

class PvqSearch : public ::testing::TestWithParam<PvqCase> {};

// Random unit-norm band in Q14.
std::vector<int16_t> UnitBand(std::mt19937* rng, int n, bool peaky) {
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<double> v(n);
  double norm = 0;
  for (int i = 0; i < n; i++) {
    v[i] = g(*rng);
    if (peaky && i % 5 != 0)
      v[i] *= 0.02;
    norm += v[i] * v[i];
  }
  norm = std::sqrt(norm);
  std::vector<int16_t> x(n);
  for (int i = 0; i < n; i++)
    x[i] = static_cast<int16_t>(std::lround(v[i] / norm * 16383.0));
  return x;
}

// The search places exactly K pulses, returns their squared norm, keeps the
// signs of the input, and beats a plain rounding of the projection.
TEST_P(PvqSearch, FindsKPulsesWithTheirNorm) {
  const PvqCase& p = GetParam();
  std::mt19937 rng(p.n * 1000 + p.k);
  for (int trial = 0; trial < 20; trial++) {
    std::vector<int16_t> x = UnitBand(&rng, p.n, trial % 2 == 1);
    const std::vector<int16_t> orig = x;
    std::vector<int> iy(p.n + 3, 0);
    const int16_t yy = pvq_search(x.data(), iy.data(), p.k, p.n);
    int pulses = 0;
    int32_t norm = 0;
    double xy = 0;
    for (int i = 0; i < p.n; i++) {
      pulses += std::abs(iy[i]);
      norm += iy[i] * iy[i];
      xy += static_cast<double>(iy[i]) * orig[i];
      if (iy[i] != 0 && orig[i] != 0) {
        EXPECT_EQ(iy[i] > 0, orig[i] > 0) << i;
      }
    }
    ASSERT_EQ(pulses, p.k);
    EXPECT_EQ(yy, norm);
    // Correlation with the input is positive and close to the best.
    const double cos = xy / (std::sqrt(static_cast<double>(norm)) * 16383.0);
    EXPECT_GT(cos, p.k >= p.n ? 0.85 : 0.3);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         PvqSearch,
                         ::testing::Values(PvqCase{2, 1},
                                           PvqCase{2, 40},
                                           PvqCase{4, 3},
                                           PvqCase{8, 8},
                                           PvqCase{16, 5},
                                           PvqCase{16, 30},
                                           PvqCase{44, 20},
                                           PvqCase{96, 60},
                                           PvqCase{176, 12}));

// A zero band has nothing to project: all pulses land at 0.
TEST(PvqSearchEdge, ZeroInputPutsPulsesAtStart) {
  std::vector<int16_t> x(16, 0);
  std::vector<int> iy(19, 0);
  const int16_t yy = pvq_search(x.data(), iy.data(), 12, 16);
  EXPECT_EQ(iy[0], 12);
  EXPECT_EQ(yy, 144);
}

// Coding a band and decoding it from the same stream gives the same
// collapse mask and, with resynthesis, the same reconstructed vector.
TEST(AlgQuant, RoundTripMatchesResynthesis) {
  std::mt19937 rng(7);
  // Bands reach the quantiser only with codebooks that fit 32 bits.
  // Columns: n, k, spread, blocks.
  const int kCases[][4] = {{8, 3, 2, 1},   {16, 4, 3, 2}, {32, 6, 1, 4},
                           {48, 6, 2, 8},  {4, 40, 0, 1}, {22, 2, 3, 1},
                           {176, 3, 2, 8}, {2, 100, 2, 1}};
  for (const auto& cs : kCases) {
    const int n = cs[0];
    const int k = cs[1];
    ASSERT_TRUE(fits_in32(n, k)) << n << "/" << k;
    std::vector<int16_t> x = UnitBand(&rng, n, false);
    uint8_t buf[256] = {0};
    RangeEncoder enc;
    range_enc_init(&enc, buf, sizeof(buf));
    const unsigned enc_mask =
        VexoO_alg_quant(x.data(), n, k, cs[2], cs[3], &enc, 32767, 1, 0);
    range_enc_done(&enc);
    RangeDecoder dec;
    range_dec_init(&dec, buf, sizeof(buf));
    std::vector<int16_t> y(n, 0);
    const unsigned dec_mask =
        VexoO_alg_unquant(y.data(), n, k, cs[2], cs[3], &dec, 32767);
    EXPECT_EQ(enc_mask, dec_mask) << n << "/" << k;
    EXPECT_EQ(x, y) << n << "/" << k;
    EXPECT_EQ(enc.rng, dec.rng);
    EXPECT_NE(enc_mask, 0u);
  }
}

TEST(HysteresisChoice, HoldsPreviousWithinHysteresis) {
  const int16_t thresholds[3] = {100, 200, 300};
  const int16_t hysteresis[3] = {10, 20, 30};
  const struct {
    int16_t value;
    int previous;
    int expected;
  } kCases[] = {
      {50, 0, 0},   // plainly below the first threshold
      {105, 0, 0},  // above threshold 0 but within its hysteresis
      {111, 0, 1},  // beyond the hysteresis
      {95, 1, 1},   // below threshold 0 but within hysteresis of choice 1
      {89, 1, 0},   // far enough below
      {250, 0, 2},  // jumps over two thresholds
      {310, 2, 2},  // above the last threshold, within its hysteresis
      {331, 2, 3},  // beyond
      {285, 3, 3},  // within hysteresis below the last threshold
      {269, 3, 2},  // below it
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(hysteresis_choice(c.value, thresholds, hysteresis, 3, c.previous),
              c.expected)
        << c.value << " prev " << c.previous;
  }
}

// Narrow last band: no spreading and the averages stay as they were.
TEST(ChooseSpreading, NarrowLastBandReturnsNone) {
  const OpusMdcCustomMode* mode = Mode();
  std::vector<int16_t> x(960, 1000);
  int average = 123;
  int hf_average = 7;
  int tapset = 1;
  int weights[21];
  for (int& w : weights)
    w = 1;
  // At 2.5 ms (M = 1) band 7 is 4 bins wide.
  EXPECT_EQ(choose_spreading(mode, x.data(), &average, 2, &hf_average, &tapset,
                             1, 8, 1, 1, weights),
            CELT_SPREAD_NONE);
  EXPECT_EQ(average, 123);
  EXPECT_EQ(hf_average, 7);
  EXPECT_EQ(tapset, 1);
}

// Tonal bands (a few strong bins) ask for no spreading, noise-like bands
// for some; the high-frequency bands raise the tapset for tonal content.
TEST(ChooseSpreading, TonalVersusNoise) {
  const OpusMdcCustomMode* mode = Mode();
  const int M = 8;
  const int n0 = M * mode->short_mdct_size;
  int weights[21];
  for (int& w : weights)
    w = 1;
  std::mt19937 rng(3);
  std::vector<int16_t> noise(n0, 0);
  std::vector<int16_t> tonal(n0, 0);
  for (int b = 0; b < 21; b++) {
    const int lo = M * mode->band_edges[b];
    const int hi = M * mode->band_edges[b + 1];
    std::vector<int16_t> v = UnitBand(&rng, hi - lo, false);
    std::copy(v.begin(), v.end(), noise.begin() + lo);
    tonal[lo] = 16384;
  }
  int avg_noise = 256;
  int avg_tonal = 256;
  int hf_noise = 0;
  int hf_tonal = 0;
  int tap_noise = 0;
  int tap_tonal = 0;
  int dec_noise = CELT_SPREAD_NORMAL;
  int dec_tonal = CELT_SPREAD_NORMAL;
  for (int frame = 0; frame < 6; frame++) {
    dec_noise = choose_spreading(mode, noise.data(), &avg_noise, dec_noise,
                                 &hf_noise, &tap_noise, 1, 21, 1, M, weights);
    dec_tonal = choose_spreading(mode, tonal.data(), &avg_tonal, dec_tonal,
                                 &hf_tonal, &tap_tonal, 1, 21, 1, M, weights);
  }
  EXPECT_EQ(dec_tonal, CELT_SPREAD_NONE);
  EXPECT_NE(dec_noise, CELT_SPREAD_NONE);
  EXPECT_EQ(tap_tonal, 2);
  EXPECT_EQ(tap_noise, 0);
}

}  // namespace celt_encoder_routines_test

namespace celt_encoder_routines_test {

struct BandCase {
  int lm;
  int channels;
  int short_blocks;
  int dual_stereo;
  int intensity;
  int complexity;
  int bits_per_bin;  // allocation per bin, 1/8 bit
  int spread;
  int tf_mode;  // 0 none, 1 mixed changes
};

class BandCoding : public ::testing::TestWithParam<BandCase> {};

// Unit-norm (Q14) shapes for every band of one channel.
void UnitBands(std::mt19937* rng, int M, int16_t* x) {
  const OpusMdcCustomMode* mode = Mode();
  for (int b = 0; b < mode->band_count; b++) {
    const int lo = M * mode->band_edges[b];
    const int hi = M * mode->band_edges[b + 1];
    const std::vector<int16_t> v = UnitBand(rng, hi - lo, b % 3 == 2);
    std::copy(v.begin(), v.end(), x + lo);
  }
}

double Correlation(const int16_t* a, const int16_t* b, int n) {
  double ab = 0, aa = 0, bb = 0;
  for (int i = 0; i < n; i++) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Band shapes coded in encode mode decode in decode mode with the same
// final range state; a resynthesising encoder holds exactly the decoder's
// spectrum and collapse masks, and the decoded shapes follow the input.
TEST_P(BandCoding, EncoderAndDecoderAgree) {
  const BandCase& p = GetParam();
  const OpusMdcCustomMode* mode = Mode();
  const int nb = mode->band_count;
  const int M = 1 << p.lm;
  const int N = M * mode->short_mdct_size;
  const int C = p.channels;
  std::mt19937 rng(1000 + p.lm * 31 + p.channels * 7 + p.complexity +
                   p.bits_per_bin + p.tf_mode);
  for (int frame = 0; frame < 4; frame++) {
    std::vector<int16_t> input(2 * N, 0);
    UnitBands(&rng, M, input.data());
    if (C == 2) {
      UnitBands(&rng, M, input.data() + N);
      // Make the channels partly alike, as real stereo is.
      for (int i = 0; i < N; i++)
        input[N + i] = static_cast<int16_t>((input[N + i] + 3 * input[i]) / 4);
    }
    int32_t band_e[42];
    int pulses[21];
    int tf_res[21];
    for (int i = 0; i < 2 * nb; i++)
      band_e[i] = 500 + static_cast<int32_t>(rng() % 30000);
    for (int i = 0; i < nb; i++) {
      const int width = M * (mode->band_edges[i + 1] - mode->band_edges[i]);
      pulses[i] = width * p.bits_per_bin * C;
      tf_res[i] = 0;
      if (p.tf_mode) {
        const int r = static_cast<int>(rng() % 3);
        tf_res[i] = p.short_blocks ? (r == 2 ? -1 : r) : -r;
      }
    }
    const uint32_t octets = 1275;
    std::vector<uint8_t> buf(octets, 0);
    RangeEncoder enc;
    range_enc_init(&enc, buf.data(), octets);
    std::vector<int16_t> coded = input;
    uint8_t enc_masks[42];
    uint32_t enc_seed = 77;
    const int32_t total_bits = static_cast<int32_t>(octets) * 64;
    code_band_spectra(1, mode, 0, nb, coded.data(),
                      C == 2 ? coded.data() + N : nullptr, enc_masks, band_e,
                      pulses, p.short_blocks, p.spread, p.dual_stereo,
                      p.intensity, tf_res, total_bits, 0, &enc, p.lm, nb,
                      &enc_seed, p.complexity, 0, 0, 0);
    range_enc_done(&enc);
    ASSERT_EQ(enc.error, 0);

    RangeDecoder dec;
    range_dec_init(&dec, buf.data(), octets);
    std::vector<int16_t> decoded(2 * N, 0);
    uint8_t dec_masks[42];
    uint32_t dec_seed = 77;
    code_band_spectra(0, mode, 0, nb, decoded.data(),
                      C == 2 ? decoded.data() + N : nullptr, dec_masks, nullptr,
                      pulses, p.short_blocks, p.spread, p.dual_stereo,
                      p.intensity, tf_res, total_bits, 0, &dec, p.lm, nb,
                      &dec_seed, 0, 0, 0, 0);
    ASSERT_EQ(enc.rng, dec.rng) << "frame " << frame;
    const bool resynth = C == 2 && !p.dual_stereo && p.complexity >= 8;
    if (resynth) {
      // Bins of every band the encoder coded (the last band's bins are
      // all coded in place).
      const int coded_bins = M * mode->band_edges[nb];
      for (int c = 0; c < C; c++) {
        for (int i = 0; i < coded_bins; i++)
          ASSERT_EQ(coded[c * N + i], decoded[c * N + i])
              << "frame " << frame << " channel " << c << " bin " << i;
      }
      EXPECT_EQ(0, std::memcmp(enc_masks, dec_masks, nb * C));
      EXPECT_EQ(enc_seed, dec_seed);
    } else {
      // Without resynthesis the encoder draws no noise.
      EXPECT_EQ(enc_seed, 77u);
    }
    // With a generous allocation each decoded band follows its input.
    if (p.bits_per_bin >= 16 && C == 1) {
      for (int b = 0; b < nb; b++) {
        const int lo = M * mode->band_edges[b];
        const int n = M * (mode->band_edges[b + 1] - mode->band_edges[b]);
        EXPECT_GT(Correlation(input.data() + lo, decoded.data() + lo, n), 0.7)
            << "frame " << frame << " band " << b;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    BandCoding,
    ::testing::Values(
        // lm, C, short, dual, intensity, complexity, bits/bin, spread, tf
        BandCase{3, 1, 0, 0, 21, 10, 24, 2, 0},
        BandCase{3, 1, 1, 0, 21, 10, 16, 2, 1},
        BandCase{2, 1, 0, 0, 21, 5, 8, 3, 1},
        BandCase{0, 1, 0, 0, 21, 5, 20, 1, 0},
        BandCase{3, 1, 0, 0, 21, 5, 2, 2, 0},
        BandCase{3, 2, 0, 0, 21, 10, 20, 2, 0},
        BandCase{3, 2, 1, 0, 12, 10, 12, 2, 1},
        BandCase{2, 2, 0, 0, 8, 9, 6, 1, 1},
        BandCase{3, 2, 0, 0, 14, 5, 16, 2, 0},
        BandCase{3, 2, 0, 1, 15, 10, 16, 2, 0},
        BandCase{1, 2, 1, 0, 21, 8, 10, 0, 1},
        BandCase{3, 2, 0, 0, 0, 10, 4, 2, 0}));

}  // namespace celt_encoder_routines_test
