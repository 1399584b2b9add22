#include "voice/dsp/smart_mixer.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

constexpr float kMixerTestPi = 3.14159265358979f;
constexpr size_t kTick = 480;  // 10 ms at 48 kHz

std::vector<int16_t> MixerSine(float hz,
                               float amp,
                               size_t t,
                               size_t n,
                               size_t channels) {
  std::vector<int16_t> x(n * channels);
  for (size_t i = 0; i < n; ++i) {
    const float v =
        amp * 32767.0f *
        sinf(2 * kMixerTestPi * hz * static_cast<float>(t + i) / 48000.0f);
    for (size_t c = 0; c < channels; ++c) {
      x[i * channels + c] = static_cast<int16_t>(v);
    }
  }
  return x;
}

TEST(SmartMixerTest, DefaultsReadBack) {
  SmartMixer* m = SmartMixerCreate(48000.0f);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(SmartMixerGetParam(m, 0), -16.0f);
  EXPECT_EQ(SmartMixerGetParam(m, 1), -40.0f);
  EXPECT_EQ(SmartMixerGetParam(m, 2), 20.0f);
  EXPECT_NEAR(SmartMixerGetParam(m, 7), -20.0f, 1e-4f);
  EXPECT_NEAR(SmartMixerGetParam(m, 8), -15.0f, 1e-4f);
  EXPECT_NEAR(SmartMixerGetParam(m, 10), 2.0f, 1e-3f);
  EXPECT_FLOAT_EQ(SmartMixerGetParam(m, 11), 3.0f);
  EXPECT_EQ(SmartMixerGetParam(m, 13), 0.0f);
  EXPECT_EQ(SmartMixerSetParam(m, 13, 2.5f), 2.5f);
  EXPECT_EQ(m->slots[2], 0.0f);  // peak ceiling 0 dB
  SmartMixerFree(m);
  EXPECT_EQ(SmartMixerCreate(0.0f), nullptr);
}

TEST(SmartMixerTest, TableLimits) {
  SmartMixer* m = SmartMixerCreate(48000.0f);
  std::vector<int16_t> x(kTick, 0);
  for (int id = 1; id <= 256; ++id) {
    ASSERT_EQ(SmartMixerAddSource(m, {id, x.data(), 0}), 0) << id;
  }
  EXPECT_EQ(SmartMixerAddSource(m, {257, x.data(), 0}), 1);
  EXPECT_EQ(SmartMixerAddSource(m, {17, x.data(), 0}), 0);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(SmartMixerAddSource(m, {0, x.data(), 0}), 0) << i;
  }
  EXPECT_EQ(SmartMixerAddSource(m, {0, x.data(), 0}), 2);
  std::vector<int16_t> out(2 * kTick);
  SmartMixerMix(m, out.data(), kTick);
  EXPECT_EQ(m->anonymous_count, 0u);
  EXPECT_EQ(SmartMixerAddSource(m, {0, x.data(), 0}), 0);
  SmartMixerFree(m);
}

TEST(SmartMixerTest, MonoSourceOnBothChannelsRisesTowardTheTarget) {
  SmartMixer* m = SmartMixerCreate(48000.0f);
  // A level 14 dB below the -16 dB target in the AGC's amplitude unit
  // (about 1.08 x a 1 kHz sine's amplitude).
  const float amp = powf(10.0f, -30.0f / 20.0f) / 1.0814f;
  std::vector<float> gains;
  std::vector<int16_t> out(2 * kTick);
  for (size_t tick = 0; tick < 1000; ++tick) {
    std::vector<int16_t> x = MixerSine(1000, amp, tick * kTick, kTick, 1);
    ASSERT_EQ(SmartMixerAddSource(m, {5, x.data(), 0}), 0);
    SmartMixerMix(m, out.data(), kTick);
    for (size_t i = 0; i < kTick; ++i) {
      ASSERT_EQ(out[2 * i], out[2 * i + 1]) << tick;
    }
    gains.push_back(20.0f * log10f(m->identified[0].agc->gain));
  }
  EXPECT_NEAR((gains[299] - gains[99]) / 2.0f, 3.0f, 0.1f);
  EXPECT_NEAR(gains[999], 14.0f, 0.2f);
  SmartMixerFree(m);
}

// Output power of the left channel in dB over a run of ticks.
struct MixerPower {
  double sum = 0;
  size_t n = 0;
  void Add(const std::vector<int16_t>& out) {
    for (size_t i = 0; i < out.size(); i += 2) {
      sum += static_cast<double>(out[i]) * out[i];
      ++n;
    }
  }
  double Db() const { return 10 * log10(sum / static_cast<double>(n)); }
};

TEST(SmartMixerTest, BackgroundIsDuckedWhileVoiceIsActiveAndForThreeSeconds) {
  SmartMixer* m = SmartMixerCreate(48000.0f);
  SmartMixer* bare = SmartMixerCreate(48000.0f);
  SmartMixerSetParam(m, 6, 1.0f);  // voice AGC bypassed: a steady voice
  std::vector<int16_t> out(2 * kTick), bare_out(2 * kTick);
  // Voice for 2 s, then only the background for 6 s.
  MixerPower during, bare_during, hold, bare_hold, after, bare_after;
  std::vector<float> ducker_db;
  for (size_t tick = 0; tick < 800; ++tick) {
    const size_t t = tick * kTick;
    std::vector<int16_t> voice = MixerSine(1000, 0.5f, t, kTick, 2);
    std::vector<int16_t> music = MixerSine(230, 0.05f, t, kTick, 2);
    if (tick < 200) {
      SmartMixerAddSource(m, {3, voice.data(), 1});
    }
    SmartMixerAddSource(m, {0, music.data(), 1});
    SmartMixerAddSource(bare, {0, music.data(), 1});
    SmartMixerMix(m, out.data(), kTick);
    SmartMixerMix(bare, bare_out.data(), kTick);
    ducker_db.push_back(20.0f * log10f(m->ducker->gain));
    if (tick >= 250 && tick < 480) {  // 0.5 .. 2.8 s after the voice
      hold.Add(out);
      bare_hold.Add(bare_out);
    } else if (tick >= 720) {  // 5.2 s after the voice
      after.Add(out);
      bare_after.Add(bare_out);
    }
  }
  // While the voice is on the ducker sits at -15 dB.
  for (size_t tick = 50; tick < 200; ++tick) {
    ASSERT_NEAR(ducker_db[tick], -15.0f, 0.3f) << tick;
  }
  // Held for 3 s after the side-chain falls below -20 dB.
  for (size_t tick = 200; tick < 500; ++tick) {
    ASSERT_LT(ducker_db[tick], -14.7f) << tick;
  }
  EXPECT_NEAR(hold.Db() - bare_hold.Db(), -15.0, 0.5);
  // Then released (2 s covers 90 % of the way).
  EXPECT_GT(ducker_db[520], -14.0f);
  EXPECT_NEAR(after.Db() - bare_after.Db(), 0.0, 1.5);
  SmartMixerFree(m);
  SmartMixerFree(bare);
}

TEST(SmartMixerTest, AnotherFrameCountWritesSilenceAndLogsRateLimited) {
  voice_log_test::VoiceLogCapture log;
  SmartMixer* m = SmartMixerCreate(48000.0f);
  std::vector<int16_t> x = MixerSine(440, 0.5f, 0, 960, 2);
  std::vector<int16_t> out(2 * 960, 123);
  SmartMixerAddSource(m, {1, x.data(), 1});
  SmartMixerMix(m, out.data(), kTick);
  EXPECT_EQ(m->frames, kTick);
  for (int i = 0; i < 3; ++i) {
    SmartMixerAddSource(m, {1, x.data(), 1});
    SmartMixerAddSource(m, {0, x.data(), 1});
    std::fill(out.begin(), out.end(), 123);
    SmartMixerMix(m, out.data(), 960);
    for (size_t k = 0; k < out.size(); ++k) {
      ASSERT_EQ(out[k], 0) << k;
    }
    EXPECT_EQ(m->anonymous_count, 0u);
    EXPECT_EQ(m->identified[0].active, 0);
  }
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "mix of 960 frames"), 1u);
  for (uint64_t i = 3; i < kSmartMixerLogInterval + 1; ++i) {
    SmartMixerMix(m, out.data(), 100);
  }
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "frames, the mixer runs 480"),
            2u);
  // The right count mixes again.
  SmartMixerAddSource(m, {1, x.data(), 1});
  SmartMixerMix(m, out.data(), kTick);
  SmartMixerFree(m);
}

TEST(SmartMixerTest, ResetKeepsParameters) {
  SmartMixer* m = SmartMixerCreate(48000.0f);
  SmartMixerSetParam(m, 0, -20.0f);
  std::vector<int16_t> x = MixerSine(440, 0.5f, 0, kTick, 1);
  std::vector<int16_t> out(2 * kTick);
  for (int i = 0; i < 100; ++i) {
    SmartMixerAddSource(m, {9, x.data(), 0});
    SmartMixerMix(m, out.data(), kTick);
  }
  SmartMixerReset(m);
  EXPECT_EQ(m->identified[0].agc->gain, 1.0f);
  EXPECT_EQ(m->ducker->gain, 1.0f);
  EXPECT_EQ(SmartMixerGetParam(m, 0), -20.0f);
  EXPECT_NEAR(loudness_agc_get_param(m->identified[0].agc, 0), -20.0f, 1e-4f);
  SmartMixerFree(m);
}

}  // namespace
}  // namespace nbr
