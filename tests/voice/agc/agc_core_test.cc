// The fixed-point AGC core: gain table against an independent integer model
// (tests/data/voice/agc_gain_table_model.py, Debian's /usr/bin/python3 with
// python3-numpy), configuration rules, level adaptation and the digital
// compressor on synthetic frames.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "voice/agc/agc_core.h"
#include "voice/agc/agc_digital.h"

namespace nimbra {
namespace {

struct TableCase {
  int16_t gain;
  int16_t target;
  uint8_t limiter;
  int16_t analog_target;
};

// Runs the model on the cases; one vector per case (empty for "-1").
std::vector<std::vector<int64_t>> RunGainTableModel(
    const std::vector<TableCase>& cases) {
  std::vector<std::vector<int64_t>> results;
  std::string dir_buffer = vexo_test::TempRoot() + "/agc_table_model_XXXXXX";
  char* dir = dir_buffer.data();
  if (mkdtemp(dir) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return results;
  }
  const std::string in = std::string(dir) + "/cases.txt";
  const std::string out = std::string(dir) + "/results.txt";
  {
    std::ofstream f(in);
    for (const TableCase& c : cases) {
      f << c.gain << ' ' << c.target << ' ' << int{c.limiter} << ' '
        << c.analog_target << '\n';
    }
  }
  const std::string cmd = std::string("/usr/bin/python3 ") +
                          VEXO_TEST_DATA_DIR +
                          "/voice/agc_gain_table_model.py " + in + " " + out;
  const int rc = system(cmd.c_str());
  std::ifstream f(out);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    std::vector<int64_t> v;
    int64_t x;
    while (s >> x)
      v.push_back(x);
    if (v.size() == 1 && v[0] == -1)
      v.clear();
    results.push_back(v);
  }
  unlink(in.c_str());
  unlink(out.c_str());
  rmdir(dir);
  if (rc != 0 || results.size() != cases.size()) {
    ADD_FAILURE() << "the gain-table model failed (rc " << rc
                  << "); it needs /usr/bin/python3 and python3-numpy";
    results.clear();
  }
  return results;
}

TEST(AgcGainTableTest, EqualsTheIntegerModel) {
  const std::vector<TableCase>
      cases =
          {
              {9, 3, 1, 8},    // the default configuration
              {12, 3, 1, 12},  // the default in fixed digital mode (9 + 3)
              {0, 0, 0, 4},    {0, 31, 1, 4},  {20, 6, 1, 13},
              {30, 2, 0, 18},  {90, 0, 1, 45}, {127, 31, 1, 62},
              {190, 3, 1, 90},  // table index 127: the largest accepted gain
              {192, 3, 1, 91},  // table index 128: refused
          };
  const auto model = RunGainTableModel(cases);
  ASSERT_EQ(model.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const TableCase& c = cases[i];
    int32_t table[kAgcGainTableSize] = {};
    const int32_t rc =
        agc_gain_table(table, c.gain, c.target, c.limiter, c.analog_target);
    SCOPED_TRACE(testing::Message()
                 << "gain " << c.gain << " target " << c.target << " limiter "
                 << int{c.limiter});
    if (model[i].empty()) {
      EXPECT_EQ(rc, -1);
      continue;
    }
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(model[i].size(), size_t{kAgcGainTableSize});
    for (int k = 0; k < kAgcGainTableSize; ++k)
      EXPECT_EQ(table[k], model[i][k]) << "entry " << k;
  }
}

TEST(AgcGainTableTest, DefaultTableShape) {
  int32_t table[kAgcGainTableSize];
  ASSERT_EQ(agc_gain_table(table, 9, 3, 1, 8), 0);
  // Entries 0..3 come from the limiter line: 0.3 dB per entry (Q14 /20).
  EXPECT_NEAR(table[0] / 65536.0, pow(10.0, -0.3), 0.01);
  // The quiet end approaches max_gain = 6 dB.
  EXPECT_NEAR(table[31] / 65536.0, pow(10.0, 6.0 / 20), 0.01);
  for (int k = 1; k < kAgcGainTableSize; ++k)
    EXPECT_GE(table[k], table[k - 1] - 16) << k;
}

TEST(AgcLogTableTest, FollowsItsRule) {
  const uint16_t* t = AgcLogTable();
  EXPECT_EQ(t[0], 256);
  EXPECT_EQ(t[1], 485);
  EXPECT_EQ(t[2], 786);
  EXPECT_EQ(t[3], 1126);
  EXPECT_EQ(t[127], 46905);
}

TEST(AgcCoreTablesTest, FollowTheirRules) {
  EXPECT_EQ(AgcAnalogGainTable()[0], 4096);
  EXPECT_EQ(AgcAnalogGainTable()[1], 4251);
  EXPECT_EQ(AgcAnalogGainTable()[2], 4412);
  EXPECT_EQ(AgcAnalogGainTable()[31], 12953);
  EXPECT_EQ(AgcVirtualMicGainTable()[0], 1052);
  EXPECT_EQ(AgcVirtualMicGainTable()[127], 32382);
  EXPECT_EQ(AgcVirtualMicSuppressionTable()[0], 1024);
  EXPECT_EQ(AgcVirtualMicSuppressionTable()[1], 1006);
  EXPECT_EQ(AgcVirtualMicSuppressionTable()[2], 988);
  EXPECT_EQ(AgcVirtualMicSuppressionTable()[127], 102);
}

TEST(AgcRaiseCurveTest, Boundaries) {
  const struct {
    int16_t v;
    int curve;
  } cases[] = {{0, 0},    {1311, 0},  {1312, 1},  {2621, 1},
               {2622, 2}, {3932, 2},  {3933, 3},  {5243, 3},
               {5244, 4}, {6554, 4},  {6555, 5},  {7864, 5},
               {7865, 6}, {12124, 6}, {12125, 7}, {16384, 7}};
  for (const auto& c : cases)
    EXPECT_EQ(AgcRaiseCurveIndex(c.v), c.curve) << c.v;
}

class AgcState16k : public testing::Test {
 protected:
  void SetUp() override {
    state_ = agc_create();
    ASSERT_NE(state_, nullptr);
  }
  void TearDown() override { agc_free(state_); }

  // One frame of band 0 through add_mic and process; returns process's
  // result and leaves the recommended level in *out.
  int Frame(const std::vector<int16_t>& samples,
            int32_t level,
            int32_t* out,
            uint8_t* saturated = nullptr) {
    frame_ = samples;
    int16_t* bands[1] = {frame_.data()};
    if (agc_add_mic(state_, bands, 1, frame_.size()) != 0)
      return -2;
    uint8_t sat = 0;
    const int rc = agc_process(state_, bands, 1, frame_.size(), bands, level,
                               out, 0, &sat);
    if (saturated != nullptr)
      *saturated = sat;
    return rc;
  }

  AgcState* state_ = nullptr;
  std::vector<int16_t> frame_;
};

TEST_F(AgcState16k, InitValues) {
  ASSERT_EQ(agc_init(state_, 0, 255, kAgcModeAdaptiveAnalog, 16000), 0);
  EXPECT_EQ(state_->max_level, 318);
  EXPECT_EQ(state_->min_output, 12);
  EXPECT_EQ(state_->mic_vol, 255);
  EXPECT_EQ(state_->init_flag, kAgcInitFlag);
  EXPECT_EQ(state_->analog_target, 8);  // 4 + 50 / 11

  ASSERT_EQ(agc_init(state_, 40, 100, kAgcModeAdaptiveDigital, 16000), 0);
  EXPECT_EQ(state_->min_level, 0);
  EXPECT_EQ(state_->max_analog, 255);
  EXPECT_EQ(state_->mic_vol, 127);

  EXPECT_EQ(agc_init(state_, 0, 255, 4, 16000), -1);
  EXPECT_EQ(agc_init(state_, 10, 10, kAgcModeAdaptiveAnalog, 16000), -1);
  EXPECT_EQ(agc_init(state_, 0, 1 << 26, kAgcModeAdaptiveAnalog, 16000), -1);
  EXPECT_EQ(agc_init(nullptr, 0, 255, 1, 16000), -1);
}

TEST_F(AgcState16k, ConfigurationErrors) {
  AgcConfig config = {3, 9, 1};
  EXPECT_EQ(agc_set_config(state_, config), -1);
  EXPECT_EQ(state_->last_error, kAgcUninitializedError);
  EXPECT_EQ(agc_get_config(state_, &config), -1);
  EXPECT_EQ(state_->last_error, kAgcUninitializedError);

  ASSERT_EQ(agc_init(state_, 0, 255, kAgcModeAdaptiveAnalog, 16000), 0);
  EXPECT_EQ(agc_get_config(state_, nullptr), -1);
  EXPECT_EQ(state_->last_error, kAgcNullPointerError);

  const struct {
    AgcConfig config;
    int rc;
    int16_t error;
  } cases[] = {
      {{32, 9, 1}, -1, kAgcBadParameterError},
      {{-1, 9, 1}, -1, kAgcBadParameterError},
      {{3, 9, 2}, -1, kAgcBadParameterError},
      {{3, 192, 1}, -1, 0},  // outside the gain table
      {{31, 190, 0}, 0, 0},
      {{0, 0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    state_->last_error = 0;
    EXPECT_EQ(agc_set_config(state_, c.config), c.rc)
        << c.config.target_level_dbfs << "/" << c.config.compression_gain_db;
    EXPECT_EQ(state_->last_error, c.error);
  }
  ASSERT_EQ(agc_set_config(state_, {7, 20, 0}), 0);
  ASSERT_EQ(agc_get_config(state_, &config), 0);
  EXPECT_EQ(config.target_level_dbfs, 7);
  EXPECT_EQ(config.compression_gain_db, 20);
  EXPECT_EQ(config.limiter_enable, 0);

  // Fixed digital mode adds the target to the gain and uses it as the
  // analog target; the stored configuration stays as given.
  ASSERT_EQ(agc_init(state_, 0, 255, kAgcModeFixedDigital, 16000), 0);
  EXPECT_EQ(state_->compression_gain_db, 12);
  EXPECT_EQ(state_->analog_target, 12);
  ASSERT_EQ(agc_get_config(state_, &config), 0);
  EXPECT_EQ(config.compression_gain_db, 9);
}

TEST_F(AgcState16k, FrameShapes) {
  const struct {
    uint32_t rate;
    size_t samples;
    int rc;
  } cases[] = {{8000, 80, 0},    {8000, 160, -1},  {16000, 160, 0},
               {16000, 80, -1},  {32000, 160, 0},  {48000, 160, 0},
               {48000, 480, -1}, {44100, 441, -1}, {44100, 160, -1}};
  for (const auto& c : cases) {
    ASSERT_EQ(agc_init(state_, 0, 255, kAgcModeAdaptiveAnalog, c.rate), 0);
    std::vector<int16_t> band(c.samples, 1000);
    int16_t* bands[1] = {band.data()};
    const int16_t queue = state_->in_queue;
    EXPECT_EQ(agc_add_mic(state_, bands, 1, c.samples), c.rc) << c.rate;
    if (c.rc != 0) {
      EXPECT_EQ(state_->in_queue, queue);
    }
    int32_t out = -5;
    uint8_t sat = 0;
    EXPECT_EQ(
        agc_process(state_, bands, 1, c.samples, bands, 255, &out, 0, &sat),
        c.rc)
        << c.rate;
    EXPECT_EQ(agc_add_farend(state_, band.data(), c.samples), c.rc);
  }
}

TEST_F(AgcState16k, LevelChangesByTheUser) {
  ASSERT_EQ(agc_init(state_, 0, 255, kAgcModeAdaptiveAnalog, 16000), 0);
  std::vector<int16_t> quiet(160, 0);
  int32_t out = 0;
  ASSERT_EQ(Frame(quiet, 255, &out), 0);
  ASSERT_EQ(Frame(quiet, 20, &out), 0);
  EXPECT_EQ(state_->mic_vol, 20);
  EXPECT_EQ(out, 20);
  // Below min_output (12): the raise value 0 + (318 * 51 >> 9) = 31.
  ASSERT_EQ(Frame(quiet, 5, &out), 0);
  EXPECT_EQ(state_->mic_vol, 31);
  // Levels outside min_level..max_analog are refused.
  EXPECT_EQ(Frame(quiet, 256, &out), -1);
  EXPECT_EQ(Frame(quiet, -1, &out), -1);
}

TEST_F(AgcState16k, ZeroInputRaisesThenGuards) {
  ASSERT_EQ(agc_init(state_, 0, 255, kAgcModeAdaptiveAnalog, 16000), 0);
  std::vector<int16_t> zeros(160, 0);
  int32_t level = 100;
  int32_t out = 0;
  // Frame 1 counts 10 ms of zero input; the raise comes on the 51st frame.
  for (int i = 1; i <= 50; ++i) {
    ASSERT_EQ(Frame(zeros, level, &out), 0);
    ASSERT_EQ(out, 100) << i;
  }
  ASSERT_EQ(Frame(zeros, level, &out), 0);
  EXPECT_EQ(out, (100 * 1126) >> 10);  // 109
  EXPECT_EQ(state_->mute_guard_ms, 8000);
  level = out;
  // During the next 799 frames of quiet input the level may not rise, even
  // when the adaptation asks for more.
  std::vector<int16_t> quiet(160);
  for (size_t i = 0; i < quiet.size(); ++i)
    quiet[i] = static_cast<int16_t>(60 * sin(2 * M_PI * 200 * i / 16000.0));
  for (int i = 0; i < 799; ++i) {
    state_->ms_too_low = 1000;  // a raise is due in every speech block
    ASSERT_EQ(Frame(quiet, level, &out), 0);
    ASSERT_LE(out, level) << i;
    level = out;
  }
  EXPECT_EQ(state_->mute_guard_ms, 10);
}

TEST_F(AgcState16k, SaturationLowersTheLevel) {
  ASSERT_EQ(agc_init(state_, 0, 255, kAgcModeAdaptiveAnalog, 16000), 0);
  std::vector<int16_t> square(160);
  for (size_t i = 0; i < square.size(); ++i)
    square[i] = (i / 8) % 2 ? 32767 : -32768;
  int32_t level = 200;
  int32_t out = 0;
  uint8_t saturated = 0;
  int events = 0;
  for (int i = 0; i < 20; ++i) {
    const int32_t before = level;
    ASSERT_EQ(Frame(square, level, &out, &saturated), 0);
    if (out < before) {
      ++events;
      const int32_t expected_max =
          std::min<int32_t>((before * 29591) >> 15, before - 2);
      EXPECT_LE(out, expected_max);
    }
    level = out;
  }
  EXPECT_GE(events, 2);
  EXPECT_LT(level, 200);
}

TEST_F(AgcState16k, VirtualMicScalesAndReports) {
  ASSERT_EQ(agc_init(state_, 0, 255, kAgcModeAdaptiveDigital, 16000), 0);
  std::vector<int16_t> tone(160);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(3000 * sin(2 * M_PI * 440 * i / 16000.0));
  std::vector<int16_t> frame = tone;
  int16_t* bands[1] = {frame.data()};
  int32_t out = 0;
  // A new level resets the virtual level to 127 (suppression entry 0: 1.0).
  ASSERT_EQ(agc_virtual_mic(state_, bands, 1, 160, 90, &out), 0);
  EXPECT_EQ(out, 127);
  EXPECT_EQ(frame, tone);
  // A loud level clips: each clipped sample steps the index down.
  state_->mic_vol = 255;
  frame.assign(160, 0);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<int16_t>(30000 * sin(2 * M_PI * 440 * i / 16000.0));
  ASSERT_EQ(agc_virtual_mic(state_, bands, 1, 160, 90, &out), 0);
  EXPECT_LT(out, 255);
  EXPECT_EQ(state_->mic_gain_index, out);
  // Wrong shapes are refused and leave the frame alone.
  std::vector<int16_t> wrong(480, 7);
  int16_t* wrong_bands[1] = {wrong.data()};
  EXPECT_EQ(agc_virtual_mic(state_, wrong_bands, 1, 480, 90, &out), -1);
  EXPECT_EQ(wrong, std::vector<int16_t>(480, 7));
}

TEST(AgcVadTest, SilenceDrivesTheRatioDown) {
  AgcVadState vad;
  agc_vad_init(&vad);
  std::vector<int16_t> zeros(160, 0);
  int16_t ratio = 0;
  int16_t lowest = 0;
  for (int i = 0; i < 20; ++i) {
    ratio = agc_vad_process(&vad, zeros.data(), zeros.size());
    lowest = std::min(lowest, ratio);
  }
  // The energy of 0 gives the lowest level, far below the long-term mean.
  EXPECT_EQ(vad.counter, 23);
  EXPECT_LT(lowest, -500);
  EXPECT_LT(ratio, 0);
}

TEST(AgcVadTest, ZeroDeviationDividesSafely) {
  // A long-term deviation of 0 reaches the ratio's division: the
  // fixed-point division answers it and the ratio stays clamped.
  AgcVadState vad;
  agc_vad_init(&vad);
  std::vector<int16_t> zeros(160, 0);
  bool saw_zero = false;
  for (int i = 0; i < 3000; ++i) {
    const int16_t ratio = agc_vad_process(&vad, zeros.data(), zeros.size());
    ASSERT_GE(ratio, -2048);
    ASSERT_LE(ratio, 2048);
    saw_zero = saw_zero || vad.std_long_term == 0;
  }
  // Make the zero deviation certain, whatever the history gave.
  vad.mean_long_term = -32768;
  vad.variance_long_term = 262144;
  vad.counter = 250;
  const int16_t ratio = agc_vad_process(&vad, zeros.data(), zeros.size());
  EXPECT_EQ(vad.std_long_term, 0);
  EXPECT_GE(ratio, -2048);
  EXPECT_LE(ratio, 2048);
  (void)saw_zero;
}

double PeakDbfs(const std::vector<int16_t>& v, size_t from) {
  int peak = 0;
  for (size_t i = from; i < v.size(); ++i)
    peak = std::max(peak, abs(static_cast<int>(v[i])));
  return 20 * log10(std::max(peak, 1) / 32768.0);
}

// Runs `seconds` of a 300 Hz tone at `dbfs` through fixed digital mode at
// 16 kHz and returns the output's peak over the last second, dBFS.
double FixedDigitalPeak(double dbfs, bool square) {
  AgcState* s = agc_create();
  EXPECT_EQ(agc_init(s, 0, 255, kAgcModeFixedDigital, 16000), 0);
  const double amp = 32767 * pow(10.0, dbfs / 20);
  std::vector<int16_t> output;
  std::vector<int16_t> frame(160);
  for (int f = 0; f < 300; ++f) {
    for (size_t i = 0; i < 160; ++i) {
      const double ph = 2 * M_PI * 300 * (f * 160 + i) / 16000.0;
      const double x = square ? (sin(ph) >= 0 ? amp : -amp) : amp * sin(ph);
      frame[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, x)));
    }
    int16_t* bands[1] = {frame.data()};
    int32_t out = 0;
    uint8_t sat = 0;
    EXPECT_EQ(agc_process(s, bands, 1, 160, bands, 0, &out, 0, &sat), 0);
    if (f >= 200)
      output.insert(output.end(), frame.begin(), frame.end());
  }
  agc_free(s);
  return PeakDbfs(output, 0);
}

TEST(AgcFixedDigitalTest, QuietGainedLoudHeld) {
  // Defaults in fixed digital mode: 12 dB of compression gain, target 3.
  const double quiet = FixedDigitalPeak(-40, false);
  EXPECT_GT(quiet, -40 + 7.0) << quiet;  // close to the table's 9 dB
  EXPECT_LT(quiet, -40 + 9.5) << quiet;
  const double loud = FixedDigitalPeak(-1, false);
  EXPECT_GT(loud, -5.0) << loud;  // held near the -3 dBFS target
  EXPECT_LT(loud, -1.5) << loud;
  const double square = FixedDigitalPeak(0, true);
  EXPECT_GT(square, -5.0) << square;
  EXPECT_LT(square, -1.5) << square;
}

TEST(AgcDigitalTest, RefusesRatesAndCopiesBands) {
  AgcDigitalState d;
  ASSERT_EQ(agc_digital_init(&d, kAgcModeFixedDigital), 0);
  ASSERT_EQ(agc_gain_table(d.gain_table, 12, 3, 1, 12), 0);
  std::vector<int16_t> in(160, 100), out(160, 0);
  const int16_t* ins[1] = {in.data()};
  int16_t* outs[1] = {out.data()};
  EXPECT_EQ(agc_digital_process(&d, ins, 1, outs, 44100, 0), -1);
  EXPECT_EQ(out, std::vector<int16_t>(160, 0));
  EXPECT_EQ(agc_digital_process(&d, ins, 1, outs, 16000, 0), 0);
  EXPECT_EQ(in, std::vector<int16_t>(160, 100));
}

TEST(AgcDigitalTest, EightKilohertzUsesShortMilliseconds) {
  // At 8 kHz a frame is 80 samples, 8 per millisecond, and the per-sample
  // gain step doubles: the frame still ends on the frame's final gain.
  for (uint32_t rate : {8000u, 16000u}) {
    const size_t n = rate == 8000 ? 80 : 160;
    AgcDigitalState d;
    ASSERT_EQ(agc_digital_init(&d, kAgcModeFixedDigital), 0);
    ASSERT_EQ(agc_gain_table(d.gain_table, 12, 3, 1, 12), 0);
    std::vector<int16_t> x(n, 1000);
    int16_t* p[1] = {x.data()};
    ASSERT_EQ(agc_digital_process(&d, p, 1, p, rate, 0), 0);
    const double last = 1000.0 * d.gain / 65536;
    const size_t per_ms = n / 10;
    EXPECT_NEAR(x[n - 1], last, last * 0.02 + 1) << rate;
    // The first millisecond ramps from unity gain.
    EXPECT_NEAR(x[0], 1000, 15) << rate;
    EXPECT_GT(x[per_ms - 1], x[0]) << rate;
  }
}

}  // namespace
}  // namespace nimbra
