#include "voice/aec/live/va_aeclive_impl.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tests/voice/voice_log_capture.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"
#include "voice/dsp/speech_leveler.h"

namespace nbr {
namespace {

using voice_log_test::VoiceLogCapture;

std::unique_ptr<VoiceAudioBuffer> LiveBuffer(size_t frames, size_t channels) {
  return std::unique_ptr<VoiceAudioBuffer>(
      new VoiceAudioBuffer(frames, channels, frames, channels, frames));
}

void FillChannel(VoiceAudioBuffer* buffer,
                 size_t channel,
                 const int16_t* samples) {
  int16_t* const* ch = buffer->FullBandI16();
  memcpy(ch[channel], samples, buffer->FrameCount() * sizeof(int16_t));
}

std::vector<int16_t> Channel(const VoiceAudioBuffer& buffer, size_t channel) {
  const int16_t* s = buffer.FullBandI16Const()[channel];
  return std::vector<int16_t>(s, s + buffer.FrameCount());
}

std::vector<int16_t> LiveNoise(size_t n, float amplitude, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0.0f, amplitude);
  std::vector<int16_t> out(n);
  for (int16_t& s : out)
    s = static_cast<int16_t>(std::max(-32000.0f, std::min(32000.0f, d(rng))));
  return out;
}

class AecLiveTest : public ::testing::Test {
 protected:
  AecLiveTest() {
    nimbra::InitRecursiveMutex(&capture_lock_);
    nimbra::InitRecursiveMutex(&render_lock_);
    live_.reset(new VAAecLiveImpl(&capture_lock_, &render_lock_));
  }
  ~AecLiveTest() override {
    live_.reset();
    nimbra::DestroyMutex(&capture_lock_);
    nimbra::DestroyMutex(&render_lock_);
  }

  static AecLiveConfig Config(int rate, int channels, int mode) {
    AecLiveConfig c;
    c.sample_rate = rate;
    c.channel_num = channels;
    c.aec_channel_mode = mode;
    return c;
  }

  // Runs `frames` capture frames of the given channel signals (each
  // frames x frame samples) with silence as far end; returns the last
  // buffer.
  std::unique_ptr<VoiceAudioBuffer> Run(
      const std::vector<std::vector<int16_t>>& channels,
      int frame,
      int frames) {
    // One buffer for the whole run, as the pre-processor keeps one (its
    // band splitter carries state from frame to frame).
    std::unique_ptr<VoiceAudioBuffer> buffer =
        LiveBuffer(frame, channels.size());
    for (int f = 0; f < frames; ++f) {
      for (size_t j = 0; j < channels.size(); ++j)
        FillChannel(buffer.get(), j, channels[j].data() + f * frame);
      live_->aec_live_process_capture(buffer.get());
    }
    return buffer;
  }

  pthread_mutex_t capture_lock_;
  pthread_mutex_t render_lock_;
  std::unique_ptr<VAAecLiveImpl> live_;
};

TEST_F(AecLiveTest, RefusedConfigurationsLogAndLeaveTheObjectReleased) {
  struct Case {
    const char* name;
    int rate;
    int channels;
    int aec_level;
    int ans_level;
    int max_gain;
  };
  const Case cases[] = {{"44100 Hz", 44100, 2, 2, 3, 20},
                        {"32000 Hz", 32000, 2, 2, 3, 20},
                        {"no channels", 16000, 0, 2, 3, 20},
                        {"aec level -2", 16000, 2, -2, 3, 20},
                        {"ans level -1", 16000, 2, 2, -1, 20},
                        {"negative max gain", 16000, 2, 2, 3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AecLiveConfig config = Config(c.rate, c.channels, 0);
    config.aec_level = c.aec_level;
    config.ans_level = c.ans_level;
    config.agc_max_gain_db = c.max_gain;
    VoiceLogCapture log;
    EXPECT_FALSE(live_->init_with_config(config));
    EXPECT_FALSE(live_->initialised());
    char expected[200];
    snprintf(expected, sizeof(expected),
             "[VexoVoice][VAAecLiveImpl][::init_with_config] aec live param "
             "invalid, sample_rate=%d, channel_num=%d, aec_enable=1, "
             "aec_level=%d, aec_delay_mode=2, ans_enable=1, ans_level=%d",
             c.rate, c.channels, c.aec_level, c.ans_level);
    EXPECT_EQ(log.Count(nimbra::kVoiceLogError, expected), 1u);
    // Later frames are ignored.
    auto buffer = LiveBuffer(160, 2);
    std::vector<int16_t> loud(160, 20000);
    FillChannel(buffer.get(), 0, loud.data());
    live_->ProcessRender(buffer.get());
    live_->aec_live_process_capture(buffer.get());
    EXPECT_EQ(Channel(*buffer, 0), loud);
  }
}

// A failed re-configuration leaves the no-canceller values, not the
// figures of the chain it released.
TEST_F(AecLiveTest, FailedInitSetsTheNoCancellerStatistics) {
  AecLiveConfig config = Config(16000, 1, 1);
  ASSERT_TRUE(live_->init_with_config(config));
  const std::vector<int16_t> speech = LiveNoise(160 * 50, 2000.0f, 1);
  Run({speech}, 160, 50);
  const AecLiveStats* stats = live_->GetStats();
  EXPECT_EQ(stats->delay_ms, 10);
  EXPECT_GE(stats->erle_db, 0.0f);
  EXPECT_GE(stats->capture_to_render_db, 0.0f);

  AecLiveConfig bad = Config(32000, 1, 1);
  EXPECT_FALSE(live_->init_with_config(bad));
  EXPECT_EQ(stats->delay_ms, -1);
  EXPECT_EQ(stats->erle_db, -1.0f);
  EXPECT_EQ(stats->capture_to_render_db, -1.0f);
  EXPECT_EQ(stats->selected_channel, 0);

  ASSERT_TRUE(live_->init_with_config(config));
  Run({speech}, 160, 2);
  live_->Release();
  EXPECT_EQ(stats->delay_ms, -1);
  EXPECT_EQ(stats->erle_db, -1.0f);
}

TEST_F(AecLiveTest, PositiveTargetIsStoredAsZero) {
  AecLiveConfig config = Config(48000, 2, 1);
  config.agc_target_level_dbfs = 5;
  ASSERT_TRUE(live_->init_with_config(config));
  EXPECT_EQ(config.agc_target_level_dbfs, 0);
  EXPECT_EQ(live_->config().agc_target_level_dbfs, 0);
  ASSERT_NE(live_->leveler_for_testing(), nullptr);
  EXPECT_NEAR(leveler_get_param(live_->leveler_for_testing(), 0), 0.0f, 1e-3);
  EXPECT_TRUE(live_->agc_active());
}

// The far end is mixed to mono in 32 bits and truncated toward zero.
TEST_F(AecLiveTest, RenderFeedAveragesTheChannels) {
  struct Case {
    std::vector<int16_t> channels;
    int16_t mono;
  };
  const Case cases[] = {
      {{1, 2, -4}, 0},         {{-3, -3, -4}, -3},         {{3, 3, 4}, 3},
      {{32767, 32767}, 32767}, {{-32768, -32767}, -32767}, {{-5}, -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mono);
    AecLiveConfig config = Config(16000, 1, 1);
    ASSERT_TRUE(live_->init_with_config(config));
    auto far = LiveBuffer(160, c.channels.size());
    for (size_t j = 0; j < c.channels.size(); ++j) {
      std::vector<int16_t> samples(160, c.channels[j]);
      FillChannel(far.get(), j, samples.data());
    }
    live_->ProcessRender(far.get());
    EXPECT_EQ(live_->render_mono_for_testing()[0], c.mono);
    EXPECT_EQ(live_->render_mono_for_testing()[159], c.mono);
  }
}

// A far-end frame longer than the processing frame is cut, logged once.
TEST_F(AecLiveTest, LongFarEndFrameIsCut) {
  AecLiveConfig config = Config(16000, 1, 1);
  ASSERT_TRUE(live_->init_with_config(config));
  VoiceLogCapture log;
  for (int i = 0; i < 3; ++i) {
    auto far = LiveBuffer(480, 2);
    std::vector<int16_t> samples(480, 100);
    FillChannel(far.get(), 0, samples.data());
    FillChannel(far.get(), 1, samples.data());
    live_->ProcessRender(far.get());
  }
  EXPECT_EQ(log.Count(nimbra::kVoiceLogWarning,
                      "far-end frame of 480 samples cut to 160"),
            1u);
  EXPECT_EQ(live_->render_mono_for_testing()[159], 100);
}

TEST_F(AecLiveTest, WithoutCancellerTheFramePassesUntouched) {
  AecLiveConfig config = Config(16000, 2, 0);
  config.aec_enable = false;
  config.ans_enable = false;
  config.agc_enable = false;
  ASSERT_TRUE(live_->init_with_config(config));
  EXPECT_FALSE(live_->aec_created());
  const std::vector<int16_t> a = LiveNoise(160 * 5, 3000.0f, 2);
  const std::vector<int16_t> b = LiveNoise(160 * 5, 3000.0f, 3);
  auto last = Run({a, b}, 160, 5);
  EXPECT_EQ(Channel(*last, 0), std::vector<int16_t>(a.end() - 160, a.end()));
  EXPECT_EQ(Channel(*last, 1), std::vector<int16_t>(b.end() - 160, b.end()));
  EXPECT_EQ(live_->GetStats()->delay_ms, -1);
  EXPECT_EQ(live_->GetSelectedChannel(), 0);
}

// agc_mode 0: the leveler exists but the output equals its input.
TEST_F(AecLiveTest, AgcModeZeroBuildsTheLevelerWithoutRunningIt) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    AecLiveConfig config = Config(48000, 1, 1);
    config.aec_enable = false;
    config.ans_enable = false;
    config.agc_mode = mode;
    ASSERT_TRUE(live_->init_with_config(config));
    EXPECT_NE(live_->leveler_for_testing(), nullptr);
    EXPECT_EQ(live_->agc_active(), mode != 0);
    // Quiet speech-like noise at about -36 dBFS for 3 s.
    const std::vector<int16_t> quiet = LiveNoise(480 * 300, 520.0f, 4);
    auto last = Run({quiet}, 480, 300);
    const std::vector<int16_t> in(quiet.end() - 480, quiet.end());
    if (mode == 0)
      EXPECT_EQ(Channel(*last, 0), in);
    else
      EXPECT_NE(Channel(*last, 0), in);
  }
}

// Mode 2 on a two-channel buffer: both channels carry processed channel 0.
TEST_F(AecLiveTest, ModeTwoCopiesTheProcessedChannel) {
  AecLiveConfig config = Config(16000, 2, 2);
  ASSERT_TRUE(live_->init_with_config(config));
  EXPECT_EQ(live_->aec_channels(), 1);
  const std::vector<int16_t> a = LiveNoise(160 * 20, 3000.0f, 5);
  const std::vector<int16_t> b = LiveNoise(160 * 20, 3000.0f, 6);
  auto last = Run({a, b}, 160, 20);
  EXPECT_EQ(Channel(*last, 0), Channel(*last, 1));
  EXPECT_NE(Channel(*last, 0), std::vector<int16_t>(a.end() - 160, a.end()));
}

// Modes that address channel 1 act as mode 1 on a one-channel buffer: the
// same output as mode 1, nothing read or written past channel 0.
TEST_F(AecLiveTest, SecondChannelModesActAsModeOneOnOneChannel) {
  const std::vector<int16_t> speech = LiveNoise(160 * 30, 3000.0f, 7);
  AecLiveConfig one = Config(16000, 1, 1);
  ASSERT_TRUE(live_->init_with_config(one));
  const std::vector<int16_t> expected = Channel(*Run({speech}, 160, 30), 0);
  for (int mode = 2; mode <= 7; ++mode) {
    SCOPED_TRACE(mode);
    AecLiveConfig config = Config(16000, 1, mode);
    ASSERT_TRUE(live_->init_with_config(config));
    EXPECT_EQ(live_->aec_channels(), 1);
    EXPECT_EQ(live_->GetChannelMode(), mode);
    EXPECT_EQ(Channel(*Run({speech}, 160, 30), 0), expected);
    EXPECT_EQ(live_->GetStats()->channel_mode, mode);
  }
}

TEST_F(AecLiveTest, FailedFrameChecksPassTheFrameUnchanged) {
  AecLiveConfig config = Config(48000, 2, 4);
  ASSERT_TRUE(live_->init_with_config(config));
  struct Case {
    size_t frames;
    size_t channels;
    const char* report;
  };
  const Case cases[] = {
      {480, 1, "va_aeclive_impl, line 283"},
      {160, 2, "va_aeclive_impl, line 284"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    VoiceLogCapture log;
    auto buffer = LiveBuffer(c.frames, c.channels);
    const std::vector<int16_t> in = LiveNoise(c.frames, 3000.0f, 8);
    FillChannel(buffer.get(), 0, in.data());
    live_->aec_live_process_capture(buffer.get());
    EXPECT_EQ(Channel(*buffer, 0), in);
    EXPECT_EQ(log.Count(nimbra::kVoiceLogError, c.report), 1u);
  }
}

// Mode 5: a change of the canceller's choice is logged once with the old
// and the new channel, and later frames log nothing.
TEST_F(AecLiveTest, ModeFiveLogsTheSelectionChangeOnce) {
  AecLiveConfig config = Config(16000, 2, 5);
  ASSERT_TRUE(live_->init_with_config(config));
  ASSERT_EQ(live_->aec_channels(), 2);
  const int frames = 260;
  const std::vector<int16_t> quiet = LiveNoise(160 * frames, 20.0f, 9);
  const std::vector<int16_t> loud = LiveNoise(160 * frames, 3000.0f, 10);
  VoiceLogCapture log;
  auto last = Run({quiet, loud}, 160, frames);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogInfo,
                      "[VexoVoice][NBRAudioPreProcessImpl][::aec_live_process_"
                      "capture] aec_live_get_mic_selected_channel frome"),
            1u);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogInfo,
                      "aec_live_get_mic_selected_channel frome 0 to 1"),
            1u);
  EXPECT_EQ(live_->GetSelectedChannel(), 1);
  EXPECT_EQ(live_->GetStats()->selected_channel, 1);
  EXPECT_EQ(live_->GetStats()->channel_mode, 5);
  EXPECT_GT(live_->GetStats()->selected_mic_level.TotalEnergy(), -1.0);
  // Both outputs carry the selected microphone's result.
  EXPECT_EQ(Channel(*last, 0), Channel(*last, 1));
}

TEST_F(AecLiveTest, SetChannelModeRebuildsTheChain) {
  AecLiveConfig config = Config(16000, 2, 1);
  ASSERT_TRUE(live_->init_with_config(config));
  EXPECT_EQ(live_->aec_channels(), 1);
  EXPECT_TRUE(live_->SetChannelMode(4));
  EXPECT_EQ(live_->GetChannelMode(), 4);
  EXPECT_EQ(live_->aec_channels(), 2);
  EXPECT_TRUE(live_->initialised());
  EXPECT_TRUE(live_->Reconfigure());
  EXPECT_EQ(live_->aec_channels(), 2);
}

TEST_F(AecLiveTest, RefusedQueueDepthFailsTheSetUp) {
  for (int depth : {0, 16384}) {
    SCOPED_TRACE(depth);
    AecLiveConfig config = Config(16000, 1, 1);
    config.render_fifo_depth = depth;
    VoiceLogCapture log;
    EXPECT_FALSE(live_->init_with_config(config));
    EXPECT_FALSE(live_->initialised());
    EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "aec live render queue error"),
              1u);
  }
}

// A canceller that cannot be built fails the set-up: mode 0 with three
// channels asks for a three-channel canceller.
TEST_F(AecLiveTest, CancellerInitFailureFailsTheSetUp) {
  AecLiveConfig config = Config(16000, 3, 0);
  VoiceLogCapture log;
  EXPECT_FALSE(live_->init_with_config(config));
  EXPECT_FALSE(live_->initialised());
  EXPECT_FALSE(live_->aec_created());
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "aec live init error: -2"), 1u);
  EXPECT_EQ(live_->GetStats()->delay_ms, -1);
}

// The ten settings reach the canceller: ANS off at level 0, the delay
// estimator follows aec_enable.
TEST_F(AecLiveTest, SettingsReachTheCanceller) {
  AecLiveConfig config = Config(48000, 1, 1);
  config.ans_level = 0;
  ASSERT_TRUE(live_->init_with_config(config));
  ASSERT_NE(live_->canceller_for_testing(), nullptr);
  EXPECT_EQ(live_->canceller_for_testing()->noise_suppressor_enable, 0);
  EXPECT_EQ(live_->canceller_for_testing()->sample_rate_hz, 48000);
  AecLiveConfig ns_only = Config(16000, 1, 1);
  ns_only.aec_enable = false;
  ASSERT_TRUE(live_->init_with_config(ns_only));
  ASSERT_TRUE(live_->aec_created());
  EXPECT_EQ(live_->canceller_for_testing()->noise_suppressor_enable, 1);
  EXPECT_EQ(live_->canceller_for_testing()->linear_filter_enable, 0);
}

// The render feed and capture processing on two threads, meeting only in
// the far-end queue (the ThreadSanitizer build runs this too).
TEST_F(AecLiveTest, RenderAndCaptureOnTwoThreads) {
  AecLiveConfig config = Config(16000, 2, 4);
  config.rnnoise_enable = true;
  ASSERT_TRUE(live_->init_with_config(config));
  const int frames = 300;
  const std::vector<int16_t> far = LiveNoise(160 * frames, 3000.0f, 11);
  const std::vector<int16_t> near = LiveNoise(160 * frames, 1000.0f, 12);
  std::thread render([&] {
    auto buffer = LiveBuffer(160, 1);
    for (int f = 0; f < frames; ++f) {
      FillChannel(buffer.get(), 0, far.data() + f * 160);
      live_->ProcessRender(buffer.get());
    }
  });
  std::thread capture([&] {
    auto buffer = LiveBuffer(160, 2);
    for (int f = 0; f < frames; ++f) {
      FillChannel(buffer.get(), 0, near.data() + f * 160);
      FillChannel(buffer.get(), 1, near.data() + f * 160);
      live_->aec_live_process_capture(buffer.get());
    }
  });
  render.join();
  capture.join();
  EXPECT_EQ(live_->GetStats()->channel_mode, 4);
  EXPECT_GE(live_->GetStats()->delay_ms, 10);
}

// Mode 3 runs channel 1 as mode 2 runs channel 0, and mode 6 runs the
// combiner's mix of both; all three copy the result to channel 1.
TEST_F(AecLiveTest, ChannelPickingModes) {
  const std::vector<int16_t> a = LiveNoise(160 * 20, 3000.0f, 13);
  const std::vector<int16_t> b = LiveNoise(160 * 20, 3000.0f, 14);
  const auto run_mode = [&](int mode, const std::vector<int16_t>& first,
                            const std::vector<int16_t>& second) {
    AecLiveConfig config = Config(16000, 2, mode);
    EXPECT_TRUE(live_->init_with_config(config));
    auto last = Run({first, second}, 160, 20);
    EXPECT_EQ(Channel(*last, 0), Channel(*last, 1)) << mode;
    return Channel(*last, 0);
  };
  const std::vector<int16_t> mode2 = run_mode(2, b, a);
  EXPECT_EQ(run_mode(3, a, b), mode2);
  const std::vector<int16_t> mode6 = run_mode(6, a, b);
  EXPECT_NE(mode6, run_mode(2, a, b));
  EXPECT_NE(mode6, mode2);
}

// Without a weight table the neural suppressor is not available: the chain
// runs and its output equals the chain without it (at 16 kHz, where no band
// split stands between them).
TEST_F(AecLiveTest, NeuralSuppressorWithoutTableLeavesTheAudio) {
  const std::vector<int16_t> speech = LiveNoise(160 * 10, 3000.0f, 15);
  AecLiveConfig plain = Config(16000, 1, 1);
  ASSERT_TRUE(live_->init_with_config(plain));
  const std::vector<int16_t> expected = Channel(*Run({speech}, 160, 10), 0);
  AecLiveConfig neural = plain;
  neural.rnnoise_enable = true;
  ASSERT_TRUE(live_->init_with_config(neural));
  EXPECT_TRUE(live_->ns_active());
  EXPECT_EQ(Channel(*Run({speech}, 160, 10), 0), expected);
}

}  // namespace
}  // namespace nbr
