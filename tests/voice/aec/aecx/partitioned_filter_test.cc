// The partitioned adaptive filter: no update where the render power is at
// most 10000 or the mask is clear, the onset normaliser, wrapping rings,
// Reset(), the refused ring of size 0, a numpy model of filter and
// adaptation, convergence on a known echo path, and the vector forms
// against the plain ones.
#include "voice/aec/aecx/partitioned_filter.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"
#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

constexpr int kPfTestBins = kAecxPowerBins;

SplitSpectrum PfZeroSpectrum() {
  SplitSpectrum s;
  memset(s.values, 0, sizeof(s.values));
  return s;
}

SplitSpectrum PfRandomSpectrum(std::mt19937* rng, float sigma) {
  std::normal_distribution<float> n(0.0f, sigma);
  SplitSpectrum s;
  for (float& v : s.values)
    v = n(*rng);
  return s;
}

// One bin set in every ring spectrum: X = (xr, xi) in bin `k`.
std::vector<SplitSpectrum> PfSingleBinRing(int size,
                                           int k,
                                           float xr,
                                           float xi) {
  std::vector<SplitSpectrum> ring(size, PfZeroSpectrum());
  for (SplitSpectrum& s : ring) {
    s.re(k) = xr;
    s.im(k) = xi;
  }
  return ring;
}

struct PfAdaptInputs {
  std::vector<uint64_t> mask = std::vector<uint64_t>(kPfTestBins, 1);
  std::vector<float> mu = std::vector<float>(kPfTestBins, 0.5f);
  std::vector<float> x2 = std::vector<float>(kPfTestBins, 0.0f);
  SplitSpectrum e = PfZeroSpectrum();
};

TEST(PartitionedFilterTest, AdaptsOnlyAboveThePowerLimitWithThePermission) {
  struct Case {
    const char* name;
    float x2;
    uint64_t mask;
    bool adapts;
  };
  const Case kCases[] = {
      {"at the limit", 10000.0f, 1, false},
      {"below the limit", 9999.0f, 1, false},
      {"mask clear", 40000.0f, 0, false},
      {"just above", 10000.5f, 1, true},
      {"well above", 40000.0f, 1, true},
  };
  constexpr int kBin = 40;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PartitionedFilter filter(2, 0);
    const std::vector<SplitSpectrum> ring = PfSingleBinRing(3, kBin, 100, 50);
    PfAdaptInputs in;
    in.x2[kBin] = c.x2;
    in.mask[kBin] = c.mask;
    in.e.re(kBin) = 300.0f;
    in.e.im(kBin) = -200.0f;
    filter.Adapt(ring.data(), 3, in.mask.data(), in.mu.data(), in.e, 0,
                 in.x2.data(), 2);
    const float smoothed = filter.smoothed_render_power()[kBin];
    const float h_re = filter.coefficients()[0].re(kBin);
    if (c.adapts) {
      EXPECT_FLOAT_EQ(smoothed, 0.15f * c.x2);
      EXPECT_NE(h_re, 0.0f);
      EXPECT_GT(filter.power_sum()[kBin], 0.0f);
    } else {
      EXPECT_EQ(smoothed, 0.0f);
      EXPECT_EQ(h_re, 0.0f);
      EXPECT_EQ(filter.coefficients()[0].im(kBin), 0.0f);
      EXPECT_EQ(filter.power_sum()[kBin], 0.0f);
    }
    // No other bin moves: every other bin has a render power of 0.
    for (int k = 0; k < kPfTestBins; ++k) {
      if (k != kBin) {
        ASSERT_EQ(filter.coefficients()[1].re(k), 0.0f) << k;
      }
    }
  }
}

TEST(PartitionedFilterTest, ABlockedBinKeepsItsSmoothedPower) {
  constexpr int kBin = 7;
  PartitionedFilter filter(1, 0);
  const std::vector<SplitSpectrum> ring = PfSingleBinRing(2, kBin, 100, 0);
  PfAdaptInputs in;
  in.x2[kBin] = 20000.0f;
  in.e.re(kBin) = 1.0f;
  filter.Adapt(ring.data(), 2, in.mask.data(), in.mu.data(), in.e, 0,
               in.x2.data(), 1);
  ASSERT_FLOAT_EQ(filter.smoothed_render_power()[kBin], 3000.0f);
  const float h = filter.coefficients()[0].re(kBin);
  for (const std::pair<uint64_t, float>& blocked :
       {std::make_pair<uint64_t, float>(0, 50000.0f),
        std::make_pair<uint64_t, float>(1, 10000.0f)}) {
    in.mask[kBin] = blocked.first;
    in.x2[kBin] = blocked.second;
    filter.Adapt(ring.data(), 2, in.mask.data(), in.mu.data(), in.e, 0,
                 in.x2.data(), 1);
    EXPECT_FLOAT_EQ(filter.smoothed_render_power()[kBin], 3000.0f);
    EXPECT_EQ(filter.coefficients()[0].re(kBin), h);
  }
}

TEST(PartitionedFilterTest, StepFollowsTheOnsetRule) {
  // First block from a zero smoothed power: smoothed = 0.15 * X2. With
  // mu * X2 above it (mu > 0.15) the normaliser is 1.001 * X2 / mu, so the
  // gain is mu^2 / (1.001 * a * X2); otherwise it is mu / (a * 0.15 * X2).
  struct Case {
    float mu;
    float gain;
  };
  constexpr float kX2 = 40000.0f;
  constexpr int64_t kScale = 4;
  const Case kCases[] = {
      {0.5f, 0.25f / (1.001f * kScale * kX2)},
      {0.1f, 0.1f / (kScale * 0.15f * kX2)},
  };
  constexpr int kBin = 100;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mu);
    PartitionedFilter filter(1, 0);
    // X = 1 in the bin, so H = G * conj(X) = G.
    const std::vector<SplitSpectrum> ring =
        PfSingleBinRing(1, kBin, 1.0f, 0.0f);
    PfAdaptInputs in;
    in.x2[kBin] = kX2;
    in.mu[kBin] = c.mu;
    in.e.re(kBin) = 1000.0f;
    in.e.im(kBin) = 500.0f;
    filter.Adapt(ring.data(), 1, in.mask.data(), in.mu.data(), in.e, 0,
                 in.x2.data(), kScale);
    EXPECT_NEAR(filter.coefficients()[0].re(kBin), 1000.0f * c.gain,
                1000.0f * c.gain * 1e-5f);
    EXPECT_NEAR(filter.coefficients()[0].im(kBin), 500.0f * c.gain,
                500.0f * c.gain * 1e-5f);
  }
}

TEST(PartitionedFilterTest, PartitionsReadTheRingFromThePositionAndWrap) {
  // A ring of 3 spectra under 5 partitions: partition p reads spectrum
  // (position + p) mod 3. Give spectrum i the value (i + 1) in bin 0 and
  // adapt once with G = 1: H_p = conj(X_(position + p)).
  constexpr int kRing = 3;
  PartitionedFilter filter(5, 0);
  std::vector<SplitSpectrum> ring(kRing, PfZeroSpectrum());
  for (int i = 0; i < kRing; ++i)
    ring[i].re(0) = static_cast<float>(i + 1);
  PfAdaptInputs in;
  in.x2[0] = 1.0e6f;
  in.mu[0] = 0.15f;  // mu * X2 equals the smoothed power: no onset rule
  in.e.re(0) = 1.0e6f;
  filter.Adapt(ring.data(), kRing, in.mask.data(), in.mu.data(), in.e, 2,
               in.x2.data(), 1);
  // G = E * mu / (a * 0.15 * X2) = 1.
  const float expected[5] = {3, 1, 2, 3, 1};
  for (int p = 0; p < 5; ++p)
    EXPECT_FLOAT_EQ(filter.coefficients()[p].re(0), expected[p]) << p;
  EXPECT_FLOAT_EQ(filter.power_sum()[0], 9 + 1 + 4 + 9 + 1);
  // S = sum H_p X_p = sum of the squares from the same position.
  SplitSpectrum s;
  ASSERT_EQ(filter.Filter(ring.data(), kRing, &s, 2), 0);
  EXPECT_FLOAT_EQ(s.re(0), 24.0f);
  // A position outside the ring is taken modulo its size.
  SplitSpectrum wrapped;
  ASSERT_EQ(filter.Filter(ring.data(), kRing, &wrapped, 2 + 2 * kRing), 0);
  EXPECT_EQ(wrapped.re(0), s.re(0));
}

TEST(PartitionedFilterTest, ResetZeroesTheFilterButKeepsTheSmoothedPower) {
  std::mt19937 rng(5);
  PartitionedFilter filter(4, 0);
  std::vector<SplitSpectrum> ring;
  for (int i = 0; i < 6; ++i)
    ring.push_back(PfRandomSpectrum(&rng, 500.0f));
  PfAdaptInputs in;
  std::fill(in.x2.begin(), in.x2.end(), 50000.0f);
  in.e = PfRandomSpectrum(&rng, 300.0f);
  filter.Adapt(ring.data(), 6, in.mask.data(), in.mu.data(), in.e, 1,
               in.x2.data(), 4);
  const AecxPowerSpectrum smoothed = filter.smoothed_render_power();
  ASSERT_GT(filter.power_sum()[10], 0.0f);
  filter.Reset();
  SplitSpectrum s = PfRandomSpectrum(&rng, 1.0f);
  ASSERT_EQ(filter.Filter(ring.data(), 6, &s, 1), 0);
  for (float v : s.values)
    ASSERT_EQ(v, 0.0f);
  for (int k = 0; k < kPfTestBins; ++k) {
    ASSERT_EQ(filter.power_sum()[k], 0.0f);
    ASSERT_EQ(filter.partition_power()[3][k], 0.0f);
  }
  EXPECT_EQ(filter.smoothed_render_power(), smoothed);
}

TEST(PartitionedFilterTest, RefusesAnEmptyRing) {
  voice_log_test::VoiceLogCapture log;
  PartitionedFilter filter(3, 0);
  std::mt19937 rng(9);
  SplitSpectrum s = PfRandomSpectrum(&rng, 1.0f);
  const SplitSpectrum one = PfRandomSpectrum(&rng, 1.0f);
  EXPECT_EQ(filter.Filter(&one, 0, &s, 0), -1);
  EXPECT_EQ(filter.Filter(nullptr, 4, &s, 0), -1);
  for (float v : s.values)
    ASSERT_EQ(v, 0.0f);
  PfAdaptInputs in;
  std::fill(in.x2.begin(), in.x2.end(), 50000.0f);
  in.e = PfRandomSpectrum(&rng, 300.0f);
  filter.Adapt(&one, 0, in.mask.data(), in.mu.data(), in.e, 0, in.x2.data(), 3);
  filter.Adapt(&one, 0, in.mask.data(), in.mu.data(), in.e, 0, in.x2.data(), 3);
  for (const AecxPowerSpectrum& p : filter.partition_power())
    EXPECT_EQ(*std::max_element(p.begin(), p.end()), 0.0f);
  EXPECT_EQ(filter.smoothed_render_power()[5], 0.0f);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "[PartitionedFilter][::Filter]"),
            1u);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "[PartitionedFilter][::Adapt]"),
            1u);
  // A filter without partitions needs no ring.
  PartitionedFilter empty(0, 0);
  EXPECT_EQ(empty.Filter(nullptr, 0, &s, 0), 0);
}

TEST(PartitionedFilterTest, LearnsAKnownEchoPath) {
  // Capture = sum over p of H_true,p * X_p with a render ring written
  // backwards as the render delay buffer writes it. NLMS with the step the
  // subtractor gives a converged filter (0.5) must bring the error power
  // 30 dB below the echo.
  constexpr int kParts = 4;
  constexpr int kRing = kParts + 3;
  std::mt19937 rng(118);
  std::vector<SplitSpectrum> truth;
  for (int p = 0; p < kParts; ++p)
    truth.push_back(PfRandomSpectrum(&rng, 0.5f / (p + 1)));
  std::vector<SplitSpectrum> ring(kRing, PfZeroSpectrum());
  PartitionedFilter filter(kParts, 0);
  PfAdaptInputs in;
  int write = 0;
  double echo_power = 0.0, error_power = 0.0;
  for (int block = 0; block < 400; ++block) {
    write = RingStepBack(write, kRing);
    ring[write] = PfRandomSpectrum(&rng, 1000.0f);
    SplitSpectrum y = PfZeroSpectrum();
    for (int p = 0; p < kParts; ++p) {
      const SplitSpectrum& x = ring[(write + p) % kRing];
      for (int k = 0; k < kPfTestBins; ++k) {
        const std::complex<float> v =
            std::complex<float>(truth[p].re(k), truth[p].im(k)) *
            std::complex<float>(x.re(k), x.im(k));
        y.re(k) += v.real();
        y.im(k) += v.imag();
      }
    }
    SplitSpectrum s;
    ASSERT_EQ(filter.Filter(ring.data(), kRing, &s, write), 0);
    for (int i = 0; i < 2 * kPfTestBins; ++i)
      in.e.values[i] = y.values[i] - s.values[i];
    for (int k = 0; k < kPfTestBins; ++k) {
      const SplitSpectrum& x = ring[write];
      in.x2[k] = x.re(k) * x.re(k) + x.im(k) * x.im(k);
    }
    if (block >= 350) {
      for (int i = 0; i < 2 * kPfTestBins; ++i) {
        echo_power += y.values[i] * y.values[i];
        error_power += in.e.values[i] * in.e.values[i];
      }
    }
    filter.Adapt(ring.data(), kRing, in.mask.data(), in.mu.data(), in.e, write,
                 in.x2.data(), kParts);
  }
  EXPECT_LT(10.0 * log10(error_power / echo_power), -30.0);
}

TEST(PartitionedFilterTest, MatchesTheNumpyModel) {
  struct Case {
    int partitions;
    int ring;
    int scale;
  };
  // A ring shorter than the filter, and a longer one.
  const Case kCases[] = {{5, 3, 5}, {4, 9, 4}, {1, 1, 2}};
  constexpr int kBlocks = 12;
  for (const Case& c : kCases) {
    for (int simd : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << c.partitions << " partitions, ring "
                                        << c.ring << ", simd " << simd);
      voice_test::OracleFolder dir;
      ASSERT_FALSE(dir.path().empty());
      std::string log;
      const std::string args =
          " " + std::to_string(c.partitions) + " " + std::to_string(c.ring) +
          " " + std::to_string(kBlocks) + " " + std::to_string(c.scale);
      ASSERT_EQ(voice_test::RunVoiceOracle("aecx_partitioned_filter_model.py",
                                           dir.path() + args, &log),
                0)
          << "the numpy model needs /usr/bin/python3 with python3-numpy: "
          << log;
      const std::vector<float> ring_values =
          voice_test::ReadFloat32File(dir.File("ring.f32"));
      const std::vector<float> blocks =
          voice_test::ReadFloat32File(dir.File("blocks.f32"));
      const std::vector<float> filtered =
          voice_test::ReadFloat32File(dir.File("filtered.f32"));
      const std::vector<float> coeffs =
          voice_test::ReadFloat32File(dir.File("coeffs.f32"));
      const std::vector<float> powers =
          voice_test::ReadFloat32File(dir.File("powers.f32"));
      constexpr size_t kRow = 1 + 257 + 257 + 514 + 257;
      ASSERT_EQ(ring_values.size(), static_cast<size_t>(c.ring) * 514);
      ASSERT_EQ(blocks.size(), kBlocks * kRow);
      ASSERT_EQ(filtered.size(), kBlocks * 514u);
      ASSERT_EQ(coeffs.size(), static_cast<size_t>(c.partitions) * 514);
      ASSERT_EQ(powers.size(), static_cast<size_t>(c.partitions + 2) * 257);

      std::vector<SplitSpectrum> ring(c.ring);
      for (int i = 0; i < c.ring; ++i)
        memcpy(ring[i].values, &ring_values[i * 514], sizeof(ring[i].values));
      PartitionedFilter filter(c.partitions, simd);
      for (int b = 0; b < kBlocks; ++b) {
        const float* row = &blocks[b * kRow];
        const int position = static_cast<int>(row[0]);
        std::vector<uint64_t> mask(257);
        for (int k = 0; k < 257; ++k)
          mask[k] = row[1 + k] != 0.0f;
        SplitSpectrum e;
        memcpy(e.values, row + 1 + 2 * 257, sizeof(e.values));
        SplitSpectrum s;
        ASSERT_EQ(filter.Filter(ring.data(), c.ring, &s, position), 0);
        float peak = 1.0f;
        for (int i = 0; i < 514; ++i)
          peak = std::max(peak, fabsf(filtered[b * 514 + i]));
        for (int i = 0; i < 514; ++i)
          ASSERT_NEAR(s.values[i], filtered[b * 514 + i], peak * 2e-5f)
              << "block " << b << " value " << i;
        filter.Adapt(ring.data(), c.ring, mask.data(), row + 1 + 257, e,
                     position, row + 1 + 2 * 257 + 514, c.scale);
      }
      for (int p = 0; p < c.partitions; ++p) {
        for (int i = 0; i < 514; ++i) {
          const float want = coeffs[p * 514 + i];
          ASSERT_NEAR(filter.coefficients()[p].values[i], want,
                      1e-4f * fabsf(want) + 1e-6f)
              << p << " " << i;
        }
      }
      for (int k = 0; k < 257; ++k) {
        for (int p = 0; p < c.partitions; ++p) {
          const float want = powers[p * 257 + k];
          ASSERT_NEAR(filter.partition_power()[p][k], want,
                      2e-4f * want + 1e-9f);
        }
        const float sum = powers[c.partitions * 257 + k];
        ASSERT_NEAR(filter.power_sum()[k], sum, 2e-4f * sum + 1e-9f) << k;
        const float smoothed = powers[(c.partitions + 1) * 257 + k];
        ASSERT_NEAR(filter.smoothed_render_power()[k], smoothed,
                    1e-5f * smoothed)
            << k;
      }
    }
  }
}

TEST(PartitionedFilterTest, VectorFormsEqualThePlainOnes) {
  std::mt19937 rng(7);
  for (int ring_size : {1, 3, 8}) {
    for (int position = 0; position < ring_size; ++position) {
      SCOPED_TRACE(::testing::Message()
                   << "ring " << ring_size << " position " << position);
      std::vector<SplitSpectrum> ring;
      for (int i = 0; i < ring_size; ++i)
        ring.push_back(PfRandomSpectrum(&rng, 1000.0f));
      std::vector<SplitSpectrum> h;
      for (int p = 0; p < 5; ++p)
        h.push_back(PfRandomSpectrum(&rng, 0.3f));
      const SplitSpectrum g = PfRandomSpectrum(&rng, 1e-3f);
      SplitSpectrum s_plain = PfRandomSpectrum(&rng, 10.0f);
      SplitSpectrum s_vector = s_plain;
      partitioned_filter_internal::AccumulateFilter(
          h.data(), h.size(), ring.data(), ring_size, position, &s_plain, 0);
      partitioned_filter_internal::AccumulateFilter(
          h.data(), h.size(), ring.data(), ring_size, position, &s_vector, 1);
      ASSERT_EQ(memcmp(s_plain.values, s_vector.values, sizeof(s_plain.values)),
                0);
      std::vector<SplitSpectrum> h_plain = h, h_vector = h;
      partitioned_filter_internal::UpdateCoefficients(
          g, ring.data(), ring_size, position, h_plain.data(), h.size(), 0);
      partitioned_filter_internal::UpdateCoefficients(
          g, ring.data(), ring_size, position, h_vector.data(), h.size(), 1);
      for (size_t p = 0; p < h.size(); ++p)
        ASSERT_EQ(memcmp(h_plain[p].values, h_vector[p].values,
                         sizeof(h_plain[p].values)),
                  0);
      std::vector<AecxPowerSpectrum> pp(h.size()), pv(h.size());
      PartitionedFilter::ComputePartitionPower(h.data(), h.size(), pp.data(),
                                               0);
      PartitionedFilter::ComputePartitionPower(h.data(), h.size(), pv.data(),
                                               1);
      EXPECT_EQ(pp, pv);
      AecxPowerSpectrum sp, sv;
      PartitionedFilter::SumPartitionPower(pp.data(), pp.size(), &sp, 0);
      PartitionedFilter::SumPartitionPower(pp.data(), pp.size(), &sv, 1);
      EXPECT_EQ(sp, sv);
    }
  }
  // Whole filters fed the same random blocks stay equal.
  PartitionedFilter plain(4, 0), vector(4, 1);
  std::vector<SplitSpectrum> ring;
  for (int i = 0; i < 6; ++i)
    ring.push_back(PfRandomSpectrum(&rng, 1000.0f));
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int block = 0; block < 20; ++block) {
    PfAdaptInputs in;
    for (int k = 0; k < kPfTestBins; ++k) {
      in.mask[k] = u(rng) < 0.7f;
      in.mu[k] = 0.6f * u(rng);
      in.x2[k] = 40000.0f * u(rng);
    }
    in.e = PfRandomSpectrum(&rng, 300.0f);
    const int position = block % 6;
    plain.Adapt(ring.data(), 6, in.mask.data(), in.mu.data(), in.e, position,
                in.x2.data(), 4);
    vector.Adapt(ring.data(), 6, in.mask.data(), in.mu.data(), in.e, position,
                 in.x2.data(), 4);
    SplitSpectrum a, b;
    plain.Filter(ring.data(), 6, &a, position);
    vector.Filter(ring.data(), 6, &b, position);
    ASSERT_EQ(memcmp(a.values, b.values, sizeof(a.values)), 0) << block;
  }
  EXPECT_EQ(plain.power_sum(), vector.power_sum());
}

}  // namespace
}  // namespace nbr
