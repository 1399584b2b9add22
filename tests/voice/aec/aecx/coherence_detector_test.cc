// The coherence detector: an identical reference gives both masks all ones,
// the masks follow the unsmoothed coherence against the two thresholds, the
// overall ratio rises at once and falls slowly, a silent reference closes
// the masks, and the reference position follows the active view.
#include "voice/aec/aecx/coherence_detector.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <complex>
#include <random>
#include <vector>

namespace nbr {
namespace {

constexpr int kCdBins = CoherenceDetector::kBins;
using CdComplex = std::complex<float>;

// The echo remover's capture rings: each frame steps the write position
// back and stores the spectrum and its power there.
struct CdCapture {
  FftRing spectra{4};
  PowerRing powers{4, kCdBins};

  void Push(const SplitSpectrum& y) {
    spectra.write = RingStepBack(spectra.write, spectra.size);
    powers.write = RingStepBack(powers.write, powers.size);
    spectra.spectra[spectra.write] = y;
    for (int k = 0; k < kCdBins; ++k)
      powers.spectra[powers.write][k] = y.re(k) * y.re(k) + y.im(k) * y.im(k);
  }
};

struct CdMasks {
  std::vector<uint64_t> first = std::vector<uint64_t>(kCdBins, 7);
  std::vector<uint64_t> second = std::vector<uint64_t>(kCdBins, 7);
  size_t CountFirst() const { return Count(first); }
  size_t CountSecond() const { return Count(second); }
  static size_t Count(const std::vector<uint64_t>& m) {
    size_t n = 0;
    for (uint64_t v : m) {
      EXPECT_LE(v, 1u);
      n += v;
    }
    return n;
  }
};

SplitSpectrum CdRandom(std::mt19937* rng) {
  std::normal_distribution<float> n(0.0f, 1000.0f);
  SplitSpectrum s;
  for (float& v : s.values)
    v = n(*rng);
  return s;
}

SplitSpectrum CdScaled(const SplitSpectrum& a, CdComplex g) {
  SplitSpectrum s;
  for (int k = 0; k < kCdBins; ++k) {
    const CdComplex v = CdComplex(a.re(k), a.im(k)) * g;
    s.re(k) = v.real();
    s.im(k) = v.imag();
  }
  return s;
}

CoherenceDetector ResetDetector() {
  CoherenceDetector d(0);
  d.Reset();
  d.SetThresholds(false);
  return d;
}

TEST(CoherenceDetectorTest, IdenticalReferenceOpensBothMasks) {
  std::mt19937 rng(122);
  for (const CdComplex gain : {CdComplex(1, 0), CdComplex(-0.3f, 0.8f)}) {
    SCOPED_TRACE(gain.real());
    CoherenceDetector d = ResetDetector();
    CdCapture capture;
    CdMasks masks;
    for (int frame = 0; frame < 3; ++frame) {
      const SplitSpectrum a = CdRandom(&rng);
      capture.Push(CdScaled(a, gain));
      d.Update(&a, 1, capture.spectra, capture.powers, masks.first.data(),
               masks.second.data());
    }
    EXPECT_EQ(d.frame_count(), 3u);
    EXPECT_NEAR(d.overall(), 1.0f, 1e-4f);
    EXPECT_EQ(masks.CountFirst(), static_cast<size_t>(kCdBins));
    EXPECT_EQ(masks.CountSecond(), static_cast<size_t>(kCdBins));
    // The smoothed coherence approaches 1 with weight 0.43 per frame.
    const float smoothed = 1.0f - powf(0.57f, 3.0f);
    for (int k = 0; k < kCdBins; ++k)
      ASSERT_NEAR(d.coherence()[k], smoothed, 1e-4f) << k;
  }
}

TEST(CoherenceDetectorTest, MasksFollowTheUnsmoothedCoherence) {
  // Two frames per bin: A = 1, B = 1, then A = 1, B = exp(i theta), so
  // c = (1 + cos theta) / 2 exactly. The band of interest stays coherent.
  struct Case {
    float c;
    bool relaxed;
    uint64_t first, second;
  };
  const Case kCases[] = {
      {0.95f, false, 1, 1}, {0.75f, false, 1, 1}, {0.65f, false, 0, 1},
      {0.58f, false, 0, 0}, {0.65f, true, 1, 1},  {0.58f, true, 0, 1},
      {0.50f, true, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.c << " relaxed " << c.relaxed);
    CoherenceDetector d(0);
    d.Reset();
    d.SetThresholds(c.relaxed);
    CdCapture capture;
    CdMasks masks;
    SplitSpectrum one;
    for (int k = 0; k < kCdBins; ++k) {
      one.re(k) = 1.0f;
      one.im(k) = 0.0f;
    }
    capture.Push(one);
    d.Update(&one, 1, capture.spectra, capture.powers, masks.first.data(),
             masks.second.data());
    const float theta = acosf(2.0f * c.c - 1.0f);
    SplitSpectrum turned = one;
    for (int k = 100; k < kCdBins; ++k) {
      turned.re(k) = cosf(theta);
      turned.im(k) = sinf(theta);
    }
    capture.Push(turned);
    d.Update(&one, 1, capture.spectra, capture.powers, masks.first.data(),
             masks.second.data());
    ASSERT_GT(d.overall(), 0.99f);
    for (int k = 100; k < kCdBins; ++k) {
      ASSERT_EQ(masks.first[k], c.first) << k;
      ASSERT_EQ(masks.second[k], c.second) << k;
    }
    EXPECT_EQ(masks.first[50], 1u);
  }
}

TEST(CoherenceDetectorTest, OverallRisesAtOnceAndFallsSlowly) {
  // Coherent in every bin, then incoherent in the band of interest only:
  // bins above it stay coherent and keep their masks for as long as the
  // overall ratio stays above its threshold.
  std::mt19937 rng(3);
  CoherenceDetector d = ResetDetector();
  CdCapture capture;
  CdMasks masks;
  for (int frame = 0; frame < 3; ++frame) {
    const SplitSpectrum a = CdRandom(&rng);
    capture.Push(a);
    d.Update(&a, 1, capture.spectra, capture.powers, masks.first.data(),
             masks.second.data());
  }
  ASSERT_NEAR(d.overall(), 1.0f, 1e-4f);
  float previous = d.overall();
  int open_frames = 0;
  for (int frame = 0; frame < 30; ++frame) {
    const SplitSpectrum a = CdRandom(&rng);
    SplitSpectrum y = CdRandom(&rng);
    for (int k = 100; k < kCdBins; ++k) {
      y.re(k) = a.re(k);
      y.im(k) = a.im(k);
    }
    capture.Push(y);
    d.Update(&a, 1, capture.spectra, capture.powers, masks.first.data(),
             masks.second.data());
    // Never faster than the 0.8 factor of the slow fall.
    ASSERT_GE(d.overall(), 0.8f * previous - 1e-6f) << frame;
    previous = d.overall();
    const bool open = d.overall() > d.overall_threshold();
    for (int k = 100; k < kCdBins; ++k)
      ASSERT_EQ(masks.first[k], open ? 1u : 0u) << frame << " " << k;
    open_frames += open;
  }
  EXPECT_GE(open_frames, 2);
  EXPECT_LE(d.overall(), d.overall_threshold());
  EXPECT_EQ(masks.CountFirst(), 0u);
  EXPECT_EQ(masks.CountSecond(), 0u);
  // One coherent frame is not enough while two incoherent slots remain;
  // the rise, when the window is coherent again, is immediate.
  for (int frame = 0; frame < 3; ++frame) {
    const SplitSpectrum a = CdRandom(&rng);
    capture.Push(a);
    d.Update(&a, 1, capture.spectra, capture.powers, masks.first.data(),
             masks.second.data());
  }
  EXPECT_NEAR(d.overall(), 1.0f, 1e-4f);
  EXPECT_EQ(masks.CountFirst(), static_cast<size_t>(kCdBins));
}

TEST(CoherenceDetectorTest, SilentReferenceClosesTheMasks) {
  std::mt19937 rng(4);
  CoherenceDetector d = ResetDetector();
  CdCapture capture;
  CdMasks masks;
  for (int frame = 0; frame < 3; ++frame) {
    const SplitSpectrum a = CdRandom(&rng);
    capture.Push(a);
    d.Update(&a, 1, capture.spectra, capture.powers, masks.first.data(),
             masks.second.data());
  }
  SplitSpectrum silent;
  memset(silent.values, 0, sizeof(silent.values));
  // Once the three slots hold only silent references, c_k = 0 and the
  // overall ratio decays by 0.8 per frame.
  for (int frame = 0; frame < 3; ++frame) {
    capture.Push(CdRandom(&rng));
    d.Update(&silent, 1, capture.spectra, capture.powers, masks.first.data(),
             masks.second.data());
  }
  float previous = d.overall();
  for (int frame = 0; frame < 3; ++frame) {
    const std::vector<float> smoothed(d.coherence(), d.coherence() + kCdBins);
    capture.Push(CdRandom(&rng));
    d.Update(&silent, 1, capture.spectra, capture.powers, masks.first.data(),
             masks.second.data());
    for (int k = 0; k < kCdBins; ++k)
      ASSERT_FLOAT_EQ(d.coherence()[k], 0.57f * smoothed[k]) << k;
    EXPECT_NEAR(d.overall(), 0.8f * previous, 1e-6f);
    previous = d.overall();
    EXPECT_EQ(masks.CountFirst(), 0u);
    EXPECT_EQ(masks.CountSecond(), 0u);
  }
  // No reference at all reads as silence.
  masks = CdMasks();
  capture.Push(CdRandom(&rng));
  d.Update(nullptr, 0, capture.spectra, capture.powers, masks.first.data(),
           masks.second.data());
  EXPECT_NEAR(d.overall(), 0.8f * previous, 1e-6f);
  EXPECT_EQ(masks.CountFirst(), 0u);
}

TEST(CoherenceDetectorTest, CapturePowerAtOddsWithTheSpectrumStaysFinite) {
  // A power ring of zeros under non-zero capture spectra: the ratios are
  // held within the float range instead of overflowing.
  std::mt19937 rng(12);
  CoherenceDetector d = ResetDetector();
  CdCapture capture;
  CdMasks masks;
  for (int frame = 0; frame < 4; ++frame) {
    const SplitSpectrum a = CdRandom(&rng);
    capture.Push(a);
    for (float& v : capture.powers.spectra[capture.powers.write])
      v = 0.0f;
    d.Update(&a, 1, capture.spectra, capture.powers, masks.first.data(),
             masks.second.data());
    ASSERT_TRUE(isfinite(d.overall()));
    for (int k = 0; k < kCdBins; ++k)
      ASSERT_TRUE(isfinite(d.coherence()[k])) << k;
  }
}

TEST(CoherenceDetectorTest, ReferenceFollowsTheActiveView) {
  FftRing front_ring(10), main_ring(6);
  front_ring.read = 7;
  main_ring.read = 2;
  const RenderView front(nullptr, nullptr, &front_ring, nullptr);
  const RenderView main(nullptr, nullptr, &main_ring, nullptr);
  struct Case {
    bool front_active, main_active;
    int32_t front_lag, main_lag;
    const RenderView* front;
    const RenderView* main;
    int32_t fallback;
    int32_t index;
  };
  const Case kCases[] = {
      {true, false, 5, 1, &front, &main, 1, 2},   // (7 + 5) mod 10
      {true, false, -8, 1, &front, &main, 1, 9},  // (7 - 8 + 10) mod 10
      {false, true, 5, 3, &front, &main, 1, 5},   // (2 + 3) mod 6
      {false, true, 5, 4, &front, &main, 1, 0},   // (2 + 4) mod 6
      {true, true, 5, 3, &front, &main, 1, 1},    // both: the fallback
      {false, false, 5, 3, &front, &main, 0, 0},  // neither
      {true, false, 5, 3, nullptr, &main, 1, 1},  // no front view
  };
  for (const Case& c : kCases) {
    CoherenceDetector d(1);
    d.SelectReference(c.front_active, c.main_active, c.front_lag, c.main_lag,
                      c.front, c.main, c.fallback);
    EXPECT_EQ(d.reference_index(), c.index)
        << c.front_active << c.main_active << " " << c.front_lag << " "
        << c.main_lag;
  }
}

TEST(CoherenceDetectorTest, ConstructionResetAndThresholds) {
  CoherenceDetector d(1);
  EXPECT_EQ(d.kind(), 1);
  EXPECT_EQ(d.first_bin(), 20);
  EXPECT_EQ(d.end_bin(), 20);
  EXPECT_EQ(d.overall_threshold(), 0.8f);
  EXPECT_EQ(d.main_threshold(), 0.8f);
  EXPECT_EQ(d.second_threshold(), 0.7f);
  d.SetThresholds(true);
  EXPECT_EQ(d.overall_threshold(), 0.6f);
  EXPECT_EQ(d.main_threshold(), 0.6f);
  EXPECT_EQ(d.second_threshold(), 0.55f);
  FftRing ring(4);
  ring.read = 1;
  const RenderView view(nullptr, nullptr, &ring, nullptr);
  d.SelectReference(true, false, 2, 0, &view, nullptr, 0);
  std::mt19937 rng(8);
  CdCapture capture;
  const SplitSpectrum a = CdRandom(&rng);
  capture.Push(a);
  CdMasks masks;
  std::vector<SplitSpectrum> reference(4, a);
  d.Update(reference.data(), 4, capture.spectra, capture.powers,
           masks.first.data(), masks.second.data());
  // Before the reset the band of interest is empty: no overall ratio.
  EXPECT_EQ(d.overall(), 0.0f);
  EXPECT_EQ(masks.CountFirst(), 0u);
  d.Reset();
  EXPECT_EQ(d.frame_count(), 0u);
  EXPECT_EQ(d.end_bin(), 80);
  EXPECT_EQ(d.coherence()[30], 0.0f);
  EXPECT_EQ(d.reference_index(), 3);
  EXPECT_EQ(d.main_threshold(), 0.6f);
  EXPECT_EQ(d.kind(), 1);
  d.SetThresholds(false);
  EXPECT_EQ(d.overall_threshold(), 0.7f);
  EXPECT_EQ(d.main_threshold(), 0.7f);
  EXPECT_EQ(d.second_threshold(), 0.6f);
}

}  // namespace
}  // namespace nbr
