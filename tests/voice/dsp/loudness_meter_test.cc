#include "voice/dsp/loudness_meter.h"

#include <ebur128.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/python_oracle.h"
#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

constexpr float kMeterTestPi = 3.14159265358979f;

std::vector<float> MeterSine(float rate, float hz, float amp, size_t n) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = amp * sinf(2.0f * kMeterTestPi * hz * static_cast<float>(i) / rate);
  }
  return x;
}

// Runs the meter over planar channels of equal length; returns the three
// output arrays of the first channel set.
struct MeterOutputs {
  std::vector<float> momentary, short_term, integrated;
};

MeterOutputs MeterRun(LoudnessMeter* m,
                      const std::vector<std::vector<float>>& channels,
                      size_t block) {
  const size_t n = channels[0].size();
  MeterOutputs out;
  out.momentary.resize(n);
  out.short_term.resize(n);
  out.integrated.resize(n);
  std::vector<const float*> p(channels.size());
  for (size_t offset = 0; offset < n; offset += block) {
    const size_t b = std::min(block, n - offset);
    for (size_t c = 0; c < channels.size(); ++c) {
      p[c] = channels[c].data() + offset;
    }
    meter_process(m, p.data(), out.momentary.data() + offset,
                  out.short_term.data() + offset,
                  out.integrated.data() + offset, b);
  }
  return out;
}

TEST(LoudnessMeterTest, OneKilohertzSineReadsAboutZero) {
  LoudnessMeter* m = meter_create(1, nullptr, 48000.0f);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->step_samples, 4800u);
  EXPECT_EQ(m->momentary_steps, 4u);
  EXPECT_EQ(m->short_steps, 30u);
  EXPECT_EQ(m->history_steps, 300u);
  const MeterOutputs out = MeterRun(m, {MeterSine(48000, 1000, 1, 48000)}, 480);
  // K-weighting gives about +0.70 dB at 1 kHz, the offset -0.691.
  EXPECT_NEAR(out.momentary[19199], 0.0f, 0.02f);
  EXPECT_NEAR(out.momentary[47999], 0.0f, 0.02f);
  // The gated value rests on the steps seen so far: the first three
  // momentary windows were a quarter, half and three quarters full.
  EXPECT_NEAR(out.integrated[47999],
              out.momentary[47999] + 10.0f * log10f(8.5f / 10.0f), 0.01f);
  meter_free(m);
}

TEST(LoudnessMeterTest, FirstStepCarriesTheResetValue) {
  struct Case {
    int32_t unit;
    float reset;
  } cases[] = {{0, -99.9f}, {1, 0.0f}, {2, 0.0f}};
  for (const Case& c : cases) {
    LoudnessMeter* m = meter_create(1, nullptr, 48000.0f);
    meter_set_unit(m, c.unit);
    meter_reset(m);
    const MeterOutputs out =
        MeterRun(m, {MeterSine(48000, 1000, 0.5f, 9600)}, 32);
    for (size_t i = 0; i < 4799; ++i) {
      ASSERT_EQ(out.momentary[i], c.reset) << c.unit << " " << i;
      ASSERT_EQ(out.short_term[i], c.reset) << i;
      ASSERT_EQ(out.integrated[i], c.reset) << i;
    }
    EXPECT_NE(out.momentary[4799], c.reset);
    // Constant within the second step.
    EXPECT_EQ(out.momentary[4799], out.momentary[9598]);
    meter_free(m);
  }
}

TEST(LoudnessMeterTest, SilenceGivesTheFloorEverywhere) {
  LoudnessMeter* m = meter_create(2, nullptr, 48000.0f);
  std::vector<float> zeros(48000, 0.0f);
  const MeterOutputs out = MeterRun(m, {zeros, zeros}, 1000);
  const float floor = 10.0f * log10f(1e-12f) - 0.691f;
  EXPECT_FLOAT_EQ(floor, -120.691f);
  EXPECT_FLOAT_EQ(out.momentary[47999], floor);
  EXPECT_FLOAT_EQ(out.short_term[47999], floor);
  EXPECT_FLOAT_EQ(out.integrated[47999], floor);
  meter_free(m);
}

TEST(LoudnessMeterTest, StereoEqualsMono) {
  const std::vector<float> x = MeterSine(48000, 440, 0.3f, 96000);
  LoudnessMeter* mono = meter_create(1, nullptr, 48000.0f);
  LoudnessMeter* stereo = meter_create(2, nullptr, 48000.0f);
  const MeterOutputs a = MeterRun(mono, {x}, 480);
  const MeterOutputs b = MeterRun(stereo, {x, x}, 480);
  for (size_t i = 4799; i < x.size(); i += 4800) {
    EXPECT_FLOAT_EQ(a.momentary[i], b.momentary[i]) << i;
    EXPECT_FLOAT_EQ(a.short_term[i], b.short_term[i]) << i;
    EXPECT_FLOAT_EQ(a.integrated[i], b.integrated[i]) << i;
  }
  meter_free(mono);
  meter_free(stereo);
}

TEST(LoudnessMeterTest, UnitsConvertMinus0691ToOne) {
  // A value of -0.691 LUFS has a weighted mean square of 1.
  EXPECT_FLOAT_EQ(powf(10.0f, (-0.691f + 0.691f) * 0.05f), 1.0f);
  LoudnessMeter* lufs = meter_create(1, nullptr, 48000.0f);
  LoudnessMeter* amp = meter_create(1, nullptr, 48000.0f);
  LoudnessMeter* pow = meter_create(1, nullptr, 48000.0f);
  meter_set_unit(amp, 1);
  meter_set_unit(pow, 2);
  EXPECT_EQ(meter_unit(pow), 2);
  const std::vector<float> x = MeterSine(48000, 1000, 0.25f, 24000);
  const float l = MeterRun(lufs, {x}, 480).momentary[23999];
  const float a = MeterRun(amp, {x}, 480).momentary[23999];
  const float p = MeterRun(pow, {x}, 480).momentary[23999];
  EXPECT_NEAR(a, powf(10.0f, (l + 0.691f) * 0.05f), 1e-5f);
  EXPECT_NEAR(p, a * a, 1e-5f);
  meter_free(lufs);
  meter_free(amp);
  meter_free(pow);
}

TEST(LoudnessMeterTest, ChannelsBeyondTheFifthWeighZero) {
  voice_log_test::VoiceLogCapture log;
  LoudnessMeter* six = meter_create(6, nullptr, 48000.0f);
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "beyond the fifth"), 1u);
  EXPECT_EQ(six->weights[5], 0.0f);
  EXPECT_FLOAT_EQ(six->weights[4], 1.4142135f);
  LoudnessMeter* five = meter_create(5, nullptr, 48000.0f);
  const std::vector<float> x = MeterSine(48000, 1000, 0.5f, 9600);
  const std::vector<float> loud = MeterSine(48000, 1000, 1.0f, 9600);
  const float a = MeterRun(six, {x, x, x, x, x, loud}, 480).momentary[9599];
  const float b = MeterRun(five, {x, x, x, x, x}, 480).momentary[9599];
  EXPECT_FLOAT_EQ(a, b);
  meter_free(six);
  meter_free(five);
}

TEST(LoudnessMeterTest, RefusesWhatItCannotMeasure) {
  voice_log_test::VoiceLogCapture log;
  EXPECT_EQ(meter_create(0, nullptr, 48000.0f), nullptr);
  EXPECT_EQ(meter_create(1, nullptr, 0.0f), nullptr);
  LoudnessMeterConfig bad;
  bad.momentary = 0.1f;  // one step: no sliding window
  EXPECT_EQ(meter_create(1, &bad, 48000.0f), nullptr);
  bad = LoudnessMeterConfig();
  bad.integrated = 1e9f;
  EXPECT_EQ(meter_create(1, &bad, 48000.0f), nullptr);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "refused"), 4u);
  LoudnessMeterConfig config;
  meter_default_config(&config);
  EXPECT_EQ(config.integrated, 30.0f);
  LoudnessMeter* m = meter_create(1, &config, 48000.0f);
  EXPECT_EQ(meter_set_param(m, 0, -60.0f), -60.0f);
  EXPECT_EQ(meter_get_param(m, 0), -60.0f);
  EXPECT_EQ(meter_get_param(m, 1), 0.0f);
  meter_free(m);
}

// Levels that change every 2 s: sines, noise and silence.
std::vector<std::vector<float>> MeterProgramme(float rate) {
  const size_t seg = static_cast<size_t>(2 * rate);
  std::vector<std::vector<float>> ch(2, std::vector<float>(6 * seg));
  std::mt19937 gen(7);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const float levels[6] = {0.5f, 0.05f, 0.2f, 0.0f, 0.8f, 0.01f};
  for (size_t s = 0; s < 6; ++s) {
    for (size_t i = 0; i < seg; ++i) {
      const size_t k = s * seg + i;
      const float t = static_cast<float>(k) / rate;
      const float tone =
          s % 2 == 0 ? sinf(2 * kMeterTestPi * 997 * t) : 0.3f * noise(gen);
      ch[0][k] = levels[s] * tone;
      ch[1][k] = levels[s] * (s == 2 ? sinf(2 * kMeterTestPi * 150 * t) : tone);
    }
  }
  return ch;
}

// Feeds the programme to our meter and to libebur128 and compares the
// momentary and short-term values at every step boundary (once the window
// is full and the reference is above its silence floor) and the gated value
// at the end.
void MeterCompareWithLibebur128(const std::vector<std::vector<float>>& ch,
                                float rate) {
  LoudnessMeter* m = meter_create(2, nullptr, rate);
  ebur128_state* ref =
      ebur128_init(2, static_cast<unsigned long>(rate),
                   EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I);
  ASSERT_NE(ref, nullptr);
  const size_t step = m->step_samples;
  const size_t n = ch[0].size();
  MeterOutputs out = MeterRun(m, ch, 441);
  std::vector<float> interleaved(2 * step);
  size_t compared_m = 0, compared_s = 0;
  for (size_t k = 0; (k + 1) * step <= n; ++k) {
    for (size_t i = 0; i < step; ++i) {
      interleaved[2 * i] = ch[0][k * step + i];
      interleaved[2 * i + 1] = ch[1][k * step + i];
    }
    ASSERT_EQ(ebur128_add_frames_float(ref, interleaved.data(), step),
              EBUR128_SUCCESS);
    const size_t at = (k + 1) * step - 1;
    double rm = 0, rs = 0;
    ebur128_loudness_momentary(ref, &rm);
    ebur128_loudness_shortterm(ref, &rs);
    if (k >= 3 && rm > -70.0) {
      EXPECT_NEAR(out.momentary[at], rm, 0.1) << rate << " step " << k;
      ++compared_m;
    }
    if (k >= 29 && rs > -70.0) {
      EXPECT_NEAR(out.short_term[at], rs, 0.1) << rate << " step " << k;
      ++compared_s;
    }
  }
  EXPECT_GT(compared_m, 80u);
  EXPECT_GT(compared_s, 50u);
  double gated = 0;
  ebur128_loudness_global(ref, &gated);
  EXPECT_NEAR(out.integrated[n - 1], gated, 0.2) << rate;
  ebur128_destroy(&ref);
  meter_free(m);
}

TEST(LoudnessMeterTest, AgreesWithLibebur128AtStepBoundaries) {
  for (float rate : {48000.0f, 44100.0f}) {
    MeterCompareWithLibebur128(MeterProgramme(rate), rate);
  }
}

// The sox and espeak-ng programme of tests/data/voice/ as planar floats;
// empty (and a failure) when the tools are missing.
std::vector<std::vector<float>> MeterSpeechProgramme(int rate) {
  std::vector<std::vector<float>> ch(2);
  voice_test::OracleFolder dir;
  if (dir.path().empty()) {
    ADD_FAILURE() << "no temporary folder";
    return {};
  }
  const std::string raw = dir.File("programme.raw");
  const std::string cmd = std::string("sh " VEXO_TEST_DATA_DIR
                                      "/voice/make_loudness_programme.sh '") +
                          raw + "' " + std::to_string(rate) +
                          " > /dev/null 2>&1";
  const int rc = system(cmd.c_str());
  std::ifstream f(raw, std::ios::binary);
  int16_t s[2];
  while (f.read(reinterpret_cast<char*>(s), sizeof(s))) {
    ch[0].push_back(s[0] / 32768.0f);
    ch[1].push_back(s[1] / 32768.0f);
  }
  if (rc != 0 || ch[0].size() < static_cast<size_t>(rate) * 10) {
    ADD_FAILURE() << "the loudness programme failed (rc " << rc
                  << "); it needs espeak-ng and sox";
    return {};
  }
  return ch;
}

TEST(LoudnessMeterTest, AgreesWithLibebur128OnSpeechNoiseAndTones) {
  for (int rate : {48000, 16000}) {
    const std::vector<std::vector<float>> ch = MeterSpeechProgramme(rate);
    if (ch.empty()) {
      return;
    }
    MeterCompareWithLibebur128(ch, static_cast<float>(rate));
  }
}

}  // namespace
}  // namespace nbr
