// The linear echo subtractor: a numpy model of both stages over many
// blocks, the cascade subtractor without NLMS, the limits that keep either
// stage from adding power, the stage-wise gate at a render power of 20000,
// divergence resets only above a capture level of 100000 and never in a
// cascade subtractor, echo path changes, and the render selection with its
// empty result when neither reference is active.
#include "voice/aec/aecx/subtractor_x.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <complex>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"
#include "tests/voice/voice_log_capture.h"
#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/coherence_detector.h"
#include "voice/aec/aecx/render_delay_buffer.h"

namespace nbr {
namespace {

constexpr int kSxTestBins = SubtractorX::kBins;
using SxComplex = std::complex<float>;

SplitSpectrum SxZero() {
  SplitSpectrum s;
  memset(s.values, 0, sizeof(s.values));
  return s;
}

SplitSpectrum SxRandom(std::mt19937* rng, float sigma) {
  std::normal_distribution<float> n(0.0f, sigma);
  SplitSpectrum s;
  for (float& v : s.values)
    v = n(*rng);
  return s;
}

// Every bin holds the same value.
SplitSpectrum SxFlat(SxComplex v) {
  SplitSpectrum s;
  for (int k = 0; k < kSxTestBins; ++k) {
    s.re(k) = v.real();
    s.im(k) = v.imag();
  }
  return s;
}

std::vector<float> SxPower(const SplitSpectrum& s) {
  std::vector<float> p(kSxTestBins);
  for (int k = 0; k < kSxTestBins; ++k)
    p[k] = s.re(k) * s.re(k) + s.im(k) * s.im(k);
  return p;
}

// One block's inputs and outputs around a subtractor.
struct SxBlock {
  std::vector<float> coherence = std::vector<float>(kSxTestBins, 1.0f);
  SplitSpectrum e = SxZero();
  std::vector<float> e2 = std::vector<float>(kSxTestBins, -1.0f);
  SubtractorSummary summary;

  void Run(SubtractorX* sx,
           const RenderSelection& render,
           const SplitSpectrum& y,
           const std::vector<float>& y2,
           int cascade_index = 0,
           bool saturated = false) {
    summary.Clear();
    sx->SetSaturation(saturated);
    sx->Process(0, render, y, coherence.data(), y2.data(), &e, e2.data(),
                &summary, cascade_index);
  }
};

void SxSetMasks(SubtractorX* sx, uint64_t narrow, uint64_t wide) {
  std::fill(sx->narrow_mask(), sx->narrow_mask() + kSxTestBins, narrow);
  std::fill(sx->wide_mask(), sx->wide_mask() + kSxTestBins, wide);
}

// A main-only selection of `ring` at its read position.
RenderSelection SxSelectMain(SubtractorX* sx,
                             const RenderView& view,
                             int32_t delay = 0) {
  return sx->SelectRender(false, true, 0, false, delay, false, nullptr, &view,
                          nullptr);
}

double SxSum(const std::vector<float>& v) {
  double s = 0.0;
  for (int k = 0; k < 256; ++k)
    s += v[k];
  return s;
}

TEST(SubtractorXTest, MatchesTheNumpyModel) {
  struct Case {
    bool nlms_on;
    int length_a, length_b, ring;
  };
  const Case kCases[] = {{true, 4, 3, 9}, {false, 4, 3, 9}, {true, 5, 2, 3}};
  constexpr int kBlocks = 40;
  constexpr size_t kRow = 2 + 514 + 4 * 257;
  constexpr size_t kOut = 514 + 257 + 257 + 5;
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << "nlms " << c.nlms_on << " lengths " << c.length_a << "/"
                 << c.length_b << " ring " << c.ring);
    voice_test::OracleFolder dir;
    ASSERT_FALSE(dir.path().empty());
    std::string log;
    const std::string args =
        " " + std::string(c.nlms_on ? "1" : "0") + " " +
        std::to_string(c.length_a) + " " + std::to_string(c.length_b) + " " +
        std::to_string(c.ring) + " " + std::to_string(kBlocks);
    ASSERT_EQ(voice_test::RunVoiceOracle("aecx_subtractor_model.py",
                                         dir.path() + args, &log),
              0)
        << "the numpy model needs /usr/bin/python3 with python3-numpy: " << log;
    const std::vector<float> ring_values =
        voice_test::ReadFloat32File(dir.File("ring.f32"));
    const std::vector<float> rows =
        voice_test::ReadFloat32File(dir.File("blocks.f32"));
    const std::vector<float> outs =
        voice_test::ReadFloat32File(dir.File("out.f32"));
    ASSERT_EQ(ring_values.size(), static_cast<size_t>(c.ring) * 514);
    ASSERT_EQ(rows.size(), kBlocks * kRow);
    ASSERT_EQ(outs.size(), kBlocks * kOut);

    FftRing ring(c.ring);
    for (int i = 0; i < c.ring; ++i) {
      memcpy(ring.spectra[i].values, &ring_values[i * 514],
             sizeof(ring.spectra[i].values));
    }
    // The cascade subtractor reads the second ring of the main view.
    const RenderView view(nullptr, nullptr, c.nlms_on ? &ring : nullptr,
                          c.nlms_on ? nullptr : &ring);
    SubtractorX sx(false, !c.nlms_on, c.length_a, c.length_b, 0);
    ASSERT_EQ(sx.nlms_on(), c.nlms_on);
    SxBlock block;
    double error_sum = 0.0, capture_sum = 0.0;
    for (int b = 0; b < kBlocks; ++b) {
      SCOPED_TRACE(b);
      const float* row = &rows[b * kRow];
      ring.read = static_cast<int32_t>(row[0]);
      const RenderSelection render = SxSelectMain(&sx, view);
      ASSERT_FALSE(render.empty());
      ASSERT_EQ(sx.render_index(), ring.read);
      SplitSpectrum y;
      memcpy(y.values, row + 2, sizeof(y.values));
      const std::vector<float> y2(row + 516, row + 516 + 257);
      block.coherence.assign(row + 516 + 257, row + 516 + 2 * 257);
      for (int k = 0; k < kSxTestBins; ++k) {
        sx.narrow_mask()[k] = row[516 + 2 * 257 + k] != 0.0f;
        sx.wide_mask()[k] = row[516 + 3 * 257 + k] != 0.0f;
      }
      block.Run(&sx, render, y, y2, 0, row[1] != 0.0f);

      const float* want = &outs[b * kOut];
      float peak = 1.0f;
      for (int i = 0; i < 514; ++i)
        peak = std::max(peak, fabsf(want[i]));
      for (int i = 0; i < 514; ++i)
        ASSERT_NEAR(block.e.values[i], want[i], 1e-3f * peak) << i;
      for (int k = 0; k < kSxTestBins; ++k) {
        ASSERT_NEAR(block.e2[k], want[514 + k], 2e-3f * peak * peak) << k;
        ASSERT_NEAR(sx.step()[k], want[771 + k], 1e-4f) << k;
      }
      const float* s = want + 1028;
      const SubtractorSummary& got = block.summary;
      EXPECT_NEAR(got.nlms_level, s[0], 1e-4f * s[0]);
      EXPECT_NEAR(got.nlms_power, s[1], 1e-3f * s[1]);
      EXPECT_NEAR(got.stage_power, s[2], 1e-3f * s[2]);
      EXPECT_NEAR(got.error_level, s[3], 1e-3f * s[3]);
      EXPECT_NEAR(got.capture_level, s[4], 1e-5f * s[4]);
      if (b >= kBlocks - 10) {
        error_sum += got.error_level;
        capture_sum += got.capture_level;
      }
    }
    // The echo is learnt: the error ends well below the capture (less so
    // with the stage-wise filter alone, shorter than the path).
    EXPECT_LT(10.0 * log10(error_sum / capture_sum), c.nlms_on ? -6.0 : -3.0);
  }
}

TEST(SubtractorXTest, VectorKernelsGiveThePlainResult) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  SubtractorX plain(false, false, 4, 3, 0), vector(false, false, 4, 3, 1);
  FftRing ring(7);
  for (SplitSpectrum& x : ring.spectra)
    x = SxRandom(&rng, 150.0f);
  const RenderView view(nullptr, nullptr, &ring, nullptr);
  SxBlock a, b;
  for (int block = 0; block < 30; ++block) {
    ring.read = RingStepBack(ring.read, ring.size);
    ring.spectra[ring.read] = SxRandom(&rng, 150.0f);
    const SplitSpectrum y = SxRandom(&rng, 100.0f);
    const std::vector<float> y2 = SxPower(y);
    for (int k = 0; k < kSxTestBins; ++k) {
      a.coherence[k] = b.coherence[k] = u(rng);
      plain.narrow_mask()[k] = vector.narrow_mask()[k] = u(rng) < 0.7f;
      plain.wide_mask()[k] = vector.wide_mask()[k] = u(rng) < 0.7f;
    }
    const bool saturated = block % 5 == 0;
    a.summary.Clear();
    b.summary.Clear();
    plain.SetSaturation(saturated);
    vector.SetSaturation(saturated);
    plain.Process(0, SxSelectMain(&plain, view, 2), y, a.coherence.data(),
                  y2.data(), &a.e, a.e2.data(), &a.summary, 0);
    vector.Process(1, SxSelectMain(&vector, view, 2), y, b.coherence.data(),
                   y2.data(), &b.e, b.e2.data(), &b.summary, 0);
    ASSERT_EQ(memcmp(a.e.values, b.e.values, sizeof(a.e.values)), 0) << block;
    ASSERT_EQ(a.e2, b.e2) << block;
    ASSERT_EQ(memcmp(plain.step(), vector.step(), kSxTestBins * sizeof(float)),
              0)
        << block;
    ASSERT_EQ(a.summary.nlms_power, b.summary.nlms_power) << block;
    ASSERT_EQ(a.summary.stage_power, b.summary.stage_power) << block;
  }
}

TEST(SubtractorXTest, CascadeSubtractorRunsWithoutNlms) {
  // Capture = h * X at the render position: only the stage-wise filter can
  // remove it. The NLMS filter and the step are never touched.
  std::mt19937 rng(127);
  SubtractorX sx(true, true, 4, 3, 0);
  EXPECT_FALSE(sx.nlms_on());
  EXPECT_TRUE(sx.stage_on());
  FftRing ring(6);
  const RenderView view(nullptr, nullptr, nullptr, &ring);
  SxBlock block;
  const SxComplex h(0.3f, -0.45f);
  for (int b = 0; b < 8; ++b) {
    ring.read = b % 6;
    for (SplitSpectrum& s : ring.spectra)
      s = SxRandom(&rng, 300.0f);
    const RenderSelection render = SxSelectMain(&sx, view);
    ASSERT_FALSE(render.empty());
    const SplitSpectrum y = [&] {
      SplitSpectrum out;
      const SplitSpectrum& x = ring.spectra[ring.read];
      for (int k = 0; k < kSxTestBins; ++k) {
        const SxComplex v = h * SxComplex(x.re(k), x.im(k));
        out.re(k) = v.real();
        out.im(k) = v.imag();
      }
      return out;
    }();
    const std::vector<float> y2 = SxPower(y);
    // First without permission: the capture passes as it is.
    SxSetMasks(&sx, 1, b == 0 ? 0 : 1);
    block.Run(&sx, render, y, y2, 1);
    if (b == 0) {
      for (int i = 0; i < 514; ++i)
        ASSERT_EQ(block.e.values[i], y.values[i]) << i;
      for (int k = 0; k < kSxTestBins; ++k)
        ASSERT_FLOAT_EQ(block.e2[k], y2[k]) << k;
    } else {
      // Bins with render power above 20000 are cancelled.
      double left = 0.0, echo = 0.0;
      const std::vector<float> x2 = SxPower(ring.spectra[ring.read]);
      for (int k = 0; k < kSxTestBins; ++k) {
        if (x2[k] > 20000.0f) {
          left += block.e2[k];
          echo += y2[k];
        }
      }
      EXPECT_LT(10.0 * log10(left / echo), -40.0) << b;
    }
    EXPECT_EQ(block.summary.nlms_level, 0.0f);
    EXPECT_EQ(block.summary.nlms_power, 0.0f);
    // Cascade index 1 leaves the capture level to the first subtractor.
    EXPECT_EQ(block.summary.capture_level, 0.0f);
    EXPECT_GT(block.summary.error_level, 0.0f);
  }
  for (int k = 0; k < kSxTestBins; ++k) {
    ASSERT_EQ(sx.step()[k], 0.1f);
    ASSERT_EQ(sx.nlms().power_sum()[k], 0.0f);
  }
}

TEST(SubtractorXTest, StageWiseAdaptsOnlyAboveTheRenderPowerWithTheMask) {
  // Train bin by bin on a path, then a block whose render power in one bin
  // is 20000 (or whose wide mask is clear): that bin keeps its coefficients
  // but still subtracts with them.
  struct Case {
    const char* name;
    float x2;
    uint64_t wide;
    bool adapts;
  };
  const Case kCases[] = {
      {"at 20000", 20000.0f, 1, false},
      {"mask clear", 90000.0f, 0, false},
      {"above", 20100.0f, 1, true},
  };
  constexpr int kBin = 60;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SubtractorX sx(true, false, 4, 1, 0);
    FftRing ring(2);
    const RenderView view(nullptr, nullptr, nullptr, &ring);
    const RenderSelection render = sx.SelectRender(
        true, false, 0, false, 0, false, &view, nullptr, nullptr);
    ASSERT_FALSE(render.empty());
    SxBlock block;
    ring.spectra[0] = SxFlat(SxComplex(300.0f, 0.0f));
    SplitSpectrum y = SxFlat(SxComplex(150.0f, 60.0f));
    SxSetMasks(&sx, 0, 1);
    block.Run(&sx, render, y, SxPower(y), 0);
    const SplitSpectrum trained = sx.stage_filter()[0];
    ASSERT_NE(trained.re(kBin), 0.0f);
    // Now the render changes amplitude; y follows a different path.
    const float amplitude = sqrtf(c.x2);
    ring.spectra[0].re(kBin) = amplitude;
    y.re(kBin) = -0.2f * amplitude;
    y.im(kBin) = 0.0f;
    sx.wide_mask()[kBin] = c.wide;
    block.Run(&sx, render, y, SxPower(y), 0);
    const SplitSpectrum& h = sx.stage_filter()[0];
    if (c.adapts) {
      EXPECT_NE(h.re(kBin), trained.re(kBin));
    } else {
      EXPECT_EQ(h.re(kBin), trained.re(kBin));
      EXPECT_EQ(h.im(kBin), trained.im(kBin));
      // E = Y - conj(H2) * X with the stored coefficients, unless that
      // adds power (then the capture itself).
      const SxComplex e = SxComplex(y.re(kBin), y.im(kBin)) -
                          std::conj(SxComplex(h.re(kBin), h.im(kBin))) *
                              SxComplex(amplitude, 0.0f);
      const float e2 = std::norm(e);
      const float y2 = y.re(kBin) * y.re(kBin);
      if (e2 > 1.1f * y2) {
        EXPECT_EQ(block.e.re(kBin), y.re(kBin));
      } else {
        EXPECT_NEAR(block.e.re(kBin), e.real(), 1e-3f * fabsf(e.real()));
      }
    }
  }
}

TEST(SubtractorXTest, NeitherStageAddsPower) {
  // Both stages learn a path; then the echo vanishes. Whatever the filters
  // still predict is not let through: E = 0 in bins 0..255, while bin 256,
  // outside the final limit, keeps the stage-wise result.
  std::mt19937 rng(11);
  SubtractorX sx(false, false, 4, 3, 0);
  FftRing ring(8);
  const RenderView view(nullptr, nullptr, &ring, nullptr);
  SxBlock block;
  SxSetMasks(&sx, 1, 1);
  const SxComplex h(0.5f, 0.2f);
  for (int b = 0; b < 30; ++b) {
    ring.read = RingStepBack(ring.read, ring.size);
    ring.spectra[ring.read] = SxRandom(&rng, 400.0f);
    const RenderSelection render = SxSelectMain(&sx, view);
    SplitSpectrum y;
    const SplitSpectrum& x = ring.spectra[ring.read];
    for (int k = 0; k < kSxTestBins; ++k) {
      const SxComplex v = h * SxComplex(x.re(k), x.im(k));
      y.re(k) = v.real();
      y.im(k) = v.imag();
    }
    block.Run(&sx, render, y, SxPower(y));
  }
  // The trained steps grow where the stage-wise filter holds the echo.
  for (int k = 0; k < kSxTestBins; ++k) {
    ASSERT_GE(sx.step()[k], 0.001f);
    ASSERT_LE(sx.step()[k], 0.301f);
  }
  ring.read = RingStepBack(ring.read, ring.size);
  ring.spectra[ring.read] = SxRandom(&rng, 400.0f);
  const RenderSelection render = SxSelectMain(&sx, view);
  const SplitSpectrum silent = SxZero();
  SxSetMasks(&sx, 0, 0);
  block.Run(&sx, render, silent, SxPower(silent));
  for (int k = 0; k < 256; ++k) {
    ASSERT_EQ(block.e.re(k), 0.0f) << k;
    ASSERT_EQ(block.e.im(k), 0.0f) << k;
    ASSERT_EQ(block.e2[k], 0.0f) << k;
  }
  EXPECT_GT(block.e2[256], 0.0f);
  EXPECT_EQ(block.summary.error_level, 0.0f);
  EXPECT_GT(block.summary.nlms_power, 0.0f);
  EXPECT_GT(block.summary.stage_power, 0.0f);
}

// A block that blows the filters up: a capture of amplitude `y_amplitude`
// in bins 0..255 against a render of amplitude 200 (power 40000), with a
// stated capture power `y2` per bin, so that capture level = 32 * y2.
struct SxDivergence {
  const char* name;
  bool cascade;
  float y_amplitude;
  float y2;
  bool nlms_reset;
  bool stage_reset;
};

TEST(SubtractorXTest, DivergenceResetsOnlyAboveTheCaptureLevel) {
  // After a few blocks that leave the step at 0.301, an amplitude of 1e17
  // gives an NLMS power of about 5e29 and an NLMS level of 3e35; 1e16 gives
  // about 5e26, between the two power limits.
  const SxDivergence kCases[] = {
      {"capture level 96000", false, 1e17f, 3000.0f, false, false},
      {"capture level 100000", false, 1e17f, 3125.0f, false, false},
      {"capture level 100032", false, 1e17f, 3126.0f, true, true},
      {"capture level 3.2e7", false, 1e17f, 1e6f, true, true},
      {"NLMS power below 1e28", false, 1e16f, 1e6f, false, true},
      {"cascade subtractor", true, 1e17f, 1e6f, false, false},
  };
  for (const SxDivergence& c : kCases) {
    SCOPED_TRACE(c.name);
    voice_log_test::VoiceLogCapture log;
    SubtractorX sx(c.cascade, false, 4, 3, 0);
    FftRing ring(6);
    const RenderView view(nullptr, nullptr, &ring, &ring);
    const RenderSelection render = sx.SelectRender(
        true, false, 0, false, 0, false, &view, nullptr, nullptr);
    ASSERT_FALSE(render.empty());
    for (SplitSpectrum& s : ring.spectra)
      s = SxFlat(SxComplex(200.0f, 0.0f));
    SxBlock block;
    // A few ordinary blocks give the stage-wise filter coefficients.
    SxSetMasks(&sx, 0, 1);
    const SplitSpectrum quiet = SxFlat(SxComplex(60.0f, 20.0f));
    for (int b = 0; b < 3; ++b)
      block.Run(&sx, render, quiet, SxPower(quiet));
    ASSERT_NE(sx.stage_filter()[0].re(5), 0.0f);
    const SplitSpectrum stage_before = sx.stage_filter()[0];

    SxSetMasks(&sx, 1, 0);
    SplitSpectrum y = SxZero();
    for (int k = 0; k < 256; ++k)
      y.re(k) = c.y_amplitude;
    std::vector<float> y2(kSxTestBins, c.y2);
    y2[256] = 0.0f;
    block.Run(&sx, render, y, y2);
    EXPECT_FLOAT_EQ(block.summary.capture_level, 32.0f * c.y2);
    const bool nlms_zero = sx.nlms().power_sum()[5] == 0.0f;
    EXPECT_EQ(nlms_zero, c.nlms_reset || c.cascade);
    if (!c.cascade && !c.nlms_reset) {
      EXPECT_GT(sx.nlms().power_sum()[5], 1e20f);
    }
    const bool stage_zero = sx.stage_filter()[0].re(5) == 0.0f &&
                            sx.power()[0][5] == 0.0f &&
                            sx.cross()[0].re(5) == 0.0f;
    EXPECT_EQ(stage_zero, c.stage_reset);
    if (!c.stage_reset) {
      EXPECT_EQ(sx.stage_filter()[0].re(5), stage_before.re(5));
    }
    EXPECT_EQ(log.Count(nimbra::kVoiceLogWarning,
                        "[VexoVoice][SubtractorX][::Process] NLMS Diverage "
                        "Find!!"),
              c.nlms_reset ? 1u : 0u);
    EXPECT_EQ(log.Count(nimbra::kVoiceLogWarning,
                        "[VexoVoice][SubtractorX][::Process] stage-wise "
                        "Diverage Find!!"),
              c.stage_reset ? 1u : 0u);
  }
}

TEST(SubtractorXTest, NewDelayClearsBothFiltersAndKeepsTheStep) {
  struct Case {
    EchoPathChange change;
    bool clears;
  };
  const Case kCases[] = {
      {{0, 0, 0}, false},
      {{1, 0, 1}, false},
      {{0, EchoPathChange::kNewDelay, 0}, true},
      {{1, EchoPathChange::kNewDelay, 0}, true},
  };
  for (const Case& c : kCases) {
    std::mt19937 rng(2);
    SubtractorX sx(false, false, 3, 2, 0);
    FftRing ring(5);
    for (SplitSpectrum& s : ring.spectra)
      s = SxRandom(&rng, 400.0f);
    const RenderView view(nullptr, nullptr, &ring, nullptr);
    SxSetMasks(&sx, 1, 1);
    SxBlock block;
    for (int b = 0; b < 4; ++b) {
      ring.read = b;
      const SplitSpectrum y = SxRandom(&rng, 300.0f);
      block.Run(&sx, SxSelectMain(&sx, view), y, SxPower(y));
    }
    const std::vector<float> step(sx.step(), sx.step() + kSxTestBins);
    ASSERT_GT(SxSum(std::vector<float>(sx.nlms().power_sum().begin(),
                                       sx.nlms().power_sum().end())),
              0.0);
    sx.HandleEchoPathChange(c.change);
    const bool nlms_zero =
        SxSum(std::vector<float>(sx.nlms().power_sum().begin(),
                                 sx.nlms().power_sum().end())) == 0.0 &&
        sx.nlms().coefficients()[0].re(9) == 0.0f;
    const bool stage_zero = sx.stage_filter()[1].re(9) == 0.0f &&
                            sx.cross()[1].im(9) == 0.0f &&
                            sx.power()[1][9] == 0.0f;
    EXPECT_EQ(nlms_zero, c.clears) << c.change.delay_change;
    EXPECT_EQ(stage_zero, c.clears) << c.change.delay_change;
    EXPECT_EQ(std::vector<float>(sx.step(), sx.step() + kSxTestBins), step);
  }
}

TEST(SubtractorXTest, SaturationLowersBothThresholds) {
  SubtractorX sx(false, false, 4, 3, 0);
  EXPECT_EQ(sx.nlms_threshold(), 0.8f);
  EXPECT_EQ(sx.stage_threshold(), 0.7f);
  sx.SetSaturation(true);
  EXPECT_EQ(sx.nlms_threshold(), 0.6f);
  EXPECT_EQ(sx.stage_threshold(), 0.5f);
  sx.SetSaturation(false);
  EXPECT_EQ(sx.nlms_threshold(), 0.7f);
  EXPECT_EQ(sx.stage_threshold(), 0.6f);
}

// Ring i of a view holds (base + i) in bin 0 of spectrum i.
FftRing SxNumberedRing(int size, float base, int32_t read) {
  FftRing ring(size);
  for (int i = 0; i < size; ++i)
    ring.spectra[i].re(0) = base + i;
  ring.read = read;
  return ring;
}

TEST(SubtractorXTest, SelectsTheRenderOfTheActiveReference) {
  const FftRing front_ring = SxNumberedRing(10, 0.0f, 6);
  const FftRing front_second = SxNumberedRing(10, 100.0f, 6);
  const FftRing main_ring = SxNumberedRing(7, 1000.0f, 2);
  const RenderView front(nullptr, nullptr, &front_ring, &front_second);
  const RenderView main(nullptr, nullptr, &main_ring, nullptr);
  struct Case {
    const char* name;
    bool second_front;
    bool front_active, main_active;
    int32_t front_delay;
    bool front_step;
    int32_t main_delay;
    bool main_step;
    float first_value;  // bin 0 of the spectrum at render_index
    int32_t index;
  };
  const Case kCases[] = {
      {"front, delay 3", false, true, false, 3, false, 0, false, 9, 9},
      {"front, delay 3, step", false, true, false, 3, true, 0, false, 8, 8},
      {"front, delay 1, step", false, true, false, 1, true, 0, false, 7, 7},
      {"front, wraps", false, true, false, 5, false, 0, false, 1, 1},
      {"front second ring", true, true, false, 3, false, 0, false, 109, 9},
      {"main, delay 4, step", false, false, true, 0, false, 4, true, 1005, 5},
      {"main, wraps", false, false, true, 0, false, 6, false, 1001, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SubtractorX sx(c.second_front, false, 4, 3, 0);
    const RenderSelection r = sx.SelectRender(
        c.front_active, c.main_active, c.front_delay, c.front_step,
        c.main_delay, c.main_step, &front, &main, nullptr);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(sx.render_index(), c.index);
    EXPECT_EQ(r.spectra[sx.render_index()].re(0), c.first_value);
  }
}

TEST(SubtractorXTest, CombinesBothReferences) {
  const FftRing front_ring = SxNumberedRing(10, 0.0f, 6);
  const FftRing main_ring = SxNumberedRing(7, 1000.0f, 2);
  const RenderView front(nullptr, nullptr, &front_ring, nullptr);
  const RenderView main(nullptr, nullptr, &main_ring, nullptr);
  struct Case {
    bool front_step, main_step;
    int32_t front_delay, main_delay;
    int32_t v, w;  // first front and main positions
  };
  const Case kCases[] = {
      {true, true, 3, 4, 8, 5},    // both steps: one block less each
      {true, false, 3, 4, 9, 6},   // one step only: no change
      {true, true, 1, 6, 7, 0},    // delay 1 is kept; (2 + 5) mod 7
      {false, false, 2, 5, 8, 0},  // (2 + 5) mod 7
  };
  for (const Case& c : kCases) {
    SubtractorX sx(false, false, 4, 3, 0);
    FftRing combined(5);
    const RenderSelection r =
        sx.SelectRender(true, true, c.front_delay, c.front_step, c.main_delay,
                        c.main_step, &front, &main, &combined);
    ASSERT_EQ(r.spectra, combined.spectra.data());
    ASSERT_EQ(r.count, 5);
    EXPECT_EQ(sx.render_index(), 0);
    int32_t v = c.v, w = c.w;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(combined.spectra[i].re(0), v + 1000.0f + w) << i;
      EXPECT_EQ(combined.spectra[i].im(3), 0.0f);
      v = (v + 1) % 10;
      w = (w + 1) % 7;
    }
  }
}

TEST(SubtractorXTest, EmptySelectionPassesTheCapture) {
  const FftRing ring = SxNumberedRing(4, 0.0f, 0);
  const RenderView view(nullptr, nullptr, &ring, nullptr);
  FftRing combined(5);
  SubtractorX sx(false, false, 4, 3, 0);
  SubtractorX second(true, true, 4, 3, 0);
  struct Case {
    const char* name;
    SubtractorX* sx;
    bool front_active, main_active;
    const RenderView* front;
    const RenderView* main;
    FftRing* combined;
  };
  const Case kCases[] = {
      {"neither reference", &sx, false, false, &view, &view, &combined},
      {"both, no combined ring", &sx, true, true, &view, &view, nullptr},
      {"front without a view", &sx, true, false, nullptr, &view, &combined},
      {"no second ring", &second, false, true, &view, &view, &combined},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.sx->SelectRender(c.front_active, c.main_active, 2, false, 2,
                                   false, c.front, c.main, c.combined)
                    .empty());
  }
  voice_log_test::VoiceLogCapture log;
  std::mt19937 rng(6);
  SxSetMasks(&sx, 1, 1);
  SxBlock block;
  for (int b = 0; b < 2; ++b) {
    const SplitSpectrum y = SxRandom(&rng, 500.0f);
    const std::vector<float> y2 = SxPower(y);
    block.Run(&sx, RenderSelection(), y, y2);
    for (int i = 0; i < 514; ++i)
      ASSERT_EQ(block.e.values[i], y.values[i]);
    EXPECT_FLOAT_EQ(block.summary.error_level, block.summary.capture_level);
    EXPECT_NEAR(block.summary.capture_level, 0.125 * SxSum(y2),
                1e-4 * SxSum(y2));
  }
  EXPECT_EQ(sx.nlms().smoothed_render_power()[3], 0.0f);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogWarning, "[SubtractorX][::Process]"),
            1u);
}

// Render noise into a real render delay buffer; the capture is the render
// of `echo_delay` blocks ago at half amplitude, analysed as the capture
// side does (352 previous and 160 new samples, windowed). The subtractor
// looks `assumed_delay` blocks behind the read position, the coherence
// detector `coherence_delay` blocks. Returns the echo reduction in dB over
// the last 50 of 300 blocks.
double LinearStageReductionDb(int echo_delay,
                              int assumed_delay,
                              int coherence_delay) {
  AecxConfig config;
  RenderDelayBufferImplX render(config, 1);
  const RenderView* view = render.GetView();
  CoherenceDetector coherence(0);
  coherence.Reset();
  SubtractorX sx(false, false, config.echo_path.filter_length_a,
                 config.echo_path.filter_length_b, 0);
  WindowedFft fft;
  EXPECT_TRUE(fft.Init(512));
  FftRing capture_spectra(4);
  PowerRing capture_powers(4, kSxTestBins);
  std::vector<float> frame(512, 0.0f);
  std::vector<std::vector<float>> history;
  std::mt19937 rng(31);
  std::normal_distribution<float> noise(0.0f, 3000.0f);
  SxBlock block;
  double echo = 0.0, left = 0.0;
  for (int b = 0; b < 300; ++b) {
    std::vector<float> x(160);
    for (float& v : x)
      v = noise(rng);
    history.push_back(x);
    render.Insert({x}, 1);
    render.PrepareCaptureProcessing();

    // Capture block: 0.5 x the render of echo_delay blocks ago.
    std::copy(frame.begin() + 160, frame.end(), frame.begin());
    const int source = b - echo_delay;
    for (int i = 0; i < 160; ++i)
      frame[352 + i] = source >= 0 ? 0.5f * history[source][i] : 0.0f;
    capture_spectra.write = RingStepBack(capture_spectra.write, 4);
    capture_powers.write = RingStepBack(capture_powers.write, 4);
    SplitSpectrum& y = capture_spectra.spectra[capture_spectra.write];
    fft.ForwardSplit(frame.data(), &y, false);
    std::vector<float>& y2 = capture_powers.spectra[capture_powers.write];
    y2 = SxPower(y);

    const RenderSelection render_spectra = sx.SelectRender(
        false, true, 0, false, assumed_delay, false, nullptr, view, nullptr);
    EXPECT_FALSE(render_spectra.empty());
    coherence.SelectReference(false, true, 0, coherence_delay, nullptr, view,
                              0);
    coherence.SetThresholds(false);
    coherence.Update(render_spectra.spectra, render_spectra.count,
                     capture_spectra, capture_powers, sx.narrow_mask(),
                     sx.wide_mask());
    block.coherence.assign(coherence.coherence(),
                           coherence.coherence() + kSxTestBins);
    block.Run(&sx, render_spectra, y, y2);
    if (b >= 250) {
      echo += block.summary.capture_level;
      left += block.summary.error_level;
    }
  }
  return 10.0 * log10(echo / left);
}

TEST(SubtractorXTest, CancelsADelayedEchoFromTheRenderDelayBuffer) {
  struct Case {
    int echo_delay, assumed_delay, coherence_delay;
    double min_db, max_db;
  };
  const Case kCases[] = {
      // The delay found: both stages cancel.
      {5, 5, 5, 20.0, 1000.0},
      // The echo 3 blocks later than the subtractor's first partition: only
      // the last NLMS partition covers it (the stage-wise filter's three do
      // not), with the coherence taken at the echo.
      {8, 5, 8, 15.0, 1000.0},
      // The coherence taken away from the echo: the masks stay closed and
      // nothing is learnt.
      {8, 5, 5, 0.0, 1.0},
      {3, 5, 5, 0.0, 1.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << "echo " << c.echo_delay << " assumed " << c.assumed_delay
                 << " coherence " << c.coherence_delay);
    const double db = LinearStageReductionDb(c.echo_delay, c.assumed_delay,
                                             c.coherence_delay);
    EXPECT_GE(db, c.min_db);
    EXPECT_LE(db, c.max_db);
  }
}

}  // namespace
}  // namespace nbr
