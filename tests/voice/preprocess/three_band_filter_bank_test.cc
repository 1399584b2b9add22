// The three-band filter bank against a numpy model written from its
// definition (tests/data/voice/three_band_model.py, Debian's
// /usr/bin/python3 with python3-numpy), and its edge cases.
#include "voice/preprocess/three_band_filter_bank.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nbr {
namespace {

constexpr size_t kLength = 480;
constexpr size_t kSplit = kLength / 3;

std::vector<float> ReadFloats(const std::string& path) {
  std::vector<float> v;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr)
    return v;
  float x;
  while (fread(&x, sizeof(x), 1, f) == 1)
    v.push_back(x);
  fclose(f);
  return v;
}

// Runs the numpy model over `input`; false when python3 or numpy is missing.
bool RunModel(const char* name,
              const std::vector<float>& input,
              std::vector<float>* bands,
              std::vector<float>* merged) {
  const std::string base = ::testing::TempDir() + "three_band_" +
                           std::to_string(getpid()) + "_" + name;
  const std::string in = base + ".in", b = base + ".bands",
                    m = base + ".merged";
  FILE* f = fopen(in.c_str(), "wb");
  if (f == nullptr)
    return false;
  fwrite(input.data(), sizeof(float), input.size(), f);
  fclose(f);
  const std::string cmd = std::string("/usr/bin/python3 ") +
                          VEXO_TEST_DATA_DIR "/voice/three_band_model.py " +
                          std::to_string(kLength) + " " + in + " " + b + " " +
                          m;
  const int rc = system(cmd.c_str());
  *bands = ReadFloats(b);
  *merged = ReadFloats(m);
  remove(in.c_str());
  remove(b.c_str());
  remove(m.c_str());
  return rc == 0;
}

std::vector<float> Impulse(size_t frames) {
  std::vector<float> x(frames * kLength, 0.0f);
  x[0] = 1.0f;
  return x;
}

std::vector<float> Mixture(size_t frames) {
  std::vector<float> x(frames * kLength);
  uint32_t seed = 12345;
  for (size_t n = 0; n < x.size(); ++n) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<int32_t>(seed >> 8) % 2001 - 1000) / 4e3;
    x[n] =
        static_cast<float>(0.5 * sin(2 * M_PI * 1000.0 * n / 48000.0) +
                           0.3 * sin(2 * M_PI * 11000.0 * n / 48000.0) +
                           0.2 * sin(2 * M_PI * 19000.0 * n / 48000.0) + noise);
  }
  return x;
}

struct ModelCase {
  const char* name;
  std::vector<float> (*signal)(size_t);
};

std::ostream& operator<<(std::ostream& os, const ModelCase& c) {
  return os << c.name;
}

class ThreeBandModelTest : public ::testing::TestWithParam<ModelCase> {};

// Split then merge, frame by frame, matches the model over four frames: the
// sub-filter histories carry across frame boundaries.
TEST_P(ThreeBandModelTest, SplitThenMergeMatchesModel) {
  constexpr size_t kFrames = 4;
  const std::vector<float> x = GetParam().signal(kFrames);
  std::vector<float> want_bands, want_merged;
  ASSERT_TRUE(RunModel(GetParam().name, x, &want_bands, &want_merged))
      << "the numpy model failed; it needs /usr/bin/python3 and "
         "python3-numpy";
  ASSERT_EQ(want_bands.size(), kFrames * kLength);
  ASSERT_EQ(want_merged.size(), kFrames * kLength);

  ThreeBandFilterBank split(kLength);
  ThreeBandFilterBank merge(kLength);
  std::vector<float> band_store(3 * kSplit);
  float* bands[3] = {&band_store[0], &band_store[kSplit],
                     &band_store[2 * kSplit]};
  std::vector<float> out(kLength);
  for (size_t f = 0; f < kFrames; ++f) {
    split.Analysis(&x[f * kLength], kLength, bands);
    for (size_t k = 0; k < 3 * kSplit; ++k) {
      ASSERT_NEAR(band_store[k], want_bands[f * kLength + k], 2e-6)
          << "frame " << f << " band " << k / kSplit << " sample "
          << k % kSplit;
    }
    merge.Synthesis(bands, kSplit, out.data());
    for (size_t k = 0; k < kLength; ++k) {
      ASSERT_NEAR(out[k], want_merged[f * kLength + k], 5e-6)
          << "frame " << f << " sample " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Signals,
                         ThreeBandModelTest,
                         ::testing::Values(ModelCase{"impulse", &Impulse},
                                           ModelCase{"mixture", &Mixture}),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

// An impulse at sample 0 enters only input phase 2 (k = 0): band b sample 0
// is m(2, b) x c0 of row 2, sample 1 is m(5, b) x c0 of row 5 (offset 1),
// and so on for rows 8 and 11; phases 0 and 1 contribute nothing.
TEST(ThreeBandFilterBankTest, ImpulseReachesBandsThroughPhaseTwo) {
  ThreeBandFilterBank bank(kLength);
  std::vector<float> x(kLength, 0.0f);
  x[0] = 1.0f;
  std::vector<float> band_store(3 * kSplit);
  float* bands[3] = {&band_store[0], &band_store[kSplit],
                     &band_store[2 * kSplit]};
  bank.Analysis(x.data(), kLength, bands);
  const float c0[4] = {-0.00304815f, -0.00154717f, 0.00983212f, 0.00425496f};
  for (size_t b = 0; b < 3; ++b) {
    for (size_t j = 0; j < 4; ++j) {
      EXPECT_FLOAT_EQ(bands[b][j], bank.Modulation(2 + 3 * j, b) * c0[j])
          << "band " << b << " sample " << j;
    }
  }
}

TEST(ThreeBandFilterBankTest, ModulationTable) {
  ThreeBandFilterBank bank(kLength);
  EXPECT_FLOAT_EQ(bank.Modulation(0, 0), 2.0f);
  EXPECT_FLOAT_EQ(bank.Modulation(0, 2), 2.0f);
  EXPECT_NEAR(bank.Modulation(3, 0), 0.0f, 1e-6);  // cos(pi / 2)
  EXPECT_FLOAT_EQ(bank.Modulation(6, 1), -2.0f);   // cos(3 pi)
  EXPECT_NEAR(bank.Modulation(1, 1), 2.0 * cos(M_PI / 2), 1e-6);
}

TEST(ThreeBandFilterBankTest, SilenceGivesSilenceBothWays) {
  ThreeBandFilterBank bank(kLength);
  std::vector<float> x(kLength, 0.0f);
  std::vector<float> band_store(3 * kSplit, 7.0f);
  float* bands[3] = {&band_store[0], &band_store[kSplit],
                     &band_store[2 * kSplit]};
  bank.Analysis(x.data(), kLength, bands);
  for (float v : band_store)
    ASSERT_EQ(v, 0.0f);
  std::vector<float> out(kLength, 7.0f);
  bank.Synthesis(bands, kSplit, out.data());
  for (float v : out)
    ASSERT_EQ(v, 0.0f);
}

// The output is zeroed first: garbage in it does not survive, and a second
// synthesis of the same bands is not added to the first.
TEST(ThreeBandFilterBankTest, SynthesisOverwritesItsOutput) {
  std::vector<float> band_store(3 * kSplit, 0.0f);
  band_store[5] = 1000.0f;
  float* bands[3] = {&band_store[0], &band_store[kSplit],
                     &band_store[2 * kSplit]};
  ThreeBandFilterBank clean(kLength);
  std::vector<float> want(kLength, 0.0f);
  clean.Synthesis(bands, kSplit, want.data());
  ThreeBandFilterBank dirty(kLength);
  std::vector<float> got(kLength, 1e6f);
  dirty.Synthesis(bands, kSplit, got.data());
  EXPECT_EQ(got, want);
}

TEST(ThreeBandFilterBankTest, LengthNotDivisibleByThreeWritesNothing) {
  ThreeBandFilterBank bad(481);
  std::vector<float> x(481, 1.0f);
  std::vector<float> band_store(3 * kSplit, 7.0f);
  float* bands[3] = {&band_store[0], &band_store[kSplit],
                     &band_store[2 * kSplit]};
  bad.Analysis(x.data(), 481, bands);
  for (float v : band_store)
    ASSERT_EQ(v, 7.0f);
  // A bank of 480 refuses other lengths in both directions.
  ThreeBandFilterBank bank(kLength);
  bank.Analysis(x.data(), 481, bands);
  bank.Analysis(x.data(), 477, bands);
  for (float v : band_store)
    ASSERT_EQ(v, 7.0f);
  std::vector<float> out(kLength, 7.0f);
  bank.Synthesis(bands, 159, out.data());
  for (float v : out)
    ASSERT_EQ(v, 7.0f);
}

}  // namespace
}  // namespace nbr
