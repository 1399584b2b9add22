// The fixed-point routines, the real FFT and the Levinson-Durbin recursion
// against numpy models written from their definitions
// (tests/data/voice/spl_oracle.py, run with Debian's /usr/bin/python3).
// Every vectorised routine is compared on random vectors of each length 0 to
// 40, so the vectorised steps, their remainders and the lengths below one
// step all meet the element-by-element definition.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"
#include "voice/signal/spl_arithmetic.h"
#include "voice/signal/spl_real_fft.h"
#include "voice/signal/spl_resample.h"
#include "voice/signal/spl_vector_primitives.h"

namespace nbr {
namespace {

// Cases for the oracle and, once it has run, its answers line by line.
class Oracle {
 public:
  template <typename T>
  static std::string Join(const std::vector<T>& v) {
    std::ostringstream s;
    s.precision(9);
    for (const T& x : v) {
      s << ' ' << +x;
    }
    return s.str();
  }

  void Add(const std::string& line) { cases_.push_back(line); }

  // Runs the oracle; false (with a test failure) when it cannot.
  bool Run() {
    std::string dir_buffer = vexo_test::TempRoot() + "/spl_oracle_XXXXXX";
    char* dir = dir_buffer.data();
    if (mkdtemp(dir) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
      return false;
    }
    const std::string in = std::string(dir) + "/cases.txt";
    const std::string out = std::string(dir) + "/results.txt";
    {
      std::ofstream f(in);
      for (const std::string& c : cases_) {
        f << c << '\n';
      }
    }
    const std::string cmd = std::string("/usr/bin/python3 ") +
                            VEXO_TEST_DATA_DIR + "/voice/spl_oracle.py " + in +
                            " " + out;
    const int rc = system(cmd.c_str());
    std::ifstream f(out);
    std::string line;
    while (std::getline(f, line)) {
      results_.push_back(line);
    }
    unlink(in.c_str());
    unlink(out.c_str());
    rmdir(dir);
    if (rc != 0 || results_.size() != cases_.size()) {
      ADD_FAILURE() << "the numpy oracle failed (rc " << rc
                    << "); it needs /usr/bin/python3 and python3-numpy";
      return false;
    }
    return true;
  }

  template <typename T>
  std::vector<T> Result(size_t i) const {
    std::istringstream s(results_[i]);
    std::vector<T> v;
    double x;
    while (s >> x) {
      v.push_back(static_cast<T>(x));
    }
    return v;
  }
  const std::string& Case(size_t i) const { return cases_[i]; }

 private:
  std::vector<std::string> cases_;
  std::vector<std::string> results_;
};

// Random int16 values with the extremes mixed in.
std::vector<int16_t> Random16(std::mt19937* rng, size_t n) {
  std::uniform_int_distribution<int> d(-32768, 32767);
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<int16_t> v(n);
  for (auto& x : v) {
    const int p = pick(*rng);
    x = static_cast<int16_t>(p == 0 ? -32768 : (p == 1 ? 32767 : d(*rng)));
  }
  return v;
}

std::vector<int32_t> Random32(std::mt19937* rng, size_t n) {
  std::uniform_int_distribution<int64_t> d(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<int32_t> v(n);
  for (auto& x : v) {
    const int p = pick(*rng);
    x = p == 0 ? INT32_MIN
               : (p == 1 ? INT32_MAX : static_cast<int32_t>(d(*rng)));
  }
  return v;
}

TEST(SplOracleTest, VectorRoutinesEqualTheirDefinitionsAtEveryLength) {
  std::mt19937 rng(75);
  std::uniform_int_distribution<int> shift_d(-20, 20);
  std::uniform_int_distribution<int> small_shift(0, 20);
  std::uniform_int_distribution<int> gain_d(-32768, 32767);
  std::uniform_int_distribution<int64_t> const_d(INT32_MIN, INT32_MAX);
  Oracle oracle;
  std::vector<std::vector<int64_t>> ours;
  auto add = [&](const std::string& line, const auto& values) {
    oracle.Add(line);
    ours.emplace_back(values.begin(), values.end());
  };
  for (size_t n = 0; n <= 40; ++n) {
    for (int round = 0; round < 3; ++round) {
      const auto x = Random16(&rng, n);
      const auto y = Random16(&rng, n);
      const auto x32 = Random32(&rng, n);
      std::vector<int16_t> o(n);
      std::vector<int32_t> o32(n);
      const int sh = shift_d(rng);
      const int s1 = small_shift(rng);
      const int s2 = small_shift(rng);
      const int16_t g1 = static_cast<int16_t>(gain_d(rng));
      const int16_t g2 = static_cast<int16_t>(gain_d(rng));
      const int32_t c = static_cast<int32_t>(const_d(rng));
      const std::string xs = Oracle::Join(x);
      const std::string ys = Oracle::Join(y);
      const std::string x32s = Oracle::Join(x32);
      auto args = [](std::initializer_list<int64_t> a) {
        std::string s;
        for (int64_t v : a) {
          s += " " + std::to_string(v);
        }
        return s;
      };

      SplShift16(o.data(), n, x.data(), sh);
      add("shift16" + args({sh}) + " |" + xs, o);
      SplShift32(o32.data(), n, x32.data(), sh);
      add("shift32" + args({sh}) + " |" + x32s, o32);
      SplShift32To16(o.data(), n, x32.data(), sh);
      add("shift32to16" + args({sh}) + " |" + x32s, o);
      SplScale(x.data(), o.data(), g1, n, s1);
      add("scale" + args({g1, s1}) + " |" + xs, o);
      SplScaleSat(x.data(), o.data(), g1, n, s1);
      add("scalesat" + args({g1, s1}) + " |" + xs, o);
      SplScaleAddTwo(x.data(), g1, s1, y.data(), g2, s2, o.data(), n);
      add("scaleaddtwo" + args({g1, s1, g2, s2}) + " |" + xs + " |" + ys, o);
      if (n > 0) {
        ASSERT_EQ(
            0, SplScaleAddRound(x.data(), g1, y.data(), g2, s1, o.data(), n));
        add("scaleaddround" + args({g1, g2, s1}) + " |" + xs + " |" + ys, o);
      }
      SplAffine(o.data(), x.data(), g1, c, s1, n);
      add("affine" + args({g1, c, s1}) + " |" + xs, o);
      std::vector<int16_t> acc = y;
      SplAffineAccumulate(acc.data(), x.data(), g1, c, s1, n);
      add("affineacc" + args({g1, c, s1}) + " |" + xs + " |" + ys, acc);
      SplAddShift(o.data(), x.data(), y.data(), n, s1);
      add("addshift" + args({s1}) + " |" + xs + " |" + ys, o);
      SplMultiply(o.data(), x.data(), y.data(), n, s1);
      add("multiply" + args({s1}) + " |" + xs + " |" + ys, o);
      SplMultiplyReversed(o.data(), x.data(), n ? y.data() + n - 1 : y.data(),
                          n, s1);
      add("multiplyrev" + args({s1}) + " |" + xs + " |" + ys, o);

      add("peakabs16 |" + xs, std::vector<int64_t>{SplPeakAbs16(x.data(), n)});
      add("peakabs32 |" + x32s,
          std::vector<int64_t>{SplPeakAbs32(x32.data(), n)});
      add("peak16 |" + xs, std::vector<int64_t>{SplPeak16(x.data(), n)});
      add("peak32 |" + x32s, std::vector<int64_t>{SplPeak32(x32.data(), n)});
      add("lowest16 |" + xs, std::vector<int64_t>{SplLowest16(x.data(), n)});
      add("lowest32 |" + x32s,
          std::vector<int64_t>{SplLowest32(x32.data(), n)});
      add("peakabsindex16 |" + xs, std::vector<int64_t>{static_cast<int64_t>(
                                       SplPeakAbsIndex16(x.data(), n))});
      add("peakindex16 |" + xs, std::vector<int64_t>{static_cast<int64_t>(
                                    SplPeakIndex16(x.data(), n))});
      add("peakindex32 |" + x32s, std::vector<int64_t>{static_cast<int64_t>(
                                      SplPeakIndex32(x32.data(), n))});
      add("lowestindex16 |" + xs, std::vector<int64_t>{static_cast<int64_t>(
                                      SplLowestIndex16(x.data(), n))});
      add("lowestindex32 |" + x32s, std::vector<int64_t>{static_cast<int64_t>(
                                        SplLowestIndex32(x32.data(), n))});

      // Arithmetic half: correlation, decimation, filters, energy.
      const size_t lags = 1 + n % 5;
      const int step = (round == 1) ? -1 : 1 + round;
      const size_t pad = lags * 3 + 2;
      const auto seq2 = Random16(&rng, n + 2 * pad);
      const size_t offset = pad;
      std::vector<int32_t> cc(lags);
      const int cshift = small_shift(rng) % 16;
      SplCrossCorrelate(cc.data(), x.data(), seq2.data() + offset, n, lags,
                        cshift, step);
      add("crosscorr" +
              args({static_cast<int64_t>(lags), cshift, step,
                    static_cast<int64_t>(offset)}) +
              " |" + xs + " |" + Oracle::Join(seq2),
          cc);

      add("dotscaled" + args({s1}) + " |" + xs + " |" + ys,
          std::vector<int64_t>{SplDotProductScaled(x.data(), y.data(), n, s1)});
      int scale = -1;
      const int32_t energy = SplEnergy(x.data(), n, &scale);
      add("energy |" + xs, std::vector<int64_t>{energy, scale});
      add("squarescaling" + args({static_cast<int64_t>(n + round)}) + " |" + xs,
          std::vector<int64_t>{SplSquareScaling(x.data(), n, n + round)});

      // Coefficient counts 0..n (Q12 values of modest size keep the sums
      // inside both saturation ranges and also beyond them).
      const size_t count = n % 12;
      auto coef = Random16(&rng, count);
      if (round == 0) {
        for (auto& v : coef) {
          v = static_cast<int16_t>(v / 8);
        }
      }
      const auto hist_in = Random16(&rng, count + n);
      std::vector<int16_t> ma(n);
      const size_t hoff = count > 0 ? count - 1 : 0;
      SplFilterMAQ12(hist_in.data() + hoff, ma.data(), coef.data(), count, n);
      add("filterma" +
              args({static_cast<int64_t>(hoff), static_cast<int64_t>(n)}) +
              " |" + Oracle::Join(hist_in) + " |" + Oracle::Join(coef),
          ma);
      if (count > 0) {
        std::vector<int16_t> ar_buf(hoff + n);
        const auto hist_out = Random16(&rng, hoff);
        std::copy(hist_out.begin(), hist_out.end(), ar_buf.begin());
        SplFilterARQ12(x.data(), ar_buf.data() + hoff, coef.data(), count, n);
        add("filterar |" + xs + " |" + Oracle::Join(coef) + " |" +
                Oracle::Join(hist_out),
            std::vector<int16_t>(ar_buf.begin() + hoff, ar_buf.end()));
      }
      if (n > 0 && count > 0) {
        const int factor = 1 + round;
        const size_t delay = n % 3;
        const size_t out_len = 1 + (n - 1) / (factor + 1);
        const size_t in_len = delay + factor * (out_len - 1) + 1;
        const auto dec_in = Random16(&rng, hoff + in_len);
        std::vector<int16_t> dec(out_len);
        ASSERT_EQ(0,
                  SplDecimateFast(dec_in.data() + hoff, in_len, dec.data(),
                                  out_len, coef.data(), count, factor, delay));
        add("decimate" +
                args({static_cast<int64_t>(out_len), factor,
                      static_cast<int64_t>(delay), static_cast<int64_t>(hoff),
                      static_cast<int64_t>(count)}) +
                " |" + Oracle::Join(dec_in) + " |" + Oracle::Join(coef),
            dec);
      }
    }
  }
  ASSERT_TRUE(oracle.Run());
  for (size_t i = 0; i < ours.size(); ++i) {
    const auto expected = oracle.Result<int64_t>(i);
    EXPECT_EQ(expected, ours[i]) << oracle.Case(i).substr(0, 60);
  }
}

TEST(SplOracleTest, SqrtFollowsItsSeriesDefinition) {
  std::mt19937 rng(140);
  std::uniform_int_distribution<int64_t> d(INT32_MIN, INT32_MAX);
  std::vector<int32_t> values = {
      0,     1,     2,          3,         4,         15, 16,  17,
      65535, 65536, 1073741824, INT32_MAX, INT32_MIN, -1, -16, 1 << 30 | 1};
  for (int i = 0; i < 2000; ++i) {
    values.push_back(static_cast<int32_t>(d(rng)));
  }
  Oracle oracle;
  oracle.Add("sqrt |" + Oracle::Join(values));
  ASSERT_TRUE(oracle.Run());
  const auto expected = oracle.Result<int64_t>(0);
  ASSERT_EQ(values.size(), expected.size());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(expected[i], SplSqrt(values[i])) << values[i];
  }
}

TEST(SplOracleTest, RealFftMatchesNumpyRfftWithPlusSineImaginaryParts) {
  std::mt19937 rng(141);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  Oracle oracle;
  std::vector<std::vector<float>> ours;
  std::vector<size_t> sizes;
  for (size_t n = 2; n <= 1024; n *= 2) {
    std::vector<float> a(n);
    for (auto& v : a) {
      v = d(rng);
    }
    oracle.Add("fft |" + Oracle::Join(a));
    std::vector<size_t> ip(2 + 64, 0);
    std::vector<float> w(n / 2 + 1, 0.0f);
    SplRealFft(n, 1, a.data(), ip.data(), w.data());
    ours.push_back(a);
    sizes.push_back(n);
  }
  ASSERT_TRUE(oracle.Run());
  for (size_t i = 0; i < ours.size(); ++i) {
    const auto expected = oracle.Result<double>(i);
    ASSERT_EQ(expected.size(), ours[i].size());
    // Float rounding grows with log2(n); the bins are sums of n values in
    // [-1, 1].
    const double tolerance = 1e-5 * sizes[i];
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_NEAR(expected[k], ours[i][k], tolerance)
          << "n " << sizes[i] << " index " << k;
    }
  }
}

// Autocorrelation of a random stable all-pole process.
std::vector<int32_t> Autocorrelation(std::mt19937* rng, size_t order) {
  std::normal_distribution<double> noise(0.0, 3000.0);
  const double poles[3] = {0.9, -0.5, 0.3};
  std::vector<double> x(2000, 0.0);
  for (size_t i = 3; i < x.size(); ++i) {
    x[i] = noise(*rng) + poles[0] * x[i - 1] + poles[1] * x[i - 2] * 0.5 +
           poles[2] * x[i - 3] * 0.2;
  }
  std::vector<int32_t> r(order + 1);
  double r0 = 0;
  for (double v : x) {
    r0 += v * v;
  }
  const double scale = 1e9 / r0;
  for (size_t k = 0; k <= order; ++k) {
    double s = 0;
    for (size_t i = k; i < x.size(); ++i) {
      s += x[i] * x[i - k];
    }
    r[k] = static_cast<int32_t>(s * scale);
  }
  return r;
}

TEST(SplOracleTest, LevinsonDurbinMatchesAToeplitzSolve) {
  std::mt19937 rng(143);
  Oracle oracle;
  std::vector<std::vector<int16_t>> ours;
  std::vector<size_t> orders;
  for (size_t order = 1; order <= 20; ++order) {
    for (int round = 0; round < 2; ++round) {
      const auto r = Autocorrelation(&rng, order);
      std::vector<int16_t> a(order + 1, 0);
      std::vector<int16_t> k(order, 0);
      ASSERT_EQ(1, SplLevinsonDurbin(r.data(), a.data(), k.data(), order))
          << order;
      EXPECT_EQ(4096, a[0]);
      oracle.Add("levinson " + std::to_string(order) + " |" + Oracle::Join(r));
      ours.push_back(a);
      orders.push_back(order);
    }
  }
  ASSERT_TRUE(oracle.Run());
  for (size_t i = 0; i < ours.size(); ++i) {
    const auto expected = oracle.Result<double>(i);
    ASSERT_EQ(orders[i], expected.size());
    for (size_t j = 0; j < expected.size(); ++j) {
      // Q12 rounding plus the hi/low arithmetic's error.
      EXPECT_NEAR(expected[j], ours[i][j + 1], 6.0)
          << "order " << orders[i] << " coefficient " << j + 1;
    }
  }
}

// Test signals for the resamplers: noise, a loud two-tone mix and full-scale
// square waves (whose overshoot reaches the saturation of every stage).
std::vector<int16_t> ResamplerInput(std::mt19937* rng, size_t n, int kind) {
  std::vector<int16_t> v(n);
  std::uniform_int_distribution<int> d(-32768, 32767);
  for (size_t i = 0; i < n; ++i) {
    if (kind == 0) {
      v[i] = static_cast<int16_t>(d(*rng));
    } else if (kind == 1) {
      v[i] = static_cast<int16_t>(20000 * std::sin(0.05 * i) +
                                  12000 * std::sin(1.3 * i));
    } else {
      v[i] = ((i / 9) % 2) ? 32767 : -32768;
    }
  }
  return v;
}

template <typename State>
std::vector<int16_t> RunBlocks(
    void (*run)(const int16_t*, int16_t*, State*, int32_t*),
    void (*reset)(State*),
    size_t scratch_words,
    size_t in_block,
    size_t out_block,
    const std::vector<int16_t>& in) {
  State state;
  reset(&state);
  // Scratch filled with garbage: the paths must not read what they did not
  // write.
  std::vector<int32_t> scratch(scratch_words, 0x5A5A5A5A);
  std::vector<int16_t> out(in.size() / in_block * out_block);
  for (size_t b = 0; b < in.size() / in_block; ++b) {
    run(in.data() + b * in_block, out.data() + b * out_block, &state,
        scratch.data());
  }
  return out;
}

TEST(SplOracleTest, ResamplerPathsByTwoRoutinesAndQmfEqualTheirDefinitions) {
  using Runner =
      std::function<std::vector<int16_t>(const std::vector<int16_t>&)>;
  struct PathCase {
    size_t in_block;
    Runner run;
  };
  // In the order of the oracle's path names.
  const PathCase paths[] = {
      {480,
       [](const std::vector<int16_t>& in) {
         return RunBlocks(SplResample48To16, SplResetResample48To16,
                          kSplResample48To16Scratch, 480, 160, in);
       }},
      {160,
       [](const std::vector<int16_t>& in) {
         return RunBlocks(SplResample16To48, SplResetResample16To48,
                          kSplResample16To48Scratch, 160, 480, in);
       }},
      {480,
       [](const std::vector<int16_t>& in) {
         return RunBlocks(SplResample48To8, SplResetResample48To8,
                          kSplResample48To8Scratch, 480, 80, in);
       }},
      {80,
       [](const std::vector<int16_t>& in) {
         return RunBlocks(SplResample8To48, SplResetResample8To48,
                          kSplResample8To48Scratch, 80, 480, in);
       }},
      {220,
       [](const std::vector<int16_t>& in) {
         return RunBlocks(SplResample22To16, SplResetResample22To16,
                          kSplResample22To16Scratch, 220, 160, in);
       }},
      {160,
       [](const std::vector<int16_t>& in) {
         return RunBlocks(SplResample16To22, SplResetResample16To22,
                          kSplResample16To22Scratch, 160, 220, in);
       }},
      {220,
       [](const std::vector<int16_t>& in) {
         return RunBlocks(SplResample22To8, SplResetResample22To8,
                          kSplResample22To8Scratch, 220, 80, in);
       }},
      {80,
       [](const std::vector<int16_t>& in) {
         return RunBlocks(SplResample8To22, SplResetResample8To22,
                          kSplResample8To22Scratch, 80, 220, in);
       }},
  };
  std::mt19937 rng(142);
  Oracle oracle;
  std::vector<std::vector<int16_t>> ours;
  for (int kind = 0; kind < 3; ++kind) {
    for (size_t p = 0; p < 8; ++p) {
      const auto in = ResamplerInput(&rng, paths[p].in_block * 3, kind);
      oracle.Add("path " + std::to_string(p) + " |" + Oracle::Join(in));
      ours.push_back(paths[p].run(in));
    }
    for (size_t len : {0u, 1u, 5u, 64u, 301u}) {
      const auto in = ResamplerInput(&rng, len, kind);
      int32_t state[8] = {};
      std::vector<int16_t> half(len / 2);
      SplDownsampleBy2(in.data(), len, half.data(), state);
      oracle.Add("down2 |" + Oracle::Join(in));
      ours.push_back(half);
      int32_t up_state[8] = {};
      std::vector<int16_t> twice(2 * len);
      SplUpsampleBy2(in.data(), len, twice.data(), up_state);
      oracle.Add("up2 |" + Oracle::Join(in));
      ours.push_back(twice);
    }
    for (size_t block : {2u, 160u, 320u, 640u}) {
      const auto in = ResamplerInput(&rng, block * 3, kind);
      int32_t a1[6] = {}, a2[6] = {}, s1[6] = {}, s2[6] = {};
      std::vector<int16_t> low(in.size() / 2), high(in.size() / 2);
      std::vector<int16_t> out(in.size());
      for (size_t b = 0; b < 3; ++b) {
        SplQmfAnalysis(in.data() + b * block, block, low.data() + b * block / 2,
                       high.data() + b * block / 2, a1, a2);
        SplQmfSynthesis(low.data() + b * block / 2, high.data() + b * block / 2,
                        block / 2, out.data() + b * block, s1, s2);
      }
      std::vector<int16_t> all = low;
      all.insert(all.end(), high.begin(), high.end());
      all.insert(all.end(), out.begin(), out.end());
      oracle.Add("qmf " + std::to_string(block) + " |" + Oracle::Join(in));
      ours.push_back(all);
    }
  }
  ASSERT_TRUE(oracle.Run());
  for (size_t i = 0; i < ours.size(); ++i) {
    const auto expected = oracle.Result<int64_t>(i);
    ASSERT_EQ(expected.size(), ours[i].size()) << oracle.Case(i).substr(0, 20);
    for (size_t k = 0; k < expected.size(); ++k) {
      ASSERT_EQ(expected[k], ours[i][k])
          << oracle.Case(i).substr(0, 20) << " at " << k;
    }
  }
}

}  // namespace
}  // namespace nbr
