#include "voice/dsp/ducking_processor.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/voice_log_capture.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/dsp/ducker_state.h"

namespace nbr {
namespace {

// Runs the ducker over n samples of a constant main signal 1 and a constant
// side-chain; returns the last output.
float DuckRun(DuckerState* d, float side, size_t n) {
  std::vector<float> in(n, 1.0f);
  std::vector<float> s(n, side);
  float* p = in.data();
  ducker_process(d, &p, s.data(), &p, n);
  return in[n - 1];
}

TEST(DuckerStateTest, CreationValues) {
  DuckerState* d = ducker_create(2, 48000.0f);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->hold_samples, 96000u);
  EXPECT_EQ(d->hold_count, 96000u);
  EXPECT_FLOAT_EQ(d->k, -2.1972246f / 48000.0f);
  EXPECT_NEAR(ducker_get_param(d, 0), 0.1f, 1e-4f);
  EXPECT_NEAR(ducker_get_param(d, 1), -20.0f, 1e-4f);
  EXPECT_NEAR(ducker_get_param(d, 2), -30.0f, 1e-4f);
  EXPECT_NEAR(ducker_get_param(d, 3), 0.1f, 1e-4f);
  EXPECT_NEAR(ducker_get_param(d, 4), 1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(ducker_get_param(d, 5), 2.0f);
  EXPECT_EQ(ducker_get_param(d, 6), 0.0f);
  EXPECT_EQ(ducker_get_param(d, 9), 0.0f);
  EXPECT_EQ(ducker_set_param(d, 9, 4.5f), 4.5f);
  ducker_free(d);
  EXPECT_EQ(ducker_create(1, 0.0f), nullptr);
}

TEST(DuckerStateTest, SilentSideChainLeavesTheGainAtOne) {
  DuckerState* d = ducker_create(1, 48000.0f);
  EXPECT_EQ(DuckRun(d, 0.0f, 48000), 1.0f);
  ducker_free(d);
}

TEST(DuckerStateTest, HoldsTwoSecondsThenReleasesOverOneSecond) {
  DuckerState* d = ducker_create(1, 48000.0f);
  // Side-chain power 0.0121 (about -19.2 dB) lies above the threshold.
  const float ducked = DuckRun(d, 0.11f, 48000);
  EXPECT_NEAR(ducked, 0.031622775f, 1e-4f);
  // The smoothed power falls below 0.01 within a few hundred samples of
  // silence; from then on the gain holds for 96000 samples.
  std::vector<float> in(96000 + 96000, 1.0f);
  std::vector<float> s(in.size(), 0.0f);
  float* p = in.data();
  ducker_process(d, &p, s.data(), &p, in.size());
  size_t first_release = 0;
  for (size_t i = 1; i < in.size(); ++i) {
    if (in[i] > in[i - 1] + 1e-7f) {
      first_release = i;
      break;
    }
  }
  // The power crosses the threshold after ln(0.01 / 0.0121) / ln(coef)
  // samples (about 415); the hold then counts 96000.
  EXPECT_GT(first_release, 96000u);
  EXPECT_LT(first_release, 96000u + 1000u);
  EXPECT_NEAR(in[first_release - 1], 0.031622775f, 1e-4f);
  // One second of release covers 90 % of the way to 1 (within what a float
  // coefficient this close to 1 keeps over 48000 steps).
  const size_t one_second = first_release + 48000 - 1;
  ASSERT_LT(one_second, in.size());
  const float covered = (in[one_second] - 0.031622775f) / (1 - 0.031622775f);
  EXPECT_NEAR(covered, 0.9f, 0.015f);
  ducker_free(d);
}

TEST(DuckerStateTest, BypassCopiesAndReactivates) {
  DuckerState* d = ducker_create(2, 48000.0f);
  EXPECT_EQ(ducker_set_param(d, 6, 1.0f), 0.0f);
  EXPECT_EQ(ducker_get_param(d, 6), 1.0f);
  std::vector<float> l(480, 0.5f), r(480, -0.25f), side(480, 0.9f);
  std::vector<float> ol(480), orr(480);
  const float* in[2] = {l.data(), r.data()};
  float* out[2] = {ol.data(), orr.data()};
  ducker_process(d, in, side.data(), out, 480);
  EXPECT_EQ(ol, l);
  EXPECT_EQ(orr, r);
  EXPECT_EQ(d->power, 0.0f);
  EXPECT_EQ(ducker_set_param(d, 6, 0.0f), 1.0f);
  ducker_process(d, in, side.data(), out, 480);
  EXPECT_LT(ol[479], 0.5f);
  ducker_reset(d);
  EXPECT_EQ(d->gain, 1.0f);
  EXPECT_EQ(d->power, 0.0f);
  EXPECT_EQ(d->hold_count, d->hold_samples);
  ducker_free(d);
}

TEST(DuckerStateTest, NegativeAndNonFiniteValuesAreRefused) {
  voice_log_test::VoiceLogCapture log;
  DuckerState* d = ducker_create(1, 48000.0f);
  const float before = d->attack_coef;
  EXPECT_NEAR(ducker_set_param(d, 3, -0.1f), 0.1f, 1e-4f);
  EXPECT_EQ(d->attack_coef, before);
  ducker_set_param(d, 2, NAN);
  EXPECT_NEAR(ducker_get_param(d, 2), -30.0f, 1e-4f);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "refused"), 2u);
  // Time 0 is an instant step.
  EXPECT_EQ(ducker_set_param(d, 3, 0.0f), 0.0f);
  ducker_free(d);
}

NBRAudioFrame DuckFrame(int rate, size_t channels, size_t n, int16_t value) {
  NBRAudioFrame f;
  f.set_sample_rate_hz(rate);
  // A frame left at 0 channels keeps a store of n samples.
  if (channels != 0) {
    f.set_num_channels(channels);
  }
  f.Reserve(n * (channels == 0 ? 1 : channels) * 2);
  f.set_samples_per_channel(n);
  int16_t* d = f.mutable_data();
  for (size_t i = 0; i < n * (channels == 0 ? 1 : channels); ++i) {
    d[i] = value;
  }
  return f;
}

TEST(DuckingProcessorTest, DucksMusicUnderSpeech) {
  DuckingProcessor ducking;
  EXPECT_EQ(ducking.config()->gain_db, -30.0f);
  NBRAudioFrame speech = DuckFrame(48000, 1, 480, 16384);
  float last = 1.0f;
  for (int i = 0; i < 100; ++i) {
    NBRAudioFrame music = DuckFrame(48000, 2, 480, 10000);
    ducking.process(&music, &speech);
    EXPECT_LE(music.data()[959], static_cast<int16_t>(last * 10000 + 1));
    last = ducking.gain();
  }
  EXPECT_NEAR(ducking.gain(), 0.0316f, 1e-3f);
}

TEST(DuckingProcessorTest, ConfigurationReachesTheDucker) {
  DuckingProcessor ducking;
  DuckingConfig config;
  config.gain_db = -6.0f;
  config.attack_time_s = 0.0f;
  ducking.set_config(config);
  EXPECT_EQ(ducking.config()->gain_db, -6.0f);
  NBRAudioFrame speech = DuckFrame(48000, 2, 480, 16384);
  NBRAudioFrame music = DuckFrame(48000, 1, 480, 10000);
  ducking.process(&music, &speech);
  // Attack 0: the gain is the ducking gain once the power passes -20 dB.
  EXPECT_NEAR(music.data()[479], 10000 * 0.501187f, 2);
  // A rate change rebuilds the ducker with the stored configuration.
  NBRAudioFrame music16 = DuckFrame(16000, 1, 160, 10000);
  NBRAudioFrame speech16 = DuckFrame(16000, 1, 160, 16384);
  ducking.process(&music16, &speech16);
  EXPECT_NEAR(music16.data()[159], 10000 * 0.501187f, 2);
}

TEST(DuckingProcessorTest, ShortMissingOrEmptySideChainsReadAsSilence) {
  // After a loud side-chain, silent side-chains of other shapes: positions
  // they do not carry are silence (not the loud values of the frame before,
  // not read past the frame), so the gain recovers exactly as with a silent
  // full-length side-chain.
  struct Case {
    const char* name;
    size_t side_frames;
    size_t side_channels;
    bool null_side;
  } cases[] = {{"short", 100, 1, false},
               {"long", 4000, 2, false},
               {"no channels", 480, 0, false},
               {"null", 1, 1, true}};
  for (const Case& c : cases) {
    DuckingProcessor ducking, reference;
    NBRAudioFrame loud = DuckFrame(48000, 1, 480, 30000);
    NBRAudioFrame m1 = DuckFrame(48000, 1, 480, 10000);
    NBRAudioFrame m2 = DuckFrame(48000, 1, 480, 10000);
    ducking.process(&m1, &loud);
    reference.process(&m2, &loud);
    const NBRAudioFrame side =
        DuckFrame(48000, c.side_channels, c.side_frames, 0);
    const NBRAudioFrame silent = DuckFrame(48000, 1, 480, 0);
    // 4 s: past the 2 s hold and into the release.
    for (int tick = 0; tick < 400; ++tick) {
      m1 = DuckFrame(48000, 1, 480, 10000);
      m2 = DuckFrame(48000, 1, 480, 10000);
      ducking.process(&m1, c.null_side ? nullptr : &side);
      reference.process(&m2, &silent);
      ASSERT_EQ(m1.data()[479], m2.data()[479]) << c.name << " " << tick;
    }
    EXPECT_GT(ducking.gain(), 0.5f) << c.name;
  }
}

TEST(DuckingProcessorTest, FramesItCannotTakeAreLeftAlone) {
  DuckingProcessor ducking;
  NBRAudioFrame speech = DuckFrame(48000, 1, 480, 30000);
  NBRAudioFrame music = DuckFrame(48000, 1, 100, 10000);
  music.set_samples_per_channel(4800);  // store of 100 frames only
  ducking.process(&music, &speech);
  music.set_samples_per_channel(100);
  EXPECT_EQ(music.data()[99], 10000);
  ducking.process(nullptr, &speech);
}

TEST(DuckingProcessorTest, ConfigurationWhileProcessing) {
  DuckingProcessor ducking;
  std::atomic<bool> done{false};
  std::thread config([&] {
    for (int i = 0; i < 500; ++i) {
      DuckingConfig c;
      c.gain_db = -10.0f - static_cast<float>(i % 20);
      c.hold_time_s = 0.5f * static_cast<float>(i % 4);
      ducking.set_config(c);
    }
    done = true;
  });
  NBRAudioFrame speech = DuckFrame(48000, 1, 480, 20000);
  int tick = 0;
  while (!done.load() || tick < 20) {
    // The main format changes now and then: the ducker is rebuilt under the
    // lock while the configuration arrives.
    NBRAudioFrame music =
        DuckFrame(tick % 5 ? 48000 : 16000, tick % 3 ? 2 : 1, 480, 10000);
    ducking.process(&music, &speech);
    EXPECT_LE(ducking.gain(), 1.0f);
    ++tick;
  }
  config.join();
}

}  // namespace
}  // namespace nbr
