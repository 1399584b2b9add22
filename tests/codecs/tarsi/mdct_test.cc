#include "codecs/tarsi/celt/mdct.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "codecs/tarsi/celt/bands.h"
#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/modes.h"
#include "gtest/gtest.h"

namespace mdct_test {

const OpusMdcCustomMode* Mode() {
  return opus_mdc_custom_mode_create(48000, 960, nullptr);
}

double SnrDb(const std::vector<double>& ref, const std::vector<double>& got) {
  double signal = 0, error = 0;
  for (size_t i = 0; i < ref.size(); i++) {
    signal += ref[i] * ref[i];
    error += (ref[i] - got[i]) * (ref[i] - got[i]);
  }
  return 10 * std::log10(signal / (error > 0 ? error : 1e-30));
}

// Every FFT size of the mode against a direct DFT: the forward transform
// is scaled by 1/nfft, the inverse is not, so inverse(forward(x)) is x.
TEST(TarsiFftTest, ForwardMatchesDftAndInverseRestores) {
  const OpusMdcCustomMode* mode = Mode();
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> sample(-(1 << 22), 1 << 22);
  for (int shift = 0; shift < 4; shift++) {
    const FftState* st = mode->mdct.fft[shift];
    const int n = st->nfft;
    std::vector<int32_t> in(2 * n), out(2 * n), back(2 * n);
    for (auto& v : in)
      v = sample(rng);
    fft_forward(st, in.data(), out.data());
    std::vector<double> ref, got;
    for (int k = 0; k < n; k++) {
      std::complex<double> acc = 0;
      for (int t = 0; t < n; t++)
        acc += std::complex<double>(in[2 * t], in[2 * t + 1]) *
               std::polar(1.0, -2 * M_PI * k * t / n);
      acc /= n;
      ref.push_back(acc.real());
      ref.push_back(acc.imag());
      got.push_back(out[2 * k]);
      got.push_back(out[2 * k + 1]);
    }
    EXPECT_GT(SnrDb(ref, got), 60) << "nfft " << n;
    fft_inverse(st, out.data(), back.data());
    std::vector<double> orig(in.begin(), in.end());
    std::vector<double> restored(back.begin(), back.end());
    EXPECT_GT(SnrDb(orig, restored), 60) << "nfft " << n;
  }
}

TEST(TarsiFftDeathTest, InPlaceTransformIsAnInternalError) {
  const FftState* st = Mode()->mdct.fft[3];
  std::vector<int32_t> buf(2 * st->nfft, 1);
  EXPECT_DEATH(fft_forward(st, buf.data(), buf.data()),
               "In-place FFT not supported");
  EXPECT_DEATH(fft_inverse(st, buf.data(), buf.data()),
               "In-place FFT not supported");
}

// Frames of a signal through the forward MDCT and back through the inverse
// MDCT, overlapped in one buffer as the decoder's history does: the
// aliasing cancels and the signal returns, delayed by half the overlap.
TEST(TarsiMdctTest, ForwardThenBackwardReconstructsEveryFrameSize) {
  const OpusMdcCustomMode* mode = Mode();
  const int overlap = mode->overlap;
  for (int lm = 0; lm <= 3; lm++) {
    const int n = mode->short_mdct_size << lm;  // samples per frame
    const int shift = mode->max_lm - lm;
    const int frames = 12;
    std::mt19937 rng(11 + lm);
    std::normal_distribution<double> noise(0, 1 << 20);
    std::vector<int32_t> x((frames + 1) * n + overlap);
    for (size_t i = 0; i < x.size(); i++)
      x[i] = static_cast<int32_t>(
          (1 << 23) * std::sin(2 * M_PI * 0.013 * static_cast<double>(i)) +
          noise(rng));
    std::vector<int32_t> out((frames + 2) * n + 2 * overlap, 0);
    std::vector<int32_t> coef(n);
    for (int f = 0; f < frames; f++) {
      mdct_forward(&mode->mdct, x.data() + f * n, coef.data(), mode->window,
                   overlap, shift, 1, 0);
      mdct_backward(&mode->mdct, coef.data(), out.data() + f * n, mode->window,
                    overlap, shift, 1, 0);
    }
    // Samples covered by two frames on both sides.
    std::vector<double> ref, got;
    for (int i = overlap; i < (frames - 1) * n; i++) {
      ref.push_back(x[i]);
      got.push_back(out[i]);
    }
    EXPECT_GT(SnrDb(ref, got), 70) << "frame " << n;
  }
}

// The stride interleaves short blocks; the coefficient at stride s, offset
// b equals the one of a single block transform.
TEST(TarsiMdctTest, StrideInterleavesBlocks) {
  const OpusMdcCustomMode* mode = Mode();
  const int overlap = mode->overlap;
  const int n = mode->short_mdct_size;
  std::vector<int32_t> in(n + overlap);
  std::mt19937 rng(5);
  for (auto& v : in)
    v = static_cast<int32_t>(rng() % (1 << 22)) - (1 << 21);
  std::vector<int32_t> single(n), strided(4 * n, 0);
  mdct_forward(&mode->mdct, in.data(), single.data(), mode->window, overlap,
               mode->max_lm, 1, 0);
  mdct_forward(&mode->mdct, in.data(), strided.data() + 2, mode->window,
               overlap, mode->max_lm, 4, 0);
  for (int k = 0; k < n; k++)
    ASSERT_EQ(strided[2 + 4 * k], single[k]) << k;
}

// Two input channels analysed as one coded channel are averaged, and with
// upsampling the bins above the original band are cleared.
TEST(TarsiMdctTest, FrameAnalysisFoldsChannelsAndClearsAboveUpsampledBand) {
  const OpusMdcCustomMode* mode = Mode();
  const int overlap = mode->overlap;
  const int lm = 3;
  const int n = mode->short_mdct_size << lm;
  std::vector<int32_t> in(2 * (n + overlap));
  std::mt19937 rng(8);
  for (auto& v : in)
    v = static_cast<int32_t>(rng() % (1 << 22)) - (1 << 21);
  std::vector<int32_t> both(2 * n), left(n), right(n);
  frame_mdct_analysis(mode, 0, in.data(), both.data(), 2, 2, lm, 1, 0);
  mdct_forward(&mode->mdct, in.data(), left.data(), mode->window, overlap,
               mode->max_lm - lm, 1, 0);
  mdct_forward(&mode->mdct, in.data() + n + overlap, right.data(), mode->window,
               overlap, mode->max_lm - lm, 1, 0);
  for (int k = 0; k < n; k++) {
    ASSERT_EQ(both[k], left[k]) << k;
    ASSERT_EQ(both[n + k], right[k]) << k;
  }
  std::vector<int32_t> folded(2 * n);
  frame_mdct_analysis(mode, 0, in.data(), folded.data(), 1, 2, lm, 1, 0);
  for (int k = 0; k < n; k++)
    ASSERT_EQ(folded[k], (left[k] >> 1) + (right[k] >> 1)) << k;
  std::vector<int32_t> up(n);
  frame_mdct_analysis(mode, 0, in.data(), up.data(), 1, 1, lm, 3, 0);
  for (int k = 0; k < n / 3; k++)
    ASSERT_EQ(up[k], left[k] * 3) << k;
  for (int k = n / 3; k < n; k++)
    ASSERT_EQ(up[k], 0) << k;
}

// Band amplitudes and unit shapes: a band scaled to unit norm in Q14, an
// all-zero band measured as 1 and normalised to zeros.
TEST(TarsiBandsTest, MeasuredBandsNormaliseToUnitShapes) {
  const OpusMdcCustomMode* mode = Mode();
  const int lm = 3;
  const int n = mode->short_mdct_size << lm;
  const int end = mode->effective_band_count;
  std::vector<int32_t> spectrum(n, 0);
  std::mt19937 rng(2);
  const int16_t* eb = mode->band_edges;
  for (int i = 0; i < end; i++) {
    if (i == 5)
      continue;  // left silent
    const int32_t scale = 1 << (6 + i % 15);
    for (int j = eb[i] << lm; j < eb[i + 1] << lm; j++)
      spectrum[j] = static_cast<int32_t>(rng() % (2 * scale + 1)) - scale;
  }
  std::vector<int32_t> energies(2 * mode->band_count);
  measure_band_energies(mode, spectrum.data(), energies.data(), end, 1, lm, 0);
  std::vector<int16_t> shapes(n, 7);
  normalise_to_unit_bands(mode, spectrum.data(), shapes.data(), energies.data(),
                          end, 1, 1 << lm);
  for (int i = 0; i < end; i++) {
    double energy = 0, norm = 0;
    for (int j = eb[i] << lm; j < eb[i + 1] << lm; j++) {
      energy += static_cast<double>(spectrum[j]) * spectrum[j];
      norm += static_cast<double>(shapes[j]) * shapes[j];
    }
    if (i == 5) {
      EXPECT_EQ(energies[i], 1);
      EXPECT_EQ(norm, 0);
      continue;
    }
    EXPECT_NEAR(energies[i], std::sqrt(energy), 0.02 * std::sqrt(energy) + 2)
        << i;
    EXPECT_NEAR(std::sqrt(norm) / 16384.0, 1.0, 0.02) << i;
  }
}

// Pre-emphasis at the full rate, and with upsampling the zero-stuffed
// signal through the same filter.
TEST(TarsiPreemphasisTest, FilterAndUpsampledForm) {
  const int16_t coef[4] = {27853, 0, 0, 0};
  const int16_t pcm[8] = {1000, -2000, 3000, 0, 5, -5, 32767, -32768};
  int32_t out[8];
  int32_t mem = 77;
  apply_preemphasis(pcm, out, 4, 2, 1, coef, &mem, 0);
  int32_t m = 77;
  for (int i = 0; i < 4; i++) {
    const int16_t x = pcm[2 * i];
    EXPECT_EQ(out[i], x * 4096 - m) << i;
    m = (27853 * x) >> 3;
  }
  EXPECT_EQ(mem, m);
  int32_t up[8];
  mem = 0;
  apply_preemphasis(pcm, up, 8, 1, 2, coef, &mem, 0);
  m = 0;
  for (int i = 0; i < 8; i++) {
    const int16_t x = i % 2 == 0 ? pcm[i / 2] : 0;
    EXPECT_EQ(up[i], x * 4096 - m) << i;
    m = (27853 * x) >> 3;
  }
}

}  // namespace mdct_test
