// The speech leveler: parameters in their units, the gate that keeps
// silence at gain 1, levelling of synthetic speech (tests/data/voice/
// make_leveler_speech.sh: espeak-ng and sox) to the target within the gain
// range, the look-ahead limiter, activity, fast start and reset.
#include "voice/dsp/speech_leveler.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"
#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

constexpr float kFullScale = 32768.0f;

// The live echo canceller's set-up of its leveler.
SpeechLeveler* LiveLeveler(size_t channels, float rate, float gate_db) {
  SpeechLeveler* l = leveler_create(channels, rate);
  if (l != nullptr) {
    leveler_set_param(l, 5, kFullScale);
    leveler_set_param(l, 0, -16.0f);
    leveler_set_param(l, 2, 20.0f);
    leveler_set_param(l, 1, gate_db);
  }
  return l;
}

// Runs mono `x` through `l` in 10 ms frames with the activity flag set, as
// the live echo canceller does; returns the output.
std::vector<float> RunFrames(SpeechLeveler* l,
                             const std::vector<float>& x,
                             size_t frame) {
  std::vector<float> y(x.begin(), x.begin() + x.size() / frame * frame);
  for (size_t off = 0; off < y.size(); off += frame) {
    float* ch[] = {y.data() + off};
    leveler_set_activity(l, 1);
    leveler_process(l, ch, ch, frame);
  }
  return y;
}

std::vector<float> LevelerNoise(size_t n, float amplitude, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-amplitude, amplitude);
  std::vector<float> x(n);
  for (float& v : x) {
    v = d(rng);
  }
  return x;
}

TEST(SpeechLevelerTest, DefaultsReadBackInTheirUnits) {
  SpeechLeveler* l = leveler_create(2, 48000);
  ASSERT_NE(l, nullptr);
  const float defaults[kLevelerParamCount] = {
      -16, -40, 20,   -20, 0.01f, 1, 0.4f, 5,  0.1f,   0.4f,  5, 0.1f,
      1,   2,   0.1f, -10, 10,    0, 2,    -3, 0.001f, 0.05f, 0, 0.01f};
  // Times come back from coefficients close to 1, which hold them to
  // about 0.3 % (5 s at 48 kHz reads 4.987 s).
  const bool is_time[kLevelerParamCount] = {
      false, false, false, false, false, false, true,  true,
      true,  true,  false, true,  true,  false, false, false,
      false, false, false, false, true,  true,  false, false};
  for (int32_t id = 0; id < kLevelerParamCount; ++id) {
    const float tolerance = is_time[id] ? 5e-3f : 1e-4f;
    EXPECT_NEAR(leveler_get_param(l, id), defaults[id],
                tolerance * std::max(1.0f, fabsf(defaults[id])))
        << "id " << id;
  }
  EXPECT_EQ(leveler_get_param(l, 24), 0.0f);
  EXPECT_EQ(delay_line_delay(l->look_ahead), 480u);
  EXPECT_EQ(l->look_ahead->capacity, 4801u);
  EXPECT_EQ(l->gate_hold_samples, 96000u);
  EXPECT_EQ(l->release_hold_samples, 480u);
  EXPECT_NEAR(l->normal.fast_coef, expf(-2.1972246f / (0.4f * 48000)), 1e-7);
  // The fast-start variants: 10 x shorter times, gate 10 dB lower, maximum
  // gain 10 dB higher, minimum gain unchanged.
  EXPECT_NEAR(l->fast.fast_coef, expf(-2.1972246f / (0.04f * 48000)), 1e-7);
  EXPECT_NEAR(l->fast.gate_power, 1e-5, 1e-9);
  EXPECT_NEAR(l->fast.max_gain, 1000.0, 1e-2);
  EXPECT_NEAR(l->fast.min_gain, 0.01, 1e-7);
  EXPECT_EQ(l->first_block, 1);
  EXPECT_EQ(l->limiter_gain, 1.0f);
  leveler_free(l);
}

TEST(SpeechLevelerTest, FullScaleKeepsTheLevelsInDbfs) {
  SpeechLeveler* l = leveler_create(1, 16000);
  ASSERT_EQ(leveler_set_param(l, 5, kFullScale), 0);
  EXPECT_NEAR(leveler_get_param(l, 0), -16.0f, 1e-4);
  EXPECT_NEAR(leveler_get_param(l, 1), -40.0f, 1e-4);
  EXPECT_NEAR(leveler_get_param(l, 19), -3.0f, 1e-4);
  const double fs2 = double{kFullScale} * kFullScale;
  EXPECT_NEAR(l->target_power, pow(10, -1.6) * fs2, 1e-5 * l->target_power);
  EXPECT_NEAR(l->normal.gate_power, 1e-4 * fs2, 1e-5 * l->normal.gate_power);
  EXPECT_NEAR(l->fast.gate_power, 1e-5 * fs2, 1e-5 * l->fast.gate_power);
  EXPECT_NEAR(l->ceiling, pow(10, -0.15) * kFullScale, 0.01);
  EXPECT_FLOAT_EQ(l->output_clip, 0.999f * kFullScale);
  EXPECT_FLOAT_EQ(l->power_floor, (1e-6f * kFullScale) * (1e-6f * kFullScale));
  // A gate set afterwards is relative to the new full scale too.
  leveler_set_param(l, 1, -50.0f);
  EXPECT_NEAR(l->normal.gate_power, 1e-5 * fs2, 1e-5 * l->normal.gate_power);
  leveler_free(l);
}

TEST(SpeechLevelerTest, RefusedValuesChangeNothing) {
  voice_log_test::VoiceLogCapture log;
  SpeechLeveler* l = leveler_create(1, 16000);
  const struct {
    int32_t id;
    float value;
  } refused[] = {{24, 1.0f},    {-1, 1.0f}, {0, NAN},
                 {6, INFINITY}, {5, 0.0f},  {5, -32768.0f}};
  for (const auto& r : refused) {
    EXPECT_EQ(leveler_set_param(l, r.id, r.value), -1) << r.id;
  }
  EXPECT_EQ(leveler_get_param(l, 5), 1.0f);
  EXPECT_NEAR(leveler_get_param(l, 0), -16.0f, 1e-4);
  EXPECT_NEAR(leveler_get_param(l, 6), 0.4f, 1e-5);
  EXPECT_EQ(log.Count(4, "[VexoVoice][SpeechLeveler][::leveler_set_param]"),
            2u);  // one line per kind
  // Negative times count as instant, negative durations as none.
  EXPECT_EQ(leveler_set_param(l, 20, -1.0f), 0);
  EXPECT_EQ(l->limiter_attack_coef, 0.0f);
  EXPECT_EQ(leveler_set_param(l, 13, -2.0f), 0);
  EXPECT_EQ(l->gate_hold_samples, 0u);
  // The look-ahead is limited to the line's 0.1 s.
  EXPECT_EQ(leveler_set_param(l, 4, 5.0f), 0);
  EXPECT_EQ(delay_line_delay(l->look_ahead), 1600u);
  leveler_free(l);
  EXPECT_EQ(leveler_create(1, 0.0f), nullptr);
  EXPECT_EQ(leveler_set_param(nullptr, 0, 1.0f), -1);
  leveler_process(nullptr, nullptr, nullptr, 10);
}

// Silence and noise below the gate never open it, so the boost that the
// empty slow power asks for never applies: gain 1, the delayed input.
TEST(SpeechLevelerTest, InputBelowTheGateKeepsGainOne) {
  for (float rate : {16000.0f, 48000.0f}) {
    SCOPED_TRACE(rate);
    const size_t frame = static_cast<size_t>(rate / 100);
    const size_t delay = frame;              // 10 ms look-ahead
    for (float amplitude : {0.0f, 30.0f}) {  // silence, -61 dBFS noise
      SpeechLeveler* l = LiveLeveler(1, rate, -50.0f);
      const std::vector<float> x =
          LevelerNoise(static_cast<size_t>(rate) * 3, amplitude, 1);
      const std::vector<float> y = RunFrames(l, x, frame);
      for (size_t i = 0; i < y.size(); ++i) {
        ASSERT_EQ(y[i], i < delay ? 0.0f : x[i - delay]) << i;
      }
      EXPECT_EQ(l->gate, 0.0f);
      EXPECT_EQ(l->limiter_gain, 1.0f);
      leveler_free(l);
    }
  }
}

// Speech of the fixture at `rate` as floats in the 16-bit range; empty (and
// a failure) when espeak-ng or sox is missing.
std::vector<float> LoadLevelerSpeech(int rate) {
  std::vector<float> samples;
  voice_test::OracleFolder dir;
  if (dir.path().empty()) {
    ADD_FAILURE() << "no temporary folder";
    return samples;
  }
  const std::string raw = dir.File("speech.raw");
  const std::string cmd =
      std::string("sh " VEXO_TEST_DATA_DIR "/voice/make_leveler_speech.sh '") +
      raw + "' " + std::to_string(rate) + " > /dev/null 2>&1";
  const int rc = system(cmd.c_str());
  std::ifstream f(raw, std::ios::binary);
  int16_t s;
  while (f.read(reinterpret_cast<char*>(&s), sizeof(s))) {
    samples.push_back(s);
  }
  if (rc != 0 || samples.size() < static_cast<size_t>(rate) * 10) {
    ADD_FAILURE() << "the speech fixture failed (rc " << rc
                  << "); it needs espeak-ng and sox";
    samples.clear();
  }
  return samples;
}

// Mean power, in dBFS, of the 10 ms frames of x[from..] within 30 dB of the
// loudest one: the level of the speech, not of the pauses.
double ActiveLevelDbfs(const std::vector<float>& x, size_t from, size_t frame) {
  std::vector<double> powers;
  for (size_t off = from; off + frame <= x.size(); off += frame) {
    double e = 0;
    for (size_t i = 0; i < frame; ++i) {
      e += double{x[off + i]} * x[off + i];
    }
    powers.push_back(e / frame);
  }
  const double loudest = *std::max_element(powers.begin(), powers.end());
  double sum = 0;
  size_t count = 0;
  for (double p : powers) {
    if (p > loudest * 1e-3) {
      sum += p;
      ++count;
    }
  }
  return 10 * log10(sum / count / (double{kFullScale} * kFullScale));
}

TEST(SpeechLevelerTest, SpeechReachesTheTargetWithinTheGainRange) {
  for (int rate : {16000, 48000}) {
    SCOPED_TRACE(rate);
    const std::vector<float> speech = LoadLevelerSpeech(rate);
    ASSERT_FALSE(speech.empty());
    const size_t frame = rate / 100;
    const double fixture_db = ActiveLevelDbfs(speech, 0, frame);
    for (double input_db : {-36.0, -26.0, -6.0}) {
      SCOPED_TRACE(input_db);
      std::vector<float> x = speech;
      const float scale =
          static_cast<float>(pow(10.0, (input_db - fixture_db) / 20));
      for (float& v : x) {
        v *= scale;
      }
      SpeechLeveler* l = LiveLeveler(1, static_cast<float>(rate), -50.0f);
      const std::vector<float> y = RunFrames(l, x, frame);
      leveler_free(l);
      // The first sentence (about 10 s) lets the slow power settle.
      const size_t settled = static_cast<size_t>(rate) * 10;
      const double out_db = ActiveLevelDbfs(y, settled, frame);
      printf("leveler at %d Hz: %.1f dBFS speech -> %.2f dBFS\n", rate,
             input_db, out_db);
      EXPECT_NEAR(out_db, -16.0, 3.0);
      // Never more than +20 dB on any sample: the output against the input
      // 10 ms earlier.
      ASSERT_EQ(y.size(), x.size() / frame * frame);
      for (size_t i = frame; i < y.size(); ++i) {
        ASSERT_LE(fabsf(y[i]), 10.0f * fabsf(x[i - frame]) * 1.0001f + 1e-3f)
            << i;
      }
    }
  }
}

// A full-scale burst (10 ms) after quiet speech-level audio: the limiter
// has lowered its gain by the time the burst leaves the 10 ms look-ahead.
TEST(SpeechLevelerTest, LookAheadLimiterCatchesAPeak) {
  const float rate = 48000;
  const size_t frame = 480;
  std::vector<float> x(48000 * 4);
  for (size_t i = 0; i < x.size(); ++i) {
    // -43.8 dBFS RMS
    x[i] = 300.0f * sinf(2 * 3.14159265f * 440.0f * i / rate);
  }
  const size_t burst = 48000 * 3 + 1000;
  for (size_t i = burst; i < burst + 480; ++i) {
    x[i] = 32767.0f * sinf(2 * 3.14159265f * 1000.0f * (i - burst) / rate);
  }
  SpeechLeveler* l = LiveLeveler(1, rate, -50.0f);
  const std::vector<float> y = RunFrames(l, x, frame);
  leveler_free(l);
  // The sine has been raised by the full 20 dB before the burst.
  double e = 0;
  for (size_t i = burst - 4800; i < burst; ++i) {
    e += double{y[i]} * y[i];
  }
  EXPECT_NEAR(10 * log10(e / 4800 / (32768.0 * 32768.0)), -43.78 + 20, 0.3);
  const float ceiling = powf(10.0f, -3.0f / 20.0f) * kFullScale;
  float peak = 0;
  for (float v : y) {
    peak = std::max(peak, fabsf(v));
  }
  // The attack smoothing leaves the gain about 3 % above its target after
  // 10 ms; without the limiter the burst would reach the 0.999 clip (+3 dB).
  EXPECT_LE(peak, ceiling * 1.05f);
  // ... and not far below it: the burst comes out at the ceiling.
  float burst_peak = 0;
  for (size_t i = burst + frame; i < burst + 2 * frame; ++i) {
    burst_peak = std::max(burst_peak, fabsf(y[i]));
  }
  EXPECT_GT(burst_peak, ceiling * 0.9f);
}

TEST(SpeechLevelerTest, OutputNeverExceedsTheClip) {
  SpeechLeveler* l = LiveLeveler(2, 16000, -50.0f);
  leveler_set_param(l, 19, 6.0f);  // a ceiling above full scale
  std::vector<float> a = LevelerNoise(16000, 32767.0f, 7);
  std::vector<float> b = LevelerNoise(16000, 32767.0f, 8);
  for (size_t off = 0; off < a.size(); off += 160) {
    float* ch[] = {a.data() + off, b.data() + off};
    leveler_process(l, ch, ch, 160);
  }
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_LE(fabsf(a[i]), 0.999f * kFullScale);
    ASSERT_LE(fabsf(b[i]), 0.999f * kFullScale);
  }
  leveler_free(l);
}

// Activity 0 applies to one call: the slow power stays and the gate heads
// for closing; the next call without a flag counts as active again.
TEST(SpeechLevelerTest, InactiveCallFreezesTheSlowPower) {
  SpeechLeveler* l = LiveLeveler(1, 16000, -50.0f);
  const std::vector<float> x = LevelerNoise(16000, 1000.0f, 3);  // -35 dBFS
  RunFrames(l, x, 160);
  ASSERT_GT(l->gate, 0.9f);
  const float slow = l->slow_power;
  const size_t hold = l->gate_hold;
  std::vector<float> frame = LevelerNoise(160, 3000.0f, 4);
  float* ch[] = {frame.data()};
  leveler_set_activity(l, 0);
  leveler_process(l, ch, ch, 160);
  EXPECT_EQ(l->slow_power, slow);
  EXPECT_EQ(l->gate_hold, hold + 160);
  EXPECT_EQ(l->activity_given, 0);
  leveler_process(l, ch, ch, 160);
  EXPECT_NE(l->slow_power, slow);
  EXPECT_EQ(l->gate_hold, 0u);
  leveler_free(l);
}

TEST(SpeechLevelerTest, FastStartLastsItsDuration) {
  SpeechLeveler* l = LiveLeveler(1, 16000, -50.0f);
  leveler_start_fast(l, 0);
  EXPECT_EQ(l->fast_start, 0);
  leveler_start_fast(l, 1);
  const std::vector<float> x = LevelerNoise(160, 100.0f, 5);
  std::vector<float> y(160);
  const float* in[] = {x.data()};
  float* out[] = {y.data()};
  for (int i = 0; i < 199; ++i) {
    leveler_process(l, in, out, 160);
  }
  EXPECT_EQ(l->fast_start, 1);
  EXPECT_EQ(l->fast_start_count, 199u * 160);
  leveler_process(l, in, out, 160);  // 2 s = 32000 samples
  EXPECT_EQ(l->fast_start, 0);
  leveler_free(l);
}

// Frames cut into any blocks give the same output; reset returns to the
// creation state; disabled copies.
TEST(SpeechLevelerTest, BlocksResetAndDisable) {
  const std::vector<float> x = LevelerNoise(4800, 2000.0f, 6);
  SpeechLeveler* whole = LiveLeveler(1, 48000, -50.0f);
  SpeechLeveler* pieces = LiveLeveler(1, 48000, -50.0f);
  std::vector<float> a(4800), b(4800);
  const float* in[] = {x.data()};
  float* out[] = {a.data()};
  leveler_process(whole, in, out, 4800);
  for (size_t off = 0; off < 4800;) {
    const size_t n = std::min<size_t>(7 + off % 50, 4800 - off);
    const float* pin[] = {x.data() + off};
    float* pout[] = {b.data() + off};
    leveler_process(pieces, pin, pout, n);
    off += n;
  }
  EXPECT_EQ(a, b);
  leveler_reset(whole);
  EXPECT_EQ(whole->first_block, 1);
  EXPECT_EQ(whole->slow_power, 0.0f);
  EXPECT_EQ(delay_line_delay(whole->look_ahead), 480u);
  std::vector<float> again(4800);
  float* aout[] = {again.data()};
  leveler_process(whole, in, aout, 4800);
  EXPECT_EQ(again, a);
  leveler_set_enabled(whole, 0);
  EXPECT_EQ(leveler_enabled(whole), 0);
  leveler_process(whole, in, aout, 4800);
  EXPECT_EQ(again, x);
  leveler_free(whole);
  leveler_free(pieces);
}

// A frame with samples that are not finite must not leave the leveler
// stuck: those samples come out as 0 and the next frames level again.
TEST(SpeechLevelerTest, NonFiniteInputRestartsTheAdaptation) {
  voice_log_test::VoiceLogCapture log;
  SpeechLeveler* l = LiveLeveler(1, 16000, -50.0f);
  const std::vector<float> x = LevelerNoise(16000, 1000.0f, 9);
  RunFrames(l, x, 160);
  std::vector<float> bad = LevelerNoise(160, 1000.0f, 10);
  bad[20] = NAN;
  bad[21] = INFINITY;
  float* ch[] = {bad.data()};
  leveler_process(l, ch, ch, 160);
  EXPECT_EQ(log.Count(4, "[VexoVoice][SpeechLeveler][::leveler_process]"), 1u);
  EXPECT_EQ(l->first_block, 1);
  const std::vector<float> y = RunFrames(l, x, 160);
  // The look-ahead still held the two samples for 10 ms: NaN comes out as
  // 0, infinity at the clip.
  EXPECT_EQ(y[20], 0.0f);
  EXPECT_EQ(y[21], 0.999f * kFullScale);
  for (size_t i = 160; i < y.size(); ++i) {
    ASSERT_TRUE(std::isfinite(y[i])) << i;
    ASSERT_LT(fabsf(y[i]), 0.999f * kFullScale) << i;
  }
  EXPECT_TRUE(std::isfinite(l->slow_power));
  EXPECT_GT(l->gate, 0.5f);
  leveler_free(l);
}

void WriteLevelerParams(const SpeechLeveler* l, const std::string& path) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "channels %zu\n", l->channels);
  const LevelerParamSet* sets[2] = {&l->normal, &l->fast};
  const char* names[2] = {"normal", "fast"};
  for (int k = 0; k < 2; ++k) {
    const LevelerParamSet& s = *sets[k];
    fprintf(f, "%s_gate_power %.9g\n%s_max_gain %.9g\n%s_min_gain %.9g\n",
            names[k], s.gate_power, names[k], s.max_gain, names[k], s.min_gain);
    fprintf(f,
            "%s_fast_coef %.9g\n%s_slow_steady_coef %.9g\n"
            "%s_slow_trend_coef %.9g\n%s_trend_coef %.9g\n",
            names[k], s.fast_coef, names[k], s.slow_steady_coef, names[k],
            s.slow_trend_coef, names[k], s.trend_coef);
  }
  fprintf(f,
          "target_power %.9g\npower_floor %.9g\noutput_clip %.9g\n"
          "up_ratio %.9g\ndown_ratio %.9g\ngate_attack_coef %.9g\n"
          "gate_release_coef %.9g\ngate_hold_samples %zu\n"
          "fast_start_samples %zu\nceiling %.9g\n"
          "limiter_attack_coef %.9g\nlimiter_release_coef %.9g\n"
          "attack_hold_samples %zu\nrelease_hold_samples %zu\n"
          "delay %zu\n",
          l->target_power, l->power_floor, l->output_clip, l->up_ratio,
          l->down_ratio, l->gate_attack_coef, l->gate_release_coef,
          l->gate_hold_samples, l->fast_start_samples, l->ceiling,
          l->limiter_attack_coef, l->limiter_release_coef,
          l->attack_hold_samples, l->release_hold_samples,
          delay_line_delay(l->look_ahead));
  fclose(f);
}

// The whole processing against a float32 numpy model written from the
// algorithm (tests/data/voice/leveler_model.py): two channels of bursts and
// pauses, a loud burst for the limiter, calls of uneven length, inactive
// calls and the fast-start phase.
TEST(SpeechLevelerTest, MatchesTheNumpyModel) {
  const size_t n = 16000 * 4;
  std::vector<float> a(n), b(n);
  std::mt19937 rng(38116);
  std::normal_distribution<float> d(0.0f, 1.0f);
  for (size_t i = 0; i < n; ++i) {
    const bool talk = (i / 1600) % 5 < 3;  // 300 ms on, 200 ms off
    const bool loud = i >= 40000 && i < 40320;
    const float level = loud ? 20000.0f : talk ? 1000.0f : 10.0f;
    a[i] = level * d(rng);
    b[i] = 0.5f * a[i] + 20.0f * d(rng);
  }
  SpeechLeveler* l = LiveLeveler(2, 16000, -50.0f);
  // Holds shorter than the pauses, so the gate closes and the limiter's
  // attack hold counts.
  leveler_set_param(l, 13, 0.05f);
  leveler_set_param(l, 22, 0.001f);
  voice_test::OracleFolder dir;
  ASSERT_FALSE(dir.path().empty());
  WriteLevelerParams(l, dir.File("params.txt"));
  {
    std::ofstream in(dir.File("input.f32"), std::ios::binary);
    in.write(reinterpret_cast<const char*>(a.data()), n * sizeof(float));
    in.write(reinterpret_cast<const char*>(b.data()), n * sizeof(float));
  }
  std::vector<float> ya = a, yb = b;
  FILE* calls = fopen(dir.File("calls.txt").c_str(), "w");
  ASSERT_NE(calls, nullptr);
  size_t done = 0;
  for (int call = 0; done < n; ++call) {
    const size_t count = std::min<size_t>(call % 7 == 3   ? 37
                                          : call % 7 == 5 ? 283
                                                          : 160,
                                          n - done);
    const int activity = call >= 50 && call < 60 ? 0 : call % 3 == 0 ? 1 : -1;
    const int fast = call == 0 || call == 300;
    if (fast) {
      leveler_start_fast(l, 1);
    }
    if (activity >= 0) {
      leveler_set_activity(l, activity);
    }
    float* ch[] = {ya.data() + done, yb.data() + done};
    leveler_process(l, ch, ch, count);
    fprintf(calls, "%zu %d %d\n", count, activity, fast);
    done += count;
  }
  fclose(calls);
  std::string log;
  ASSERT_EQ(voice_test::RunVoiceOracle("leveler_model.py", dir.path(), &log), 0)
      << "the numpy model needs /usr/bin/python3 with python3-numpy: " << log;
  const std::vector<float> want =
      voice_test::ReadFloat32File(dir.File("output.f32"));
  ASSERT_EQ(want.size(), 2 * n);
  double worst = 0;
  for (size_t i = 0; i < n; ++i) {
    worst = std::max(worst, double{fabsf(ya[i] - want[i])});
    worst = std::max(worst, double{fabsf(yb[i] - want[n + i])});
  }
  EXPECT_LT(worst, 0.05);  // samples up to 32735
  const std::vector<float> state =
      voice_test::ReadFloat32File(dir.File("state.f32"));
  ASSERT_EQ(state.size(), 5u);
  EXPECT_NEAR(l->fast_power, state[0], 1e-4 * state[0]);
  EXPECT_NEAR(l->slow_power, state[1], 1e-4 * state[1]);
  EXPECT_NEAR(l->trend, state[2], 1e-5);
  EXPECT_NEAR(l->gate, state[3], 1e-5);
  EXPECT_NEAR(l->limiter_gain, state[4], 1e-5);
  leveler_free(l);
}

}  // namespace
}  // namespace nbr
