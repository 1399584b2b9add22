#include "voice/vad/speech_net_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "tests/voice/python_oracle.h"

namespace nbr {
namespace {

// A table file in memory: header, then `fill` for every value, with a few
// values set.
std::vector<uint8_t> TableBytes(int8_t fill = 0) {
  std::vector<uint8_t> bytes(SpeechNetTable::kFileSize,
                             static_cast<uint8_t>(fill));
  const uint8_t header[8] = {'V', 'S', 'N', 'W', 1, 0, 0, 0};
  std::memcpy(bytes.data(), header, sizeof(header));
  return bytes;
}

// Offset of dense D's bias in a table file: after GRU A, B and C.
constexpr size_t kDenseDBias = SpeechNetTable::kHeaderSize + 9408 + 1080 + 144;

std::vector<float> Spectrum(float amplitude) {
  std::vector<float> power(kSpeechNetBins);
  for (size_t k = 0; k < power.size(); ++k) {
    const float a = amplitude * (1.0f + 0.5f * std::sin(0.3f * k));
    power[k] = a * a;
  }
  return power;
}

class SpeechNetModelTest : public ::testing::Test {
 protected:
  void SetUp() override { UnloadSpeechNetWeights(); }
  void TearDown() override { UnloadSpeechNetWeights(); }
};

TEST_F(SpeechNetModelTest, MatchesTheNumpyModelWithARandomTable) {
  voice_test::OracleFolder dir;
  ASSERT_FALSE(dir.path().empty());
  std::string log;
  const std::string table = dir.File("table.bin");
  ASSERT_EQ(voice_test::RunVoiceOracle("speech_net_model.py",
                                       "table " + table + " 7", &log),
            0)
      << "the numpy model needs /usr/bin/python3 with python3-numpy: " << log;
  ASSERT_EQ(voice_test::RunVoiceOracle("speech_net_model.py",
                                       "run " + table + " " + dir.path(), &log),
            0)
      << log;
  ASSERT_TRUE(LoadSpeechNetWeights(table));

  const std::vector<float> spectra =
      voice_test::ReadFloat32File(dir.File("spectra.f32"));
  const size_t frames = spectra.size() / kSpeechNetBins;
  ASSERT_EQ(frames, 60u);
  const std::vector<float> mel =
      voice_test::ReadFloat32File(dir.File("mel.f32"));
  const std::vector<float> level0 =
      voice_test::ReadFloat32File(dir.File("level0.f32"));
  const std::vector<float> level3 =
      voice_test::ReadFloat32File(dir.File("level3.f32"));
  const std::vector<float> secondary3 =
      voice_test::ReadFloat32File(dir.File("secondary3.f32"));
  std::ifstream ran_file(dir.File("ran3.u8"), std::ios::binary);
  const std::vector<char> ran3((std::istreambuf_iterator<char>(ran_file)),
                               std::istreambuf_iterator<char>());
  ASSERT_EQ(level0.size(), frames);
  ASSERT_EQ(ran3.size(), frames);
  // The fixture moves the secondary path: it runs on some frames, not all.
  size_t ran = 0;
  for (char r : ran3) {
    ran += r != 0;
  }
  EXPECT_GT(ran, 0u);
  EXPECT_LT(ran, frames);

  for (int level : {0, 3}) {
    SCOPED_TRACE(level);
    SpeechNetModel* model = SpeechNetModel::Create();
    // The mapping is the numpy model's mel bank, weight for weight.
    ASSERT_EQ(model->band_mapping.size() * 3, mel.size());
    for (size_t i = 0; i < model->band_mapping.size(); ++i) {
      EXPECT_EQ(model->band_mapping[i].bin, static_cast<int>(mel[3 * i]));
      EXPECT_EQ(model->band_mapping[i].band, static_cast<int>(mel[3 * i + 1]));
      EXPECT_NEAR(model->band_mapping[i].weight, mel[3 * i + 2], 1e-9f);
    }
    SetSpeechNetLevel(model, level);
    for (size_t f = 0; f < frames; ++f) {
      SCOPED_TRACE(f);
      const float p =
          ComputeSpeechProbability(model, &spectra[f * kSpeechNetBins]);
      EXPECT_NEAR(p, (level == 0 ? level0 : level3)[f], 1e-5f);
      if (level == 3) {
        EXPECT_NEAR(model->secondary_output, secondary3[f], 1e-5f);
      } else {
        EXPECT_EQ(model->secondary_output, 0.0f);
      }
    }
    SpeechNetModel::Destroy(model);
  }
}

TEST_F(SpeechNetModelTest, WithoutATableEveryFrameCountsAsSpeech) {
  SpeechNetModel* model = SpeechNetModel::Create();
  const std::vector<float> power = Spectrum(500.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(ComputeSpeechProbability(model, power.data()), 0.99f);
  }
  EXPECT_EQ(model->normalization_count, 0);
  // A table loaded later is picked up at the next frame.
  const std::vector<uint8_t> zeros = TableBytes();
  ASSERT_TRUE(LoadSpeechNetWeightsFromMemory(zeros.data(), zeros.size()));
  EXPECT_FLOAT_EQ(ComputeSpeechProbability(model, power.data()), 0.5f);
  EXPECT_EQ(model->normalization_count, 1);
  EXPECT_FLOAT_EQ(ComputeSpeechProbability(nullptr, power.data()), 0.99f);
  EXPECT_FLOAT_EQ(ComputeSpeechProbability(model, nullptr), 0.99f);
  SpeechNetModel::Destroy(model);
  SpeechNetModel::Destroy(nullptr);
}

TEST_F(SpeechNetModelTest, TableFilesOfAnotherShapeAreRefused) {
  const std::vector<uint8_t> good = TableBytes();
  ASSERT_TRUE(LoadSpeechNetWeightsFromMemory(good.data(), good.size()));
  const std::shared_ptr<const SpeechNetTable> loaded = CurrentSpeechNetTable();
  ASSERT_TRUE(loaded);

  voice_test::OracleFolder dir;
  struct Case {
    const char* name;
    size_t size;
    size_t patch_at;
    uint8_t patch;
  };
  const Case cases[] = {
      {"one octet short", SpeechNetTable::kFileSize - 1, 0, 'V'},
      {"one octet long", SpeechNetTable::kFileSize + 1, 0, 'V'},
      {"header only", SpeechNetTable::kHeaderSize, 0, 'V'},
      {"empty", 0, 0, 'V'},
      {"wrong magic", SpeechNetTable::kFileSize, 0, 'X'},
      {"version 2", SpeechNetTable::kFileSize, 4, 2},
      {"version 1 << 24", SpeechNetTable::kFileSize, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = TableBytes(3);
    bytes.resize(c.size, 3);
    if (c.patch_at < bytes.size()) {
      bytes[c.patch_at] = c.patch;
    }
    EXPECT_FALSE(SpeechNetTable::Parse(bytes.data(), bytes.size()));
    const std::string path = dir.File("table.bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    EXPECT_FALSE(LoadSpeechNetWeights(path));
    // The table in use stays.
    EXPECT_EQ(CurrentSpeechNetTable(), loaded);
  }
  EXPECT_FALSE(LoadSpeechNetWeights(dir.File("missing.bin")));
  EXPECT_FALSE(LoadSpeechNetWeightsFromMemory(nullptr, 0));
  EXPECT_EQ(CurrentSpeechNetTable(), loaded);
}

TEST_F(SpeechNetModelTest, TableValuesAreSignedOctetsInLayerOrder) {
  std::vector<uint8_t> bytes = TableBytes();
  bytes[SpeechNetTable::kHeaderSize] = 0x80;    // GRU A's first bias: -128
  bytes[kDenseDBias] = 0x7F;                    // dense D's bias: 127
  bytes[SpeechNetTable::kFileSize - 1] = 0xFF;  // dense G's last weight: -1
  const std::shared_ptr<const SpeechNetTable> t =
      SpeechNetTable::Parse(bytes.data(), bytes.size());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->gru_a().bias[0], -128.0f);
  EXPECT_EQ(t->gru_a().input_count, 64);
  EXPECT_EQ(t->gru_a().neuron_count, 32);
  EXPECT_EQ(t->dense_d().bias[0], 127.0f);
  EXPECT_EQ(t->dense_d().activation, kSpeechNetSigmoid);
  EXPECT_EQ(t->dense_g().weights[5], -1.0f);
  EXPECT_EQ(t->gru_f().neuron_count, 6);
  EXPECT_EQ(t->gru_e().input_count, 48);
}

TEST_F(SpeechNetModelTest, NonFiniteResetKeepsTheLevel) {
  voice_test::OracleFolder dir;
  std::string log;
  const std::string table = dir.File("table.bin");
  ASSERT_EQ(voice_test::RunVoiceOracle("speech_net_model.py",
                                       "table " + table + " 7", &log),
            0)
      << log;
  ASSERT_TRUE(LoadSpeechNetWeights(table));
  SpeechNetModel* model = SpeechNetModel::Create();
  SetSpeechNetLevel(model, 3);
  for (int i = 0; i < 12; ++i) {
    ComputeSpeechProbability(model, Spectrum(200.0f + 400.0f * (i % 3)).data());
  }
  ASSERT_EQ(model->normalization_count, 10);

  std::vector<float> bad = Spectrum(300.0f);
  bad[40] = std::numeric_limits<float>::infinity();
  EXPECT_FLOAT_EQ(ComputeSpeechProbability(model, bad.data()), 0.99f);
  EXPECT_EQ(model->normalization_count, 0);
  EXPECT_EQ(model->secondary_output, 0.0f);
  for (float v : model->state.gru_a) {
    EXPECT_EQ(v, 0.0f);
  }
  for (float v : model->mean) {
    EXPECT_EQ(v, 0.0f);
  }
  EXPECT_EQ(model->band_mapping.size(), 498u);
  EXPECT_EQ(model->level, 3);

  // The next frame is the first frame of a fresh model at level 3, secondary
  // path included.
  SpeechNetModel* fresh = SpeechNetModel::Create();
  SetSpeechNetLevel(fresh, 3);
  for (int i = 0; i < 5; ++i) {
    const std::vector<float> p = Spectrum(150.0f + 700.0f * (i % 2));
    EXPECT_EQ(ComputeSpeechProbability(model, p.data()),
              ComputeSpeechProbability(fresh, p.data()));
    EXPECT_EQ(model->secondary_output, fresh->secondary_output);
  }
  // NaN and negative power (a NaN magnitude) reset the same way.
  bad = Spectrum(300.0f);
  bad[7] = std::nanf("");
  EXPECT_FLOAT_EQ(ComputeSpeechProbability(model, bad.data()), 0.99f);
  EXPECT_EQ(model->normalization_count, 0);
  bad = Spectrum(300.0f);
  bad[100] = -1.0f;
  ComputeSpeechProbability(model, Spectrum(300.0f).data());
  EXPECT_FLOAT_EQ(ComputeSpeechProbability(model, bad.data()), 0.99f);
  EXPECT_EQ(model->normalization_count, 0);
  EXPECT_EQ(model->level, 3);
  SpeechNetModel::Destroy(model);
  SpeechNetModel::Destroy(fresh);
}

TEST_F(SpeechNetModelTest, SecondaryPathRunsOnlyWhenItShould) {
  // All weights zero: the primary output is sigmoid(0) = 0.5, not below
  // 0.5, so the secondary output keeps its value even at level 3.
  std::vector<uint8_t> bytes = TableBytes();
  ASSERT_TRUE(LoadSpeechNetWeightsFromMemory(bytes.data(), bytes.size()));
  SpeechNetModel* model = SpeechNetModel::Create();
  SetSpeechNetLevel(model, 3);
  model->secondary_output = 0.25f;
  EXPECT_FLOAT_EQ(ComputeSpeechProbability(model, Spectrum(400.0f).data()),
                  0.5f);
  EXPECT_EQ(model->secondary_output, 0.25f);

  // Dense D's bias -128: primary sigmoid(-0.5) < 0.5. An all-zero first
  // frame has features 0 (variance replaced by 1e-4), so the path still
  // waits; a frame with features runs it (dense G of zeros gives 0.5).
  bytes[kDenseDBias] = 0x80;
  ASSERT_TRUE(LoadSpeechNetWeightsFromMemory(bytes.data(), bytes.size()));
  SpeechNetModel* quiet = SpeechNetModel::Create();
  SetSpeechNetLevel(quiet, 3);
  quiet->secondary_output = 0.25f;
  const std::vector<float> zeros(kSpeechNetBins, 0.0f);
  const float p = ComputeSpeechProbability(quiet, zeros.data());
  EXPECT_NEAR(p, 1.0f / (1.0f + std::exp(0.5f)), 1e-4f);
  EXPECT_EQ(quiet->secondary_output, 0.25f);
  EXPECT_EQ(quiet->normalization_count, 1);
  ComputeSpeechProbability(quiet, Spectrum(400.0f).data());
  EXPECT_FLOAT_EQ(quiet->secondary_output, 0.5f);
  // Below level 3 it never runs.
  quiet->secondary_output = 0.25f;
  SetSpeechNetLevel(quiet, 2);
  ComputeSpeechProbability(quiet, Spectrum(900.0f).data());
  EXPECT_EQ(quiet->secondary_output, 0.25f);
  SpeechNetModel::Destroy(model);
  SpeechNetModel::Destroy(quiet);
}

TEST_F(SpeechNetModelTest, LevelIsClamped) {
  SpeechNetModel* model = SpeechNetModel::Create();
  const int cases[][2] = {{-4, 0}, {0, 0}, {2, 2}, {3, 3}, {9, 3}};
  for (const auto& c : cases) {
    SetSpeechNetLevel(model, c[0]);
    EXPECT_EQ(model->level, c[1]) << c[0];
  }
  SpeechNetModel::Destroy(model);
}

TEST(SpeechNetPrimitivesTest, Activations) {
  EXPECT_EQ(TanhApprox(8.0f), 1.0f);
  EXPECT_EQ(TanhApprox(-8.0f), -1.0f);
  EXPECT_EQ(TanhApprox(0.0f), 0.0f);
  EXPECT_EQ(TanhApprox(std::nanf("")), 1.0f);
  EXPECT_EQ(SigmoidApprox(0.0f), 0.5f);
  EXPECT_EQ(SigmoidApprox(16.0f), 1.0f);
  EXPECT_EQ(SigmoidApprox(-16.0f), 0.0f);
  EXPECT_EQ(SigmoidApprox(std::nanf("")), 1.0f);
  for (float x = -7.99f; x < 8.0f; x += 0.013f) {
    EXPECT_NEAR(TanhApprox(x), std::tanh(x), 1e-5f) << x;
    EXPECT_NEAR(SigmoidApprox(x), 1.0f / (1.0f + std::exp(-x)), 1e-5f) << x;
  }
  EXPECT_EQ(Relu(-2.0f), 0.0f);
  EXPECT_EQ(Relu(2.5f), 2.5f);

  const float in[] = {-1.0f, 0.0f, 3.0f};
  float out[3];
  const float relu[] = {0.0f, 0.0f, 3.0f};
  ApplyActivation(out, in, 3, kSpeechNetRelu);
  EXPECT_EQ(std::memcmp(out, relu, sizeof(out)), 0);
  ApplyActivation(out, in, 3, 7);  // unknown code: a copy
  EXPECT_EQ(std::memcmp(out, in, sizeof(out)), 0);
  ApplyActivation(out, in, 3, kSpeechNetSigmoid);
  EXPECT_EQ(out[1], 0.5f);

  const float finite[] = {1.0f, -2.0f};
  const float inf[] = {1.0f, INFINITY};
  EXPECT_FALSE(HasNonFinite(finite, 2));
  EXPECT_TRUE(HasNonFinite(inf, 2));
  EXPECT_FALSE(HasNonFinite(inf, 1));
  EXPECT_FALSE(HasNonFinite(inf, 0));
  EXPECT_FALSE(HasNonFinite(inf, -3));
}

TEST(SpeechNetPrimitivesTest, VectorOperationsInPlace) {
  const float a[] = {0.25f, 0.5f, 1.0f, 0.0f};
  const float b[] = {2.0f, -4.0f, 8.0f, 1.0f};
  const float c[] = {1.0f, 1.0f, -1.0f, 3.0f};
  struct Case {
    const char* name;
    void (*op)(float*, const float*, const float*, const float*, size_t);
    float expected[4];
  };
  const Case cases[] = {
      {"a*b+c", SpeechVecMulAdd, {1.5f, -1.0f, 7.0f, 3.0f}},
      {"(1-a)*b+c", SpeechVecOneMinusMulAdd, {2.5f, -1.0f, -1.0f, 4.0f}},
      {"a*c+(1-a)*b", SpeechVecBlend, {1.75f, -1.5f, -1.0f, 1.0f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    float out[4];
    std::memcpy(out, b, sizeof(out));
    k.op(out, a, out, c, 4);  // destination = b
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(out[i], k.expected[i]) << i;
    }
  }
  float v[4];
  std::memcpy(v, b, sizeof(v));
  SpeechVecScale(v, v, 0.5f, 4);
  EXPECT_FLOAT_EQ(v[1], -2.0f);
  SpeechVecAdd(v, v, c, 4);
  EXPECT_FLOAT_EQ(v[2], 3.0f);
  SpeechVecMul(v, v, a, 4);
  EXPECT_FLOAT_EQ(v[0], 0.5f);
  const float x[] = {1.0f, 5.0f, -2.0f, -3.0f, 9.0f};
  float pooled[2];
  SpeechVecPairMax(pooled, x, 5);
  EXPECT_EQ(pooled[0], 5.0f);
  EXPECT_EQ(pooled[1], -2.0f);
}

TEST(SpeechNetPrimitivesTest, DenseAndGruOfZeroLayers) {
  const std::vector<float> zeros(3 * 32 * 64, 0.0f);
  const DenseLayerDesc dense = {zeros.data(), zeros.data(), 4, 1,
                                kSpeechNetSigmoid};
  const float in[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  float y = -1.0f;
  RunDense(dense, &y, in);
  EXPECT_EQ(y, 0.5f);
  // Zero weights: gates 0.5, candidate tanh(0) = 0, so the state halves.
  const GruLayerDesc gru = {
      zeros.data(),  zeros.data(), zeros.data(), zeros.data(), 4, 2,
      kSpeechNetTanh};
  float h[2] = {1.0f, -0.5f};
  RunGru(gru, h, in);
  EXPECT_FLOAT_EQ(h[0], 0.5f);
  EXPECT_FLOAT_EQ(h[1], -0.25f);
  // Beyond the fixed buffers: refused, state kept.
  const GruLayerDesc wide = {
      zeros.data(), zeros.data(),  zeros.data(), zeros.data(), 4,
      33,           kSpeechNetTanh};
  RunGru(wide, h, in);
  EXPECT_FLOAT_EQ(h[0], 0.5f);
  const GruLayerDesc big = {zeros.data(),  zeros.data(), zeros.data(),
                            zeros.data(),  65,           32,
                            kSpeechNetTanh};
  RunGru(big, h, in);
  EXPECT_FLOAT_EQ(h[1], -0.25f);
}

TEST_F(SpeechNetModelTest, NormalizeBandFeaturesWarmsUpByFrameDuration) {
  SpeechNetModel* model = SpeechNetModel::Create();
  // 20 ms frames: a warm-up of 5 frames at e^-0.2, then e^(-0.02 / 3).
  std::vector<float> f(8);
  float m = 0.0f;
  for (int frame = 0; frame < 7; ++frame) {
    const float x = 1.0f + static_cast<float>(frame);
    std::fill(f.begin(), f.end(), x);
    ASSERT_EQ(NormalizeBandFeatures(model, f.data(), f.size(), 0.02f), 0);
    const float alpha = frame < 5 ? std::exp(-0.2f) : std::exp(-0.02f / 3.0f);
    m = frame == 0 ? x : alpha * m + (1.0f - alpha) * x;
    EXPECT_NEAR(model->mean[0], m, 1e-5f) << frame;
  }
  EXPECT_EQ(model->normalization_count, 5);
  EXPECT_EQ(NormalizeBandFeatures(model, f.data(), 65, 0.01f), -1);
  EXPECT_EQ(NormalizeBandFeatures(model, f.data(), 8, 0.0f), -1);
  EXPECT_EQ(NormalizeBandFeatures(model, f.data(), 8, NAN), -1);
  EXPECT_EQ(NormalizeBandFeatures(nullptr, f.data(), 8, 0.01f), -1);
  EXPECT_EQ(model->normalization_count, 5);
  SpeechNetModel::Destroy(model);
}

TEST_F(SpeechNetModelTest, TableReplacedWhileModelsRun) {
  const std::vector<uint8_t> zeros = TableBytes();
  std::vector<uint8_t> other = TableBytes();
  other[kDenseDBias] = 0x40;
  ASSERT_TRUE(LoadSpeechNetWeightsFromMemory(zeros.data(), zeros.size()));
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    for (int i = 0; i < 200; ++i) {
      const std::vector<uint8_t>& t = (i % 2) ? other : zeros;
      LoadSpeechNetWeightsFromMemory(t.data(), t.size());
      if (i % 50 == 0) {
        UnloadSpeechNetWeights();
      }
    }
    stop = true;
  });
  std::vector<std::thread> runners;
  for (int r = 0; r < 2; ++r) {
    runners.emplace_back([&] {
      const std::vector<float> power = Spectrum(300.0f);
      while (!stop) {
        SpeechNetModel* model = SpeechNetModel::Create();
        for (int i = 0; i < 3; ++i) {
          const float p = ComputeSpeechProbability(model, power.data());
          EXPECT_TRUE(p == 0.99f || (p >= 0.5f && p < 0.7f)) << p;
        }
        SpeechNetModel::Destroy(model);
      }
    });
  }
  loader.join();
  for (std::thread& t : runners) {
    t.join();
  }
}

}  // namespace
}  // namespace nbr
