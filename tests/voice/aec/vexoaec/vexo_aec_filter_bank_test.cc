#include "voice/aec/vexoaec/vexo_aec_filter_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"
#include "tests/voice/voice_log_capture.h"
#include "voice/aec/vexoaec/vexo_aec_windows.h"

namespace nbr {
namespace {

using Bins = std::vector<std::complex<float>>;

struct WindowFigures {
  int n;
  const float* analysis;
  const float* synthesis;
  double analysis_first;
  double analysis_peak;
  double analysis_sum;
  double synthesis_first;
  double synthesis_min;
  double synthesis_peak;
  int synthesis_peak_index;
  double synthesis_sum;
  double overlap_low;
  double overlap_high;
};

const WindowFigures kWindows[] = {
    {320, kVexoAecAnalysisWindow640, kVexoAecSynthesisWindow640, 5.99537e-05,
     0.00365167, 1.16759, -0.000199629, -0.000667876, 0.00526017, 319, 0.845484,
     1.936e-05, 1.974e-05},
    {960, kVexoAecAnalysisWindow1920, kVexoAecSynthesisWindow1920, 1.95149e-05,
     0.00121694, 1.16792, -6.56162e-05, -0.000222608, 0.00175529, 959, 0.845288,
     2.151e-06, 2.193e-06},
};

void ExpectRelative(double actual, double expected, double tolerance) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * tolerance);
}

TEST(VexoAecWindowsTest, TablesHaveTheStatedShape) {
  for (const WindowFigures& w : kWindows) {
    SCOPED_TRACE(w.n);
    const int length = 2 * w.n;
    EXPECT_EQ(w.analysis[0], 0.0f);
    for (int i = 1; i < length; ++i)
      ASSERT_FLOAT_EQ(w.analysis[i], w.analysis[length - i]) << i;
    ExpectRelative(w.analysis[1], w.analysis_first, 1e-4);
    const float* a_peak = std::max_element(w.analysis, w.analysis + length);
    EXPECT_EQ(a_peak - w.analysis, w.n);
    ExpectRelative(*a_peak, w.analysis_peak, 1e-4);
    double a_sum = 0.0;
    double s_sum = 0.0;
    for (int i = 0; i < length; ++i) {
      a_sum += w.analysis[i];
      s_sum += w.synthesis[i];
    }
    ExpectRelative(a_sum, w.analysis_sum, 1e-4);

    ExpectRelative(w.synthesis[0], w.synthesis_first, 1e-3);
    ExpectRelative(*std::min_element(w.synthesis, w.synthesis + length),
                   w.synthesis_min, 2e-3);
    const float* s_peak = std::max_element(w.synthesis, w.synthesis + length);
    EXPECT_EQ(s_peak - w.synthesis, w.synthesis_peak_index);
    ExpectRelative(*s_peak, w.synthesis_peak, 2e-3);
    ExpectRelative(s_sum, w.synthesis_sum, 5e-3);
    // Negative tails at both ends, positive in the middle.
    EXPECT_LT(w.synthesis[length - 1], 0.0f);
    EXPECT_GT(w.synthesis[w.n / 2], 0.0f);
  }
}

TEST(VexoAecWindowsTest, ProductSumsOverTheHopStayInTheBand) {
  for (const WindowFigures& w : kWindows) {
    SCOPED_TRACE(w.n);
    const int length = 2 * w.n;
    const int hop = w.n / 2;
    for (int r = 0; r < hop; ++r) {
      double sum = 0.0;
      for (int i = r; i < length; i += hop)
        sum += static_cast<double>(w.analysis[i]) * w.synthesis[i];
      ASSERT_GE(sum, w.overlap_low) << r;
      ASSERT_LE(sum, w.overlap_high) << r;
    }
  }
}

// The tables in the tree are the ones the design script produces.
TEST(VexoAecWindowsTest, DesignScriptReproducesTheTables) {
  voice_test::OracleFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string generated = folder.File("windows.cc");
  std::string output;
  ASSERT_EQ(voice_test::RunVoiceOracle("vexo_aec_windows.py",
                                       "'" + generated + "'", &output),
            0)
      << output;
  std::ifstream in(generated);
  std::map<std::string, std::vector<double>> tables;
  std::string line;
  std::vector<double>* current = nullptr;
  while (std::getline(in, line)) {
    const size_t name = line.find("kVexoAec");
    if (name != std::string::npos && line.find("= {") != std::string::npos) {
      current = &tables[line.substr(name, line.find('[') - name)];
      continue;
    }
    if (line.rfind("};", 0) == 0) {
      current = nullptr;
      continue;
    }
    if (current == nullptr)
      continue;
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream values(line);
    std::string v;
    while (values >> v)
      current->push_back(std::stod(v));
  }
  const std::pair<const char*, const float*> expected[] = {
      {"kVexoAecAnalysisWindow640", kVexoAecAnalysisWindow640},
      {"kVexoAecSynthesisWindow640", kVexoAecSynthesisWindow640},
      {"kVexoAecAnalysisWindow1920", kVexoAecAnalysisWindow1920},
      {"kVexoAecSynthesisWindow1920", kVexoAecSynthesisWindow1920},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.first);
    const std::vector<double>& t = tables[e.first];
    const size_t length = strstr(e.first, "1920") != nullptr ? 1920 : 640;
    ASSERT_EQ(t.size(), length);
    const double peak = *std::max_element(e.second, e.second + length);
    for (size_t i = 0; i < length; ++i)
      ASSERT_NEAR(t[i], e.second[i], 1e-5 * peak) << i;
  }
}

class VexoAecFilterBankTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    n_ = GetParam();
    hop_ = n_ / 2;
    ASSERT_EQ(vexo_aec_filter_bank_create(n_, hop_, 2, &bank_), 0);
  }
  void TearDown() override { vexo_aec_filter_bank_free(&bank_); }

  int n_ = 0;
  int hop_ = 0;
  VexoAecFilterBank bank_;
};

// Analysis on slot 0, synthesis of the untouched spectrum on slot 1: the
// output is the input 3R samples later, unit gain, a residual of 1.2 %.
TEST_P(VexoAecFilterBankTest, AnalysisThenSynthesisDelaysByThreeHops) {
  const int blocks = 2000;
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 3000.0f);
  std::vector<float> input(static_cast<size_t>(blocks * hop_));
  for (float& v : input)
    v = noise(rng);
  std::vector<float> output(input.size());
  Bins bins(static_cast<size_t>(n_ / 2 + 1));
  for (int b = 0; b < blocks; ++b) {
    ASSERT_EQ(
        vexo_aec_filter_bank_analysis(&input[b * hop_], bins.data(), 0, &bank_),
        0);
    ASSERT_EQ(vexo_aec_filter_bank_synthesis(bins.data(), &output[b * hop_], 1,
                                             &bank_),
              0);
  }
  const int delay = 3 * hop_;
  double cross = 0.0;
  double power = 0.0;
  const size_t start = static_cast<size_t>(10 * hop_);
  for (size_t t = start; t < input.size(); ++t) {
    const double x = input[t - delay];
    cross += x * output[t];
    power += x * x;
  }
  const double gain = cross / power;
  double error = 0.0;
  for (size_t t = start; t < input.size(); ++t) {
    const double e = output[t] - gain * input[t - delay];
    error += e * e;
  }
  const double residual = std::sqrt(error / power);
  EXPECT_NEAR(gain, 1.0, 1e-4);
  EXPECT_GT(residual, 0.010);
  EXPECT_LT(residual, 0.014);
  // Any other alignment is far worse.
  for (int other : {delay - 1, delay + 1, hop_, 5 * hop_}) {
    double c = 0.0;
    for (size_t t = start; t < input.size(); ++t)
      c += static_cast<double>(input[t - other]) * output[t];
    EXPECT_LT(std::fabs(c / power), 0.05) << other;
  }
}

TEST_P(VexoAecFilterBankTest, ConstantInputGivesWindowSumInBinZero) {
  const int length = 2 * n_;
  const float* window =
      n_ == 320 ? kVexoAecAnalysisWindow640 : kVexoAecAnalysisWindow1920;
  std::vector<float> block(static_cast<size_t>(hop_), 1000.0f);
  Bins bins(static_cast<size_t>(n_ / 2 + 1));
  // While the history fills, only its newest part carries the constant.
  for (int b = 1; b <= 5; ++b) {
    ASSERT_EQ(
        vexo_aec_filter_bank_analysis(block.data(), bins.data(), 0, &bank_), 0);
    const int filled = std::min(b * hop_, length);
    double expected = 0.0;
    for (int i = length - filled; i < length; ++i)
      expected += 1000.0 * window[length - 1 - i];
    EXPECT_NEAR(bins[0].real(), expected, 0.02) << b;
    EXPECT_EQ(bins[0].imag(), 0.0f);
    EXPECT_EQ(bins[static_cast<size_t>(n_ / 2)].imag(), 0.0f);
  }
  const float window_sum = n_ == 320 ? 1167.59f : 1167.92f;
  EXPECT_NEAR(bins[0].real(), window_sum, 0.02f);
}

TEST_P(VexoAecFilterBankTest, ResetClearsHistoryButKeepsRotation) {
  Bins bins(static_cast<size_t>(n_ / 2 + 1));
  std::vector<float> block(static_cast<size_t>(hop_), 500.0f);
  vexo_aec_filter_bank_analysis(block.data(), bins.data(), 0, &bank_);
  EXPECT_EQ(bank_.rotation[0], 1);
  EXPECT_EQ(bank_.rotation[1], 0);
  vexo_aec_filter_bank_reset(&bank_);
  EXPECT_EQ(bank_.rotation[0], 1);
  for (int i = 0; i < 2 * n_; ++i)
    ASSERT_EQ(bank_.input_history[i], 0.0f);
  // Same phase continues: the next block is analysed with the odd rotation
  // (shift N / 2), unlike a fresh bank's first block.
  VexoAecFilterBank fresh;
  ASSERT_EQ(vexo_aec_filter_bank_create(n_, hop_, 1, &fresh), 0);
  std::vector<float> ramp(static_cast<size_t>(hop_));
  for (int i = 0; i < hop_; ++i)
    ramp[static_cast<size_t>(i)] = static_cast<float>(i % 37) * 10.0f;
  Bins after_reset(bins.size());
  Bins first(bins.size());
  vexo_aec_filter_bank_analysis(ramp.data(), after_reset.data(), 0, &bank_);
  vexo_aec_filter_bank_analysis(ramp.data(), first.data(), 0, &fresh);
  // A rotation by N / 2 multiplies bin k by (-1)^k.
  for (size_t k = 0; k < bins.size(); ++k) {
    const float sign = k % 2 == 0 ? 1.0f : -1.0f;
    ASSERT_NEAR(after_reset[k].real(), sign * first[k].real(), 1e-3f) << k;
    ASSERT_NEAR(after_reset[k].imag(), sign * first[k].imag(), 1e-3f) << k;
  }
  vexo_aec_filter_bank_free(&fresh);
}

TEST_P(VexoAecFilterBankTest, RefusesSlotsOutsideTheBank) {
  Bins bins(static_cast<size_t>(n_ / 2 + 1));
  std::vector<float> block(static_cast<size_t>(hop_), 1.0f);
  EXPECT_EQ(vexo_aec_filter_bank_analysis(block.data(), bins.data(), 2, &bank_),
            -1);
  EXPECT_EQ(
      vexo_aec_filter_bank_synthesis(bins.data(), block.data(), -1, &bank_),
      -1);
}

// The real FFT against a direct double-precision DFT, in and out of place.
TEST_P(VexoAecFilterBankTest, RealFftMatchesTheDft) {
  std::mt19937 rng(static_cast<unsigned>(n_));
  std::uniform_real_distribution<float> uniform(-20000.0f, 20000.0f);
  std::vector<float> x(static_cast<size_t>(n_));
  for (float& v : x)
    v = uniform(rng);
  std::vector<float> packed(x.size());
  ASSERT_EQ(vexo_aec_real_fft_forward(x.data(), packed.data(), n_, &bank_.fft),
            0);
  Bins bins(static_cast<size_t>(n_ / 2 + 1));
  vexo_aec_spectrum_unpack(packed.data(), n_, bins.data());
  double worst = 0.0;
  for (int k = 0; k <= n_ / 2; ++k) {
    std::complex<double> sum = 0.0;
    for (int t = 0; t < n_; ++t)
      sum += static_cast<double>(x[static_cast<size_t>(t)]) *
             std::polar(1.0, -2.0 * M_PI * k * t / n_);
    sum /= n_;
    worst = std::max(
        worst,
        std::abs(sum - std::complex<double>(bins[static_cast<size_t>(k)])));
  }
  EXPECT_LT(worst, 0.01);
  std::vector<float> again(x);
  vexo_aec_real_fft_forward(again.data(), again.data(), n_, &bank_.fft);
  EXPECT_EQ(again, packed);
  vexo_aec_real_fft_inverse(again.data(), again.data(), n_, &bank_.fft);
  for (size_t t = 0; t < x.size(); ++t)
    ASSERT_NEAR(again[t], x[t], 0.02f) << t;
  // Pack is the inverse of Unpack.
  std::vector<float> repacked(x.size());
  vexo_aec_spectrum_pack(bins.data(), n_, repacked.data());
  EXPECT_EQ(repacked, packed);
}

INSTANTIATE_TEST_SUITE_P(BothSizes,
                         VexoAecFilterBankTest,
                         ::testing::Values(320, 960));

TEST(VexoAecRealFftTest, ImpulseGivesFlatRealSpectrum) {
  VexoAecRealFftSetups setups;
  ASSERT_EQ(vexo_aec_real_fft_create(&setups), 0);
  std::vector<float> x(320, 0.0f);
  x[0] = 1.0f;
  vexo_aec_real_fft_forward(x.data(), x.data(), 320, &setups);
  EXPECT_FLOAT_EQ(x[0], 1.0f / 320.0f);
  EXPECT_FLOAT_EQ(x[319], 1.0f / 320.0f);
  for (int k = 1; k < 160; ++k) {
    ASSERT_NEAR(x[static_cast<size_t>(2 * k - 1)], 1.0f / 320.0f, 1e-9f) << k;
    ASSERT_NEAR(x[static_cast<size_t>(2 * k)], 0.0f, 1e-9f) << k;
  }
  vexo_aec_real_fft_free(&setups);
}

TEST(VexoAecRealFftTest, OtherLengthsAreRefusedAndWriteNothing) {
  voice_log_test::VoiceLogCapture log;
  VexoAecRealFftSetups setups;
  ASSERT_EQ(vexo_aec_real_fft_create(&setups), 0);
  std::vector<float> in(512, 1.0f);
  std::vector<float> out(512, -7.0f);
  EXPECT_EQ(vexo_aec_real_fft_forward(in.data(), out.data(), 512, &setups), -1);
  EXPECT_EQ(vexo_aec_real_fft_inverse(in.data(), out.data(), 160, &setups), -1);
  EXPECT_TRUE(
      std::all_of(out.begin(), out.end(), [](float v) { return v == -7.0f; }));
  EXPECT_EQ(
      log.Count(nimbra::kVoiceLogError, "Error: No support for FFT length!"),
      2u);
  vexo_aec_real_fft_free(&setups);
}

TEST(VexoAecFilterBankCreateTest, RefusesOtherSizes) {
  for (int n : {0, 160, 256, 480, 512, 1920}) {
    VexoAecFilterBank bank;
    EXPECT_EQ(vexo_aec_filter_bank_create(n, n / 2, 2, &bank),
              kVexoAecFilterBankBadSize)
        << n;
    EXPECT_EQ(bank.work, nullptr);
  }
  VexoAecFilterBank bank;
  EXPECT_EQ(vexo_aec_filter_bank_create(320, 0, 2, &bank),
            kVexoAecFilterBankFailed);
  EXPECT_EQ(vexo_aec_filter_bank_create(320, 160, 0, &bank),
            kVexoAecFilterBankFailed);
  EXPECT_EQ(bank.work, nullptr);
}

}  // namespace
}  // namespace nbr
