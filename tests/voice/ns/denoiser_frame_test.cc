#include "voice/ns/denoiser_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/voice/python_oracle.h"
#include "voice/ns/denoiser_features.h"

namespace nbr {
namespace {

struct StateDeleter {
  void operator()(DenoiserState* s) const { DestroyDenoiserState(s); }
};
using StatePtr = std::unique_ptr<DenoiserState, StateDeleter>;

// A table whose weights are all zero and whose biases are `bias`: every
// layer outputs act(bias / 256) whatever its input.
std::shared_ptr<const DenoiserWeights> ConstantTable(int8_t bias) {
  std::vector<int8_t> values(DenoiserWeights::kValueCount, 0);
  // Biases: input dense 0..31, GRUs at 1376, 7616, 13856 (96 each), gain
  // dense at 20096 (22), voice dense at 20822 (1).
  const size_t starts[] = {0, 1376, 7616, 13856, 20096, 20822};
  const size_t counts[] = {32, 96, 96, 96, 22, 1};
  for (int l = 0; l < 6; ++l) {
    for (size_t i = 0; i < counts[l]; ++i) {
      values[starts[l] + i] = bias;
    }
  }
  const std::vector<uint8_t> file = DenoiserWeights::EncodeFile(values.data());
  return DenoiserWeights::Parse(file.data(), file.size());
}

std::shared_ptr<const DenoiserWeights> RandomTable(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(-40, 40);
  std::vector<int8_t> values(DenoiserWeights::kValueCount);
  for (int8_t& v : values) {
    v = static_cast<int8_t>(u(rng));
  }
  const std::vector<uint8_t> file = DenoiserWeights::EncodeFile(values.data());
  return DenoiserWeights::Parse(file.data(), file.size());
}

struct DenoiserTestFrame {
  explicit DenoiserTestFrame(int bands)
      : samples(bands, std::vector<int16_t>(160, 0)) {
    for (auto& b : samples) {
      pointers.push_back(b.data());
    }
  }
  std::vector<std::vector<int16_t>> samples;
  std::vector<int16_t*> pointers;
  const int16_t* const* in() const { return pointers.data(); }
  int16_t* const* out() { return pointers.data(); }
};

void FillNoise(std::vector<int16_t>* band, std::mt19937* rng, int amplitude) {
  std::uniform_int_distribution<int> u(-amplitude, amplitude);
  for (int16_t& s : *band) {
    s = static_cast<int16_t>(u(*rng));
  }
}

TEST(DenoiserFrameTest, BandCountZeroWritesNothing) {
  StatePtr state(CreateDenoiserState());
  ASSERT_NE(state, nullptr);
  auto table = ConstantTable(10);
  DenoiserTestFrame frame(1);
  frame.samples[0][0] = 1234;
  float in_e = 5.f;
  float out_e = 6.f;
  int32_t flag = 7;
  EXPECT_EQ(DenoiseFrame(state.get(), table.get(), frame.in(), 0, frame.out(),
                         &in_e, &out_e, 1, &flag),
            0.f);
  EXPECT_EQ(frame.samples[0][0], 1234);
  EXPECT_EQ(in_e, 5.f);
  EXPECT_EQ(out_e, 6.f);
  EXPECT_EQ(flag, 7);
  // Without weights the call does nothing either.
  EXPECT_EQ(DenoiseFrame(state.get(), nullptr, frame.in(), 1, frame.out(),
                         &in_e, &out_e, 1, &flag),
            0.f);
  EXPECT_EQ(flag, 7);
}

TEST(DenoiserFrameTest, SilentFramesSkipTheNetworkAndPassWithOneFrameDelay) {
  StatePtr state(CreateDenoiserState());
  auto table = ConstantTable(100);
  float in_e = 0.f;
  float out_e = 0.f;
  int32_t flag = -1;
  // Two all-zero frames: silent, zero output, flag 1, probability 0.
  for (int i = 0; i < 2; ++i) {
    DenoiserTestFrame frame(1);
    EXPECT_EQ(DenoiseFrame(state.get(), table.get(), frame.in(), 1, frame.out(),
                           &in_e, &out_e, 1, &flag),
              0.f);
    EXPECT_EQ(flag, 1);
    for (int16_t s : frame.samples[0]) {
      ASSERT_EQ(s, 0);
    }
  }
  const float zero_network[3][kDenoiserGruSize] = {};
  EXPECT_EQ(
      std::memcmp(state->network_state, zero_network, sizeof(zero_network)), 0);
  EXPECT_EQ(state->cepstral_index, 0);
  EXPECT_EQ(in_e, 0.f);
  EXPECT_EQ(out_e, 0.f);

  // A frame of a few +-1 samples is silent too: it passes, high-passed and
  // one frame late, untouched by any gain.
  DenoiserTestFrame quiet(1);
  quiet.samples[0][40] = 1;
  quiet.samples[0][90] = -1;
  DenoiseFrame(state.get(), table.get(), quiet.in(), 1, quiet.out(), &in_e,
               &out_e, 1, &flag);
  EXPECT_EQ(flag, 1);
  const float hp_energy = in_e;  // still 0: the input energy lags a frame
  EXPECT_EQ(hp_energy, 0.f);
  DenoiserTestFrame next(1);
  DenoiseFrame(state.get(), table.get(), next.in(), 1, next.out(), &in_e,
               &out_e, 1, &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_GT(in_e, 1.f);                    // the high-passed +-1 samples
  EXPECT_NEAR(out_e, in_e, 0.01f * in_e);  // passed at unit gain
  EXPECT_EQ(
      std::memcmp(state->network_state, zero_network, sizeof(zero_network)), 0);
}

TEST(DenoiserFrameTest, LoudFramesRunTheNetworkAndCountTheirEnergies) {
  StatePtr state(CreateDenoiserState());
  auto table = RandomTable(4);
  std::mt19937 rng(8);
  float in_e = 0.f;
  float out_e = 0.f;
  int32_t flag = -1;
  float probability = 0.f;
  for (int f = 0; f < 5; ++f) {
    DenoiserTestFrame frame(1);
    FillNoise(&frame.samples[0], &rng, 8000);
    probability = DenoiseFrame(state.get(), table.get(), frame.in(), 1,
                               frame.out(), &in_e, &out_e, 0, &flag);
  }
  EXPECT_GT(probability, 0.f);
  EXPECT_LT(probability, 1.f);
  EXPECT_EQ(state->cepstral_index, 5);
  EXPECT_GT(in_e, 0.f);
  EXPECT_GT(out_e, 0.f);
  EXPECT_GE(state->last_pitch_period, kDenoiserMinPeriod);
  EXPECT_LE(state->last_pitch_period, kDenoiserMaxPeriod);
  bool moved = false;
  for (int i = 0; i < kDenoiserGruSize; ++i) {
    moved |= state->network_state[0][i] != 0.f;
  }
  EXPECT_TRUE(moved);
}

// Band 1 of constant 10000 after a loud band 0, with gains of one constant
// value g = sigmoid(100 / 256): bin gains are g for bins 0..159 and 0 for
// bin 160, so the mean of bins 81..160 is 79/80 of the shaped gain.
TEST(DenoiserFrameTest, UpperBandsFollowTheLevelPolicy) {
  auto table = ConstantTable(100);
  float g = 0.f;
  const float x = 100.f / 256;
  ComputeActivation(&g, &x, 1, kDenoiserSigmoid);
  const float a = static_cast<float>(g * std::sin(g * M_PI / 2));
  const float gu_plain = 79.f * g / 80.f;
  const float gu_shaped = 79.f * a / 80.f;
  const struct {
    int32_t level;
    float t;
  } cases[] = {
      {0, gu_plain},
      {1, gu_plain},
      {2, gu_shaped * static_cast<float>(std::sin(gu_shaped * M_PI / 3))},
      {3, 0.f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    StatePtr state(CreateDenoiserState());
    std::mt19937 rng(2);
    DenoiserTestFrame frame(3);
    int32_t flag = -1;
    float in_e = 0.f;
    float out_e = 0.f;
    for (int f = 0; f < 2; ++f) {
      FillNoise(&frame.samples[0], &rng, 6000);
      for (int k = 0; k < 160; ++k) {
        frame.samples[1][k] = 10000;
        frame.samples[2][k] = static_cast<int16_t>(k % 2 ? -20000 : 20000);
      }
      DenoiseFrame(state.get(), table.get(), frame.in(), 3, frame.out(), &in_e,
                   &out_e, c.level, &flag);
    }
    for (int k = 0; k < 160 && c.level == 3; ++k) {
      ASSERT_EQ(frame.samples[1][k], 0);
      ASSERT_EQ(frame.samples[2][k], 0);
    }
    for (int k = 0; k < 160; ++k) {
      // Within one step: the bin gains are sums of float products.
      ASSERT_NEAR(frame.samples[1][k], std::trunc(10000.f * c.t), 1) << k;
      ASSERT_NEAR(frame.samples[2][k],
                  std::trunc((k % 2 ? -20000.f : 20000.f) * c.t), 1)
          << k;
    }
  }
}

TEST(DenoiserFrameTest, SilentBandZeroScalesTheUpperBandsByZero) {
  StatePtr state(CreateDenoiserState());
  auto table = ConstantTable(100);
  DenoiserTestFrame frame(2);
  for (int k = 0; k < 160; ++k) {
    frame.samples[1][k] = 12345;
  }
  float in_e = 0.f;
  float out_e = 0.f;
  int32_t flag = -1;
  DenoiseFrame(state.get(), table.get(), frame.in(), 2, frame.out(), &in_e,
               &out_e, 0, &flag);
  EXPECT_EQ(flag, 1);
  for (int16_t s : frame.samples[1]) {
    ASSERT_EQ(s, 0);
  }
}

TEST(DenoiserFrameTest, LevelTwoShapesTheBinGains) {
  // a * sin(a * pi / 2): 1 stays 1, 0.5 becomes about 0.354; the
  // upper-band gain for Gu = 1 is about 0.866.
  EXPECT_NEAR(1.0 * std::sin(1.0 * M_PI / 2), 1.0, 1e-12);
  EXPECT_NEAR(0.5 * std::sin(0.5 * M_PI / 2), 0.354, 1e-3);
  EXPECT_NEAR(1.0 * std::sin(1.0 * M_PI / 3), 0.866, 1e-3);
  float gains[kDenoiserBinCount] = {};
  for (int k = 81; k < kDenoiserBinCount; ++k) {
    gains[k] = 1.f;
  }
  EXPECT_FLOAT_EQ(ComputeUpperBandGain(gains), 1.f);
  gains[160] = 0.f;
  EXPECT_FLOAT_EQ(ComputeUpperBandGain(gains), 79.f / 80.f);
  gains[80] = 5.f;  // outside the averaged bins
  EXPECT_FLOAT_EQ(ComputeUpperBandGain(gains), 79.f / 80.f);
}

TEST(DenoiserFrameTest, ActivityRule) {
  // A spectrum of 161 bins of magnitude m (summed magnitude 161 m).
  const struct {
    float magnitude_sum;
    float mean_gain;
    bool silent;
    int32_t flag;
  } cases[] = {
      {300.f, 0.f, false, 0},  {201.f, 0.01f, false, 0},
      {150.f, 0.1f, false, 0}, {150.f, 0.08f, false, 1},
      {99.f, 0.5f, false, 1},  {300.f, 1.f, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.magnitude_sum << " " << c.mean_gain);
    DenoiserBin spectrum[kDenoiserBinCount];
    float gains[kDenoiserBinCount];
    const float m = c.magnitude_sum / kDenoiserBinCount;
    for (int k = 0; k < kDenoiserBinCount; ++k) {
      spectrum[k] = {0.6f * m, -0.8f * m};
      gains[k] = c.mean_gain;
    }
    EXPECT_EQ(ComputeDenoiserActivity(spectrum, gains, c.silent), c.flag);
  }
}

TEST(DenoiserFrameTest, OutputSamplesSaturateAndTruncate) {
  const struct {
    float in;
    int16_t out;
  } cases[] = {
      {40000.7f, 32767},
      {-40000.7f, -32768},
      {1.9f, 1},
      {-1.9f, -1},
      {32767.f, 32767},
      {-32768.f, -32768},
      {32767.5f, 32767},
      {0.4f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 32767},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DenoiserSampleToInt16(c.in), c.out) << c.in;
  }
}

TEST(DenoiserFrameTest, InPlaceAndSeparateOutputsAgree) {
  auto table = RandomTable(6);
  StatePtr a(CreateDenoiserState());
  StatePtr b(CreateDenoiserState());
  std::mt19937 rng(12);
  for (int f = 0; f < 6; ++f) {
    DenoiserTestFrame in(2);
    FillNoise(&in.samples[0], &rng, 9000);
    FillNoise(&in.samples[1], &rng, 9000);
    DenoiserTestFrame separate(2);
    DenoiserTestFrame inplace(2);
    for (int band = 0; band < 2; ++band) {
      std::copy(in.samples[band].begin(), in.samples[band].end(),
                inplace.samples[band].begin());
    }
    float e[4] = {};
    int32_t fa = -1;
    int32_t fb = -1;
    DenoiseFrame(a.get(), table.get(), in.in(), 2, separate.out(), &e[0], &e[1],
                 2, &fa);
    DenoiseFrame(b.get(), table.get(), inplace.in(), 2, inplace.out(), &e[2],
                 &e[3], 2, &fb);
    EXPECT_EQ(separate.samples, inplace.samples);
    EXPECT_EQ(fa, fb);
    EXPECT_EQ(e[0], e[2]);
    EXPECT_EQ(e[1], e[3]);
  }
}

TEST(DenoiserFrameTest, StateHelpersZeroFill) {
  EXPECT_EQ(GetDenoiserStateSize(), sizeof(DenoiserState));
  StatePtr state(CreateDenoiserState());
  state->pitch_buffer[3] = 4.f;
  state->cepstral_index = 6;
  EXPECT_EQ(InitDenoiserState(state.get()), 0);
  EXPECT_EQ(state->pitch_buffer[3], 0.f);
  EXPECT_EQ(state->cepstral_index, 0);
}

// Frames of a voiced signal (harmonics of a gliding 140..180 Hz pitch over
// noise) after two zero frames, through the pipeline and through the numpy
// model of tests/data/voice/denoiser_frame_model.py.
TEST(DenoiserFrameTest, MatchesThePythonModelOfThePipeline) {
  const int frames = 24;
  std::vector<int16_t> input(frames * 320, 0);
  std::mt19937 rng(33);
  std::normal_distribution<double> noise(0.0, 600.0);
  double phase = 0.0;
  for (int f = 2; f < frames; ++f) {
    for (int k = 0; k < 160; ++k) {
      const int n = f * 160 + k;
      const double f0 = 140.0 + 40.0 * n / (frames * 160.0);
      phase += 2 * M_PI * f0 / 16000.0;
      double v = 0.0;
      for (int h = 1; h <= 6; ++h) {
        v += 5000.0 / h * std::sin(h * phase);
      }
      input[f * 320 + k] = static_cast<int16_t>(v + noise(rng));
      input[f * 320 + 160 + k] = static_cast<int16_t>(noise(rng) * 8.0);
    }
  }
  std::mt19937 wrng(77);
  std::uniform_int_distribution<int> wu(-25, 25);
  std::vector<int8_t> values(DenoiserWeights::kValueCount);
  for (int8_t& v : values) {
    v = static_cast<int8_t>(wu(wrng));
  }
  const std::vector<uint8_t> file = DenoiserWeights::EncodeFile(values.data());
  auto table = DenoiserWeights::Parse(file.data(), file.size());
  ASSERT_NE(table, nullptr);

  for (int level : {0, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    voice_test::OracleFolder folder;
    ASSERT_FALSE(folder.path().empty());
    {
      std::ofstream w(folder.File("weights.vdnw"), std::ios::binary);
      w.write(reinterpret_cast<const char*>(file.data()), file.size());
      std::ofstream in(folder.File("input.s16"), std::ios::binary);
      in.write(reinterpret_cast<const char*>(input.data()),
               input.size() * sizeof(int16_t));
    }
    std::string log;
    ASSERT_EQ(
        voice_test::RunVoiceOracle(
            "denoiser_frame_model.py",
            folder.File("weights.vdnw") + " " + folder.File("input.s16") + " " +
                std::to_string(level) + " " + folder.File("out.f32"),
            &log),
        0)
        << log;
    const std::vector<float> expected =
        voice_test::ReadFloat32File(folder.File("out.f32"));
    const int row = 326;
    ASSERT_EQ(expected.size(), static_cast<size_t>(frames * row));

    StatePtr state(CreateDenoiserState());
    for (int f = 0; f < frames; ++f) {
      SCOPED_TRACE(f);
      DenoiserTestFrame frame(2);
      std::copy(input.begin() + f * 320, input.begin() + f * 320 + 160,
                frame.samples[0].begin());
      std::copy(input.begin() + f * 320 + 160, input.begin() + f * 320 + 320,
                frame.samples[1].begin());
      float in_e = 0.f;
      float out_e = 0.f;
      int32_t flag = -1;
      const float vad = DenoiseFrame(state.get(), table.get(), frame.in(), 2,
                                     frame.out(), &in_e, &out_e, level, &flag);
      const float* e = expected.data() + f * row;
      ASSERT_EQ(state->last_pitch_period, static_cast<int>(e[324]));
      EXPECT_NEAR(state->last_pitch_gain, e[325], 1e-4);
      ASSERT_EQ(flag, static_cast<int32_t>(e[320]));
      EXPECT_NEAR(vad, e[321], 1e-4);
      EXPECT_NEAR(in_e, e[322], 1e-4 * e[322] + 1e-3);
      EXPECT_NEAR(out_e, e[323], 1e-4 * e[323] + 1e-3);
      int worst = 0;
      for (int k = 0; k < 160; ++k) {
        worst = std::max(
            worst, std::abs(frame.samples[0][k] - static_cast<int>(e[k])));
        worst = std::max(worst, std::abs(frame.samples[1][k] -
                                         static_cast<int>(e[160 + k])));
      }
      EXPECT_LE(worst, 2);
    }
  }
}

// Two channels on two threads, each with its own state, may be the first
// users of the shared tables (run alone under ThreadSanitizer).
TEST(DenoiserFrameThreadsTest, StatesOnTwoThreadsShareTheTables) {
  auto table = RandomTable(21);
  std::vector<std::vector<int16_t>> results(2);
  auto run = [&](int which) {
    StatePtr state(CreateDenoiserState());
    std::mt19937 rng(40);
    for (int f = 0; f < 20; ++f) {
      DenoiserTestFrame frame(2);
      FillNoise(&frame.samples[0], &rng, 7000);
      FillNoise(&frame.samples[1], &rng, 7000);
      float in_e = 0.f;
      float out_e = 0.f;
      int32_t flag = 0;
      DenoiseFrame(state.get(), table.get(), frame.in(), 2, frame.out(), &in_e,
                   &out_e, 1, &flag);
      results[which].insert(results[which].end(), frame.samples[0].begin(),
                            frame.samples[0].end());
    }
  };
  std::thread a(run, 0);
  std::thread b(run, 1);
  a.join();
  b.join();
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
}  // namespace nbr
