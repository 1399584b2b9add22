#include "voice/ns/denoiser_network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"

namespace nbr {
namespace {

using voice_test::OracleFolder;
using voice_test::ReadFloat32File;
using voice_test::RunVoiceOracle;

std::vector<int8_t> SeededValues(uint32_t seed, int limit) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(-limit, limit);
  std::vector<int8_t> v(DenoiserWeights::kValueCount);
  for (int8_t& x : v) {
    x = static_cast<int8_t>(std::max(-128, std::min(127, u(rng))));
  }
  return v;
}

std::vector<uint8_t> SeededFile(uint32_t seed, int limit) {
  return DenoiserWeights::EncodeFile(SeededValues(seed, limit).data());
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

TEST(DenoiserActivationTest, TableRuleValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int32_t code;
    float in;
    float out;
    float tol;
  } cases[] = {
      {kDenoiserTanh, 8.f, 1.f, 0.f},
      {kDenoiserTanh, -8.f, -1.f, 0.f},
      {kDenoiserTanh, 100.f, 1.f, 0.f},
      {kDenoiserTanh, nan, 1.f, 0.f},
      // Entry 1 (0.04) corrected by d = -0.02: about 0.0200.
      {kDenoiserTanh, 0.02f, 0.019995f, 1e-6f},
      {kDenoiserTanh, 0.f, 0.f, 0.f},
      {kDenoiserTanh, -1.f, -0.7615942f, 2e-5f},
      {kDenoiserTanh, 2.5f, 0.9866143f, 2e-5f},
      {kDenoiserSigmoid, 0.f, 0.5f, 0.f},
      {kDenoiserSigmoid, 20.f, 1.f, 0.f},
      {kDenoiserSigmoid, 16.f, 1.f, 0.f},
      {kDenoiserSigmoid, -16.f, 0.f, 0.f},
      {kDenoiserSigmoid, 2.f, 0.8807971f, 2e-5f},
      {kDenoiserRelu, -3.f, 0.f, 0.f},
      {kDenoiserRelu, 3.f, 3.f, 0.f},
      {7, -3.f, -3.f, 0.f},  // any other code is the identity
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " x " << c.in);
    float out = -99.f;
    ComputeActivation(&out, &c.in, 1, c.code);
    EXPECT_NEAR(out, c.out, c.tol);
    float inplace = c.in;
    ComputeActivation(&inplace, &inplace, 1, c.code);
    EXPECT_NEAR(inplace, c.out, c.tol);
  }
}

TEST(DenoiserNetworkTest, GruWithUpdateGateOneKeepsItsState) {
  const int n = 4;
  const int m = 3;
  std::vector<float> bias(3 * n, 0.f);
  for (int i = 0; i < n; ++i) {
    bias[i] = 1e5f;  // update gate saturates at 1
  }
  std::vector<float> w(m * 3 * n, 50.f);
  std::vector<float> u(n * 3 * n, -20.f);
  DenoiserGruLayer layer{bias.data(), w.data(), u.data(), m, n, kDenoiserTanh};
  float state[n] = {0.25f, -0.5f, 0.75f, 0.f};
  const float in[m] = {1.f, -2.f, 3.f};
  ComputeGru(layer, state, in);
  EXPECT_FLOAT_EQ(state[0], 0.25f);
  EXPECT_FLOAT_EQ(state[1], -0.5f);
  EXPECT_FLOAT_EQ(state[2], 0.75f);
  EXPECT_FLOAT_EQ(state[3], 0.f);
}

TEST(DenoiserNetworkTest, MatVecAccumulateAddsInputMajorProducts) {
  // 2 rows, 3 columns, stride 4: weight of input j to row i at j * 4 + i.
  const float w[12] = {1, 2, 90, 90, 3, 4, 90, 90, 5, 6, 90, 90};
  const float x[3] = {1, 10, 100};
  float out[2] = {0.5f, -0.5f};
  MatVecAccumulate(out, w, 2, 3, 4, x);
  EXPECT_FLOAT_EQ(out[0], 0.5f + 1 + 30 + 500);
  EXPECT_FLOAT_EQ(out[1], -0.5f + 2 + 40 + 600);
}

TEST(DenoiserWeightsTest, ParsesAWholeTableAndPlacesTheLayers) {
  const std::vector<int8_t> values = SeededValues(1, 127);
  const std::vector<uint8_t> file = DenoiserWeights::EncodeFile(values.data());
  ASSERT_EQ(file.size(), DenoiserWeights::kFileSize);
  EXPECT_EQ(file.size(), 20911u);
  auto table = DenoiserWeights::Parse(file.data(), file.size());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->input_dense().input_count, 42);
  EXPECT_EQ(table->input_dense().neuron_count, 32);
  EXPECT_EQ(table->gru_b().activation, kDenoiserRelu);
  EXPECT_EQ(table->gain_dense().neuron_count, 22);
  EXPECT_EQ(table->voice_dense().neuron_count, 1);
  // The first value is the input layer's first bias; GRU A starts after
  // the 32 + 1344 values of the input layer.
  EXPECT_EQ(table->input_dense().bias[0], values[0]);
  EXPECT_EQ(table->input_dense().weights[0], values[32]);
  EXPECT_EQ(table->gru_a().bias[0], values[1376]);
  EXPECT_EQ(table->gru_a().input_weights[0], values[1376 + 96]);
  EXPECT_EQ(table->gru_a().recurrent_weights[0], values[1376 + 96 + 3072]);
  EXPECT_EQ(table->voice_dense().weights[31], values.back());
}

TEST(DenoiserWeightsTest, RefusesEveryOtherSizeMagicVersionAndShape) {
  const std::vector<uint8_t> good = SeededFile(2, 127);
  struct Mutation {
    const char* what;
    size_t offset;  // octet to change, or SIZE_MAX for a size change
    int value;      // new octet, or the size delta
  };
  const size_t layer1 = 8 + 8 + 32 + 1344;  // header of GRU A
  const Mutation cases[] = {
      {"one octet short", SIZE_MAX, -1},
      {"one octet long", SIZE_MAX, 1},
      {"empty", SIZE_MAX, -static_cast<int>(good.size())},
      {"magic", 0, 'X'},
      {"version", 4, 2},
      {"input layer kind", 8, 1},
      {"input layer activation", 9, 1},
      {"reserved", 10, 1},
      {"input layer inputs", 12, 41},
      {"input layer neurons", 14, 33},
      {"GRU A kind", layer1, 0},
      {"GRU A neurons", layer1 + 6, 24},
      {"GRU B activation", layer1 + 8 + 6240 + 1, kDenoiserTanh},
      {"gain layer neurons", 8 + 8 * 4 + 1376 + 3 * 6240 + 6, 21},
  };
  for (const Mutation& m : cases) {
    SCOPED_TRACE(m.what);
    std::vector<uint8_t> bad = good;
    if (m.offset == SIZE_MAX) {
      bad.resize(static_cast<size_t>(static_cast<long>(good.size()) + m.value),
                 0);
    } else {
      ASSERT_NE(bad[m.offset], static_cast<uint8_t>(m.value));
      bad[m.offset] = static_cast<uint8_t>(m.value);
    }
    EXPECT_EQ(DenoiserWeights::Parse(bad.data(), bad.size()), nullptr);
    EXPECT_FALSE(LoadDenoiserWeightsFromMemory(bad.data(), bad.size()));
  }
  EXPECT_EQ(DenoiserWeights::Parse(nullptr, good.size()), nullptr);
}

TEST(DenoiserWeightsTest, LoadsFromAModelFolderAndKeepsTheTableOnRefusal) {
  OracleFolder folder;
  ASSERT_FALSE(folder.path().empty());
  UnloadDenoiserWeights();
  EXPECT_EQ(CurrentDenoiserWeights(), nullptr);
  EXPECT_FALSE(LoadDenoiserWeightsFromFolder(folder.path()));

  const std::vector<uint8_t> file = SeededFile(3, 127);
  WriteFile(folder.File(kDenoiserWeightsFileName), file.data(), file.size());
  ASSERT_TRUE(LoadDenoiserWeightsFromFolder(folder.path()));
  auto loaded = CurrentDenoiserWeights();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->input_dense().bias[0],
            static_cast<float>(static_cast<int8_t>(file[16])));

  // A longer file is refused; the table in use stays.
  std::vector<uint8_t> longer = file;
  longer.push_back(0);
  WriteFile(folder.File(kDenoiserWeightsFileName), longer.data(),
            longer.size());
  EXPECT_FALSE(LoadDenoiserWeightsFromFolder(folder.path() + "/"));
  EXPECT_EQ(CurrentDenoiserWeights(), loaded);
  UnloadDenoiserWeights();
  EXPECT_EQ(CurrentDenoiserWeights(), nullptr);
  // A holder keeps its table after the unload.
  EXPECT_EQ(loaded->gain_dense().neuron_count, 22);
}

struct OracleCase {
  uint32_t seed;
  int weight_limit;
  float feature_scale;
};

TEST(DenoiserNetworkTest, MatchesThePythonModelOnSeededTables) {
  const OracleCase cases[] = {{10, 30, 1.f}, {11, 127, 0.5f}, {12, 8, 3.f}};
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed);
    OracleFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::vector<uint8_t> file = SeededFile(c.seed, c.weight_limit);
    auto table = DenoiserWeights::Parse(file.data(), file.size());
    ASSERT_NE(table, nullptr);

    const int frames = 12;
    std::mt19937 rng(c.seed + 100);
    std::normal_distribution<float> g(0.f, c.feature_scale);
    std::vector<float> features(frames * kDenoiserFeatureCount, 0.f);
    // Frame 0 stays all zero: outputs are the biases through the layers.
    for (size_t i = kDenoiserFeatureCount; i < features.size(); ++i) {
      features[i] = g(rng);
    }
    WriteFile(folder.File("weights.vdnw"), file.data(), file.size());
    WriteFile(folder.File("features.f32"), features.data(),
              features.size() * sizeof(float));
    std::string log;
    ASSERT_EQ(RunVoiceOracle("denoiser_net_model.py",
                             folder.File("weights.vdnw") + " " +
                                 folder.File("features.f32") + " " +
                                 folder.File("out.f32"),
                             &log),
              0)
        << log;
    const std::vector<float> expected = ReadFloat32File(folder.File("out.f32"));
    const int per_frame = 22 + 1 + 3 * kDenoiserGruSize;
    ASSERT_EQ(expected.size(), static_cast<size_t>(frames * per_frame));

    float state[3][kDenoiserGruSize] = {};
    for (int f = 0; f < frames; ++f) {
      SCOPED_TRACE(f);
      float gains[kDenoiserBandCount];
      float vad = -1.f;
      RunDenoiserNetwork(*table, state,
                         features.data() + f * kDenoiserFeatureCount, gains,
                         &vad);
      const float* e = expected.data() + f * per_frame;
      for (int b = 0; b < kDenoiserBandCount; ++b) {
        EXPECT_NEAR(gains[b], e[b], 1e-5) << "gain " << b;
        EXPECT_GE(gains[b], 0.f);
        EXPECT_LE(gains[b], 1.f);
      }
      EXPECT_NEAR(vad, e[22], 1e-5);
      for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < kDenoiserGruSize; ++i) {
          EXPECT_NEAR(state[s][i], e[23 + s * kDenoiserGruSize + i], 1e-5)
              << "state " << s << "," << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace nbr
