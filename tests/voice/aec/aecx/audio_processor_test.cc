// Tests of the AEC3 audio processor and its capture spectral stage, on
// band-split buffers filled directly (no splitting filter involved).
#include "voice/aec/aecx/audio_processor.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/voice_log_capture.h"
#include "voice/aec/aecx/aecx_config.h"
#include "voice/common/voice_audio_buffer.h"
#include "voice/ns/ns_core.h"

namespace nbr {
namespace {

constexpr size_t kApBand = 160;

// A processing buffer of `bands` bands (160 samples each) and `channels`
// channels, split when it has more than one band.
std::unique_ptr<VoiceAudioBuffer> ApBuffer(size_t bands, size_t channels = 1) {
  const size_t frames = bands * kApBand;
  std::unique_ptr<VoiceAudioBuffer> buffer(
      new VoiceAudioBuffer(frames, channels, frames, channels, frames));
  if (bands > 1)
    buffer->SplitBands();
  return buffer;
}

void ApFill(VoiceAudioBuffer* buffer, size_t channel, size_t band, float v) {
  float* x = buffer->BandsOfChannelF(channel)[band];
  for (size_t i = 0; i < kApBand; ++i)
    x[i] = v;
}

// Every band's samples of channel 0, concatenated.
std::vector<float> ApBands(VoiceAudioBuffer* buffer) {
  std::vector<float> out;
  for (size_t b = 0; b < buffer->BandCount(); ++b) {
    const float* x = buffer->BandsOfChannelF(0)[b];
    out.insert(out.end(), x, x + kApBand);
  }
  return out;
}

TEST(AudioProcessorTest, BandsFollowTheRate) {
  struct Case {
    int32_t rate;
    int64_t bands;
  };
  const Case kCases[] = {{8000, 1},  {16000, 1}, {32000, 2},
                         {44100, 2}, {48000, 3}, {0, 0},
                         {22050, 0}, {96000, 0}, {-16000, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rate);
    voice_log_test::VoiceLogCapture log;
    AudioProcessor ap(AecxConfig(), c.rate);
    EXPECT_EQ(ap.band_count(), c.bands);
    EXPECT_EQ(ap.usable(), c.bands > 0);
    EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "unsupported sample rate"),
              c.bands > 0 ? 0u : 1u);
    EXPECT_EQ(ap.echo_remover() != nullptr, c.bands > 0);
  }
}

// An unsupported rate leaves every frame as it is and logs only once.
TEST(AudioProcessorTest, UnsupportedRateStaysInert) {
  voice_log_test::VoiceLogCapture log;
  AudioProcessor ap(AecxConfig(), 24000);
  std::unique_ptr<VoiceAudioBuffer> render = ApBuffer(1);
  std::unique_ptr<VoiceAudioBuffer> capture = ApBuffer(1);
  ApFill(render.get(), 0, 0, 31000.0f);
  ap.SetEchoSuppressionLevel(2);
  ap.SetNoiseSuppressionLevel(3);
  for (int f = 0; f < 20; ++f) {
    ApFill(capture.get(), 0, 0, 1000.0f + f);
    ap.FeedRender(*render, false);
    ap.CheckSaturation(*render);
    ap.ProcessCapture(capture.get(), true, true, false, false);
    for (float v : ApBands(capture.get()))
      ASSERT_EQ(v, 1000.0f + f);
  }
  EXPECT_FALSE(ap.saturated());
  AecxStatistics stats;
  stats.delay_ms = 9;
  ap.GetStatistics(&stats);
  EXPECT_EQ(stats.delay_ms, 0);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(AudioProcessorTest, SaturationStartsAt30050) {
  struct Case {
    float sample;
    size_t channel;
    bool saturated;
  };
  const Case kCases[] = {{30050.0f, 0, true},  {-30050.0f, 0, true},
                         {30049.0f, 0, false}, {-30049.0f, 0, false},
                         {32767.0f, 1, true},  {-30049.9f, 1, false},
                         {-32768.0f, 1, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.sample << " ch " << c.channel);
    AudioProcessor ap(AecxConfig(), 16000);
    std::unique_ptr<VoiceAudioBuffer> buffer = ApBuffer(1, 2);
    ApFill(buffer.get(), 0, 0, 100.0f);
    ApFill(buffer.get(), 1, 0, 100.0f);
    buffer->FullBandF()[c.channel][77] = c.sample;
    ap.CheckSaturation(*buffer);
    EXPECT_EQ(ap.saturated(), c.saturated);
    // The next check starts from false.
    buffer->FullBandF()[c.channel][77] = 0.0f;
    ap.CheckSaturation(*buffer);
    EXPECT_FALSE(ap.saturated());
  }
}

TEST(AudioProcessorTest, SettersStoreAndClamp) {
  AudioProcessor ap(AecxConfig(), 16000);
  EXPECT_EQ(ap.delay_mode(), 1);
  const int32_t kModes[][2] = {{0, 1}, {2, 2}, {3, 3}, {1, 1}};
  for (const auto& m : kModes) {
    ap.SetDelayMode(m[0]);
    EXPECT_EQ(ap.delay_mode(), m[1]);
  }
  const int32_t kLevels[][2] = {{7, 5}, {-2, 0}, {3, 3}, {5, 5}, {0, 0}};
  for (const auto& l : kLevels) {
    ap.SetEchoSuppressionLevel(l[0]);
    EXPECT_EQ(ap.echo_remover()->level(), l[1]);
  }
  EXPECT_FALSE(ap.vad_forced());
  ap.SetNoiseSuppressionLevel(3);
  EXPECT_FALSE(ap.vad_forced());
  EXPECT_EQ(ap.noise_suppressor()->policy, 3);
  ap.SetNoiseSuppressionLevel(4);
  EXPECT_TRUE(ap.vad_forced());
  ap.SetNoiseSuppressionLevel(1);
  EXPECT_TRUE(ap.vad_forced());
  ap.SetVadLevel(3);
  EXPECT_EQ(ap.vad_level(), 3);
  ap.SetVadEnabled(true);
  EXPECT_TRUE(ap.vad_enabled());
  ap.SetProcessingEnabled(false);
  EXPECT_FALSE(ap.processing_enabled());
  ap.SetNoiseSuppressionEnabled(false);
  EXPECT_FALSE(ap.noise_suppression_enabled());
}

TEST(AudioProcessorTest, DeviceChangeResetsOnceAndLogsOnce) {
  voice_log_test::VoiceLogCapture log;
  AudioProcessor ap(AecxConfig(), 16000);
  std::unique_ptr<VoiceAudioBuffer> render = ApBuffer(1);
  std::unique_ptr<VoiceAudioBuffer> capture = ApBuffer(1);
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 2000.0f);
  const std::string line =
      "[VexoVoice][AudioProcessor][::ProcessCapture] Device changed, reset "
      "aecx";
  double converged = 0.0;
  for (int f = 0; f < 300; ++f) {
    float* x = render->BandsOfChannelF(0)[0];
    float* y = capture->BandsOfChannelF(0)[0];
    for (size_t i = 0; i < kApBand; ++i) {
      x[i] = noise(rng);
      y[i] = 0.3f * x[i];
    }
    if (f == 200)
      ap.MarkDeviceChanged();
    ap.FeedRender(*render, false);
    ap.CheckSaturation(*capture);
    ap.ProcessCapture(capture.get(), false, true, false, false);
    double h = 0.0;
    for (const SplitSpectrum& spectrum :
         ap.echo_remover()->subtractor().nlms().coefficients())
      for (float v : spectrum.values)
        h += fabs(v);
    if (f == 199)
      converged = h;
    if (f == 200) {
      // The filters start again from nothing (one adaptation since).
      EXPECT_TRUE(ap.echo_remover()->state().initial_phase());
      EXPECT_LT(h, 0.1 * converged);
    }
    ASSERT_EQ(log.Count(nimbra::kVoiceLogWarning, line), f < 200 ? 0u : 1u)
        << f;
  }
}

// A reference whose queue underruns from the start joins only after its
// first real frame, and then stays through later underruns.
TEST(AudioProcessorTest, FrontLatchWaitsForTheFirstRealFrame) {
  AudioProcessor ap(AecxConfig(), 16000);
  std::unique_ptr<VoiceAudioBuffer> render = ApBuffer(1);
  std::unique_ptr<VoiceAudioBuffer> capture = ApBuffer(1);
  struct Step {
    bool front_underrun, main_underrun;
    bool front_active, main_active;
  };
  const Step kSteps[] = {
      {true, true, false, false}, {true, true, false, false},
      {false, true, true, false}, {true, false, true, false},
      {true, true, true, true},   {true, true, true, true},
  };
  for (const Step& s : kSteps) {
    ap.FeedRender(*render, true);
    ap.FeedRender(*render, false);
    ap.ProcessCapture(capture.get(), true, true, s.front_underrun,
                      s.main_underrun);
    EXPECT_EQ(ap.front_active(), s.front_active);
    EXPECT_EQ(ap.main_active(), s.main_active);
  }
  EXPECT_TRUE(ap.front_started());
  EXPECT_TRUE(ap.main_started());
  EXPECT_TRUE(ap.echo_started());
  EXPECT_NE(ap.front_delay_buffer(), nullptr);
}

TEST(AudioProcessorTest, FirstFrameWithoutReferencesSkipsEchoRemoval) {
  AudioProcessor ap(AecxConfig(), 16000);
  std::unique_ptr<VoiceAudioBuffer> capture = ApBuffer(1);
  ApFill(capture.get(), 0, 0, 500.0f);
  ap.ProcessCapture(capture.get(), false, false, false, false);
  EXPECT_FALSE(ap.echo_started());
  EXPECT_EQ(ap.front_delay_buffer(), nullptr);
  EXPECT_EQ(ap.echo_remover()->log_count(), 0);
}

// The whole stage delays every band by 352 samples: the upper bands
// exactly (gain 1 with both stages off), band 0 within the ripple of the
// overlap-added windows and without its lowest bins.
TEST(AudioProcessorTest, StageDelaysEveryBandBy352Samples) {
  struct Case {
    int64_t capture_delay;
    int delay;
  };
  const Case kCases[] = {{0, 352}, {320, 672}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.delay);
    AecxConfig config;
    config.delay.capture_delay_samples = c.capture_delay;
    AudioProcessor ap(config, 48000);
    ap.SetProcessingEnabled(false);
    ap.SetNoiseSuppressionEnabled(false);
    std::unique_ptr<VoiceAudioBuffer> capture = ApBuffer(3);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> noise(-20000.0f, 20000.0f);
    std::vector<std::vector<float>> in(3), out(3);
    const int kFrames = 60;
    for (int f = 0; f < kFrames; ++f) {
      for (size_t b = 0; b < 3; ++b) {
        float* x = capture->BandsOfChannelF(0)[b];
        for (size_t i = 0; i < kApBand; ++i) {
          const double n = static_cast<double>(f * kApBand + i);
          // Band 0: two tones well above the removed bins.
          x[i] = b == 0 ? static_cast<float>(
                              8000.0 * sin(2.0 * M_PI * 1000.0 * n / 16000.0) +
                              6000.0 * sin(2.0 * M_PI * 2750.0 * n / 16000.0))
                        : noise(rng);
          in[b].push_back(x[i]);
        }
      }
      ap.ProcessCapture(capture.get(), false, false, false, false);
      for (size_t b = 0; b < 3; ++b) {
        const float* y = capture->BandsOfChannelF(0)[b];
        out[b].insert(out[b].end(), y, y + kApBand);
      }
    }
    for (size_t b = 1; b < 3; ++b) {
      for (int n = 0; n < c.delay; ++n)
        ASSERT_EQ(out[b][n], 0.0f) << b << " " << n;
      for (size_t n = c.delay; n < out[b].size(); ++n)
        ASSERT_EQ(out[b][n], in[b][n - c.delay]) << b << " " << n;
    }
    // Band 0 once the overlap has filled: within 2 % of the delayed input.
    double worst = 0.0, off_by_one = 0.0;
    for (size_t n = c.delay + 512; n < out[0].size(); ++n) {
      worst = fmax(worst, fabs(out[0][n] - in[0][n - c.delay]));
      off_by_one = fmax(off_by_one, fabs(out[0][n] - in[0][n - c.delay - 1]));
    }
    EXPECT_LT(worst, 0.02 * 14000.0);
    EXPECT_GT(off_by_one, 0.1 * 14000.0);
  }
}

// Band 0 output beyond the 16-bit range is clamped after the synthesis.
TEST(AudioProcessorTest, OutputIsClampedTo16Bits) {
  AudioProcessor ap(AecxConfig(), 16000);
  ap.SetProcessingEnabled(false);
  ap.SetNoiseSuppressionEnabled(false);
  std::unique_ptr<VoiceAudioBuffer> capture = ApBuffer(1);
  float low = 0.0f, high = 0.0f;
  for (int f = 0; f < 20; ++f) {
    float* x = capture->BandsOfChannelF(0)[0];
    for (size_t i = 0; i < kApBand; ++i)
      x[i] = (i / 4) % 2 ? 90000.0f : -90000.0f;
    ap.ProcessCapture(capture.get(), false, false, false, false);
    for (float v : ApBands(capture.get())) {
      low = fmin(low, v);
      high = fmax(high, v);
    }
  }
  EXPECT_EQ(low, -32768.0f);
  EXPECT_EQ(high, 32767.0f);
}

// A render frame with another band count is replaced by silence (never the
// previous frame again), counted and logged once per 1000.
TEST(AudioProcessorTest, RenderFrameOfAnotherShapeBecomesSilence) {
  voice_log_test::VoiceLogCapture log;
  AudioProcessor ap(AecxConfig(), 32000);
  std::unique_ptr<VoiceAudioBuffer> good = ApBuffer(2);
  std::unique_ptr<VoiceAudioBuffer> bad = ApBuffer(3);
  ApFill(good.get(), 0, 0, 111.0f);
  ApFill(good.get(), 0, 1, 222.0f);
  ApFill(bad.get(), 0, 0, 5.0f);
  ap.FeedRender(*good, false);
  EXPECT_EQ(ap.main_bands()[0][0], 111.0f);
  EXPECT_EQ(ap.main_bands()[1][159], 222.0f);
  ap.FeedRender(*bad, false);
  for (const std::vector<float>& band : ap.main_bands())
    for (float v : band)
      ASSERT_EQ(v, 0.0f);
  ap.FeedRender(*bad, false);
  EXPECT_EQ(ap.dropped_render_frames(), 2);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogWarning, "render frame with 3 bands"),
            1u);
  ap.FeedRender(*good, false);
  EXPECT_EQ(ap.main_bands()[0][5], 111.0f);
}

// Render channels are copied only as far as the band vectors hold them.
TEST(AudioProcessorTest, RenderChannelsAreLimitedToTheSlots) {
  struct Case {
    bool two_channel;
    size_t channels;
    int32_t kept;
  };
  const Case kCases[] = {
      {true, 3, 2}, {true, 2, 2}, {true, 1, 1}, {false, 3, 1}, {false, 2, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.two_channel << " " << c.channels);
    AecxConfig config;
    config.two_channel_render = c.two_channel;
    AudioProcessor ap(config, 48000);
    std::unique_ptr<VoiceAudioBuffer> render = ApBuffer(3, c.channels);
    for (size_t ch = 0; ch < c.channels; ++ch)
      for (size_t b = 0; b < 3; ++b)
        ApFill(render.get(), ch, b, 10.0f * (ch + 1) + b);
    ap.FeedRender(*render, true);
    EXPECT_EQ(ap.front_channels(), c.kept);
    for (size_t b = 0; b < 3; ++b) {
      const std::vector<float>& band = ap.front_bands()[b];
      ASSERT_EQ(band.size(), (c.two_channel ? 2u : 1u) * kApBand);
      for (int32_t ch = 0; ch < c.kept; ++ch)
        EXPECT_EQ(band[ch * kApBand + 7], 10.0f * (ch + 1) + b);
    }
    // A capture frame with the front reference runs the cascade when two
    // channels were kept.
    std::unique_ptr<VoiceAudioBuffer> capture = ApBuffer(3);
    ap.ProcessCapture(capture.get(), true, false, false, false);
  }
}

// A capture frame with another band count is left untouched (logged once).
TEST(AudioProcessorTest, CaptureFrameOfAnotherShapeIsLeftAlone) {
  voice_log_test::VoiceLogCapture log;
  AudioProcessor ap(AecxConfig(), 48000);
  std::unique_ptr<VoiceAudioBuffer> capture = ApBuffer(1);
  for (int f = 0; f < 3; ++f) {
    ApFill(capture.get(), 0, 0, 77.0f);
    ap.ProcessCapture(capture.get(), false, true, false, false);
    for (float v : ApBands(capture.get()))
      ASSERT_EQ(v, 77.0f);
  }
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "left unprocessed"), 1u);
}

// The activity detector runs with either flag; with neither the state keeps
// its start value 2.
TEST(AudioProcessorTest, ActivityDecisionRunsWhenEnabledOrForced) {
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    AudioProcessor ap(AecxConfig(), 16000);
    if (variant == 1)
      ap.SetVadEnabled(true);
    if (variant == 2)
      ap.SetNoiseSuppressionLevel(5);
    std::unique_ptr<VoiceAudioBuffer> capture = ApBuffer(1);
    for (int f = 0; f < 120; ++f) {
      ApFill(capture.get(), 0, 0, 0.0f);
      ap.ProcessCapture(capture.get(), false, false, false, false);
    }
    if (variant == 0) {
      EXPECT_EQ(ap.GetVadState(), 2);
      EXPECT_EQ(ap.vad_probability(), 0.0f);
    } else {
      // The decision replaced the start values (2 with probability 0).
      EXPECT_EQ(ap.vad_probability(), ap.GetVadState() != 0 ? 1.0f : 0.0f);
      EXPECT_EQ(ap.GetVadState() == 2 && ap.vad_probability() == 0.0f, false);
    }
  }
}

// Render and capture calls interleave one capture to two renders (the
// processor records the render buffering twice per frame).
TEST(AudioProcessorTest, CallStatisticsMeasureTheRuns) {
  AudioProcessor ap(AecxConfig(), 16000);
  std::unique_ptr<VoiceAudioBuffer> capture = ApBuffer(1);
  for (int f = 0; f < 10; ++f)
    ap.ProcessCapture(capture.get(), false, true, false, false);
  const CallJitterStats& s = ap.call_stats();
  EXPECT_TRUE(s.proper_call_seen);
  EXPECT_EQ(s.render_run_max, 2);
  EXPECT_EQ(s.render_run_min, 2);
  EXPECT_EQ(s.capture_run_max, 1);
  EXPECT_EQ(s.capture_run_min, 1);
  EXPECT_EQ(s.frames, 9);
  // After 1000 counted frames every figure starts again.
  for (int f = 10; f < 1001; ++f)
    ap.ProcessCapture(capture.get(), false, true, false, false);
  EXPECT_EQ(ap.call_stats().render_run_max, 0);
  EXPECT_EQ(ap.call_stats().render_run_min, CallJitterStats::kUnset);
}

}  // namespace
}  // namespace nbr
