#include "voice/ns/rnnoise_suppression_impl.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "base/engine/not_available.h"
#include "tests/voice/voice_log_capture.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"

namespace nbr {
namespace {

using voice_log_test::VoiceLogCapture;

std::shared_ptr<const DenoiserWeights> SeededTable(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(-40, 40);
  std::vector<int8_t> values(DenoiserWeights::kValueCount);
  for (int8_t& v : values) {
    v = static_cast<int8_t>(u(rng));
  }
  const std::vector<uint8_t> file = DenoiserWeights::EncodeFile(values.data());
  return DenoiserWeights::Parse(file.data(), file.size());
}

class RNNoiseSuppressionTest : public testing::Test {
 protected:
  RNNoiseSuppressionTest() { nimbra::InitRecursiveMutex(&lock_); }
  ~RNNoiseSuppressionTest() override { pthread_mutex_destroy(&lock_); }

  // Fills every channel's full band with noise of `amplitude`.
  void FillNoise(VoiceAudioBuffer* buffer, int amplitude) {
    std::uniform_int_distribution<int> u(-amplitude, amplitude);
    for (size_t c = 0; c < buffer->ChannelCount(); ++c) {
      int16_t* s = buffer->FullBandI16()[c];
      for (size_t i = 0; i < buffer->FrameCount(); ++i) {
        s[i] = static_cast<int16_t>(u(rng_));
      }
    }
  }
  static std::vector<int16_t> Channel(const VoiceAudioBuffer& buffer,
                                      size_t c) {
    const int16_t* s = buffer.FullBandI16Const()[c];
    return std::vector<int16_t>(s, s + buffer.FrameCount());
  }

  pthread_mutex_t lock_;
  std::mt19937 rng_{17};
};

TEST_F(RNNoiseSuppressionTest, NewInstanceIsDisabledAndLeavesAudioAlone) {
  RNNoiseSuppressionImpl ns(&lock_, SeededTable(1));
  EXPECT_FALSE(ns.IsEnabled());
  EXPECT_EQ(ns.GetLevel(), 1);
  EXPECT_EQ(ns.GetSuppressionDb(), 1.0f);
  VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
  FillNoise(&buffer, 5000);
  const std::vector<int16_t> before = Channel(buffer, 0);
  EXPECT_EQ(ns.Process(&buffer), std::vector<int32_t>({0}));
  EXPECT_EQ(Channel(buffer, 0), before);
  EXPECT_EQ(ns.StateCount(), 0u);
}

TEST_F(RNNoiseSuppressionTest, LevelsClampToZeroThroughThree) {
  RNNoiseSuppressionImpl ns(&lock_, SeededTable(1));
  const struct {
    int32_t in;
    int32_t out;
  } cases[] = {{-5, 0}, {0, 0}, {2, 2}, {3, 3}, {9, 3}};
  for (const auto& c : cases) {
    ns.SetLevel(c.in);
    EXPECT_EQ(ns.GetLevel(), c.out) << c.in;
  }
}

TEST_F(RNNoiseSuppressionTest, EnablingBuildsFreshStatesOnlyOnChange) {
  VoiceLogCapture log;
  RNNoiseSuppressionImpl ns(&lock_, SeededTable(2));
  ns.Initialize(1);
  EXPECT_EQ(ns.StateCount(), 0u);  // disabled: no states
  EXPECT_EQ(ns.SetEnabled(true), 0);
  ASSERT_EQ(ns.StateCount(), 1u);
  const DenoiserState* first = ns.StateForTesting(0);
  EXPECT_EQ(ns.SetEnabled(true), 0);
  EXPECT_EQ(ns.StateForTesting(0), first);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogInfo,
                      "[VexoVoice][RNNoiseSuppressionImpl][::Initialize] "
                      "Initialize RNNoise suppression. Channels:1, "
                      "Enabled:1"),
            1u);

  VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
  for (int f = 0; f < 3; ++f) {
    FillNoise(&buffer, 8000);
    ns.Process(&buffer);
  }
  EXPECT_EQ(ns.StateForTesting(0)->cepstral_index, 3);
  EXPECT_EQ(ns.SetEnabled(false), 0);
  EXPECT_EQ(ns.StateCount(), 0u);
  EXPECT_EQ(ns.SetEnabled(true), 0);
  ASSERT_EQ(ns.StateCount(), 1u);
  DenoiserState zero;
  std::memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(std::memcmp(ns.StateForTesting(0), &zero, sizeof(zero)), 0);
}

TEST_F(RNNoiseSuppressionTest, ChannelsWithoutAStatePassUnchangedLoggedOnce) {
  VoiceLogCapture log;
  RNNoiseSuppressionImpl ns(&lock_, SeededTable(3));
  ns.SetEnabled(true);
  // Before any Initialize: no states, every channel passes.
  VoiceAudioBuffer buffer(160, 2, 160, 2, 160);
  FillNoise(&buffer, 8000);
  std::vector<int16_t> ch0 = Channel(buffer, 0);
  std::vector<int16_t> ch1 = Channel(buffer, 1);
  EXPECT_EQ(ns.Process(&buffer), std::vector<int32_t>({0, 0}));
  EXPECT_EQ(Channel(buffer, 0), ch0);
  EXPECT_EQ(Channel(buffer, 1), ch1);

  // One state for a two-channel buffer: channel 1 passes with flag 0.
  ns.Initialize(1);
  for (int f = 0; f < 4; ++f) {
    FillNoise(&buffer, 8000);
    ch0 = Channel(buffer, 0);
    ch1 = Channel(buffer, 1);
    const std::vector<int32_t> flags = ns.Process(&buffer);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[1], 0);
    EXPECT_NE(Channel(buffer, 0), ch0);
    EXPECT_EQ(Channel(buffer, 1), ch1);
  }
  EXPECT_EQ(log.Count(nimbra::kVoiceLogWarning, "has no denoiser state"), 1u);
}

TEST_F(RNNoiseSuppressionTest, WithoutAWeightTableItIsNotAvailable) {
  UnloadDenoiserWeights();
  vexo::ResetNotAvailableReportsForTesting();
  RNNoiseSuppressionImpl ns(&lock_);
  ns.SetEnabled(true);
  ns.Initialize(1);
  EXPECT_EQ(ns.GetSuppressionDb(), 0.f);
  VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
  for (int f = 0; f < 3; ++f) {
    FillNoise(&buffer, 8000);
    const std::vector<int16_t> before = Channel(buffer, 0);
    EXPECT_EQ(ns.Process(&buffer), std::vector<int32_t>({0}));
    EXPECT_EQ(Channel(buffer, 0), before);
  }
  // Reported once already: a further report of the same operation is quiet.
  EXPECT_FALSE(vexo::ReportNotAvailable("RNNoiseSuppressionImpl", "Process"));

  // A table loaded later takes effect at the next Initialize.
  const std::vector<int8_t> values(DenoiserWeights::kValueCount, 1);
  const std::vector<uint8_t> file = DenoiserWeights::EncodeFile(values.data());
  ASSERT_TRUE(LoadDenoiserWeightsFromMemory(file.data(), file.size()));
  ns.Initialize(1);
  EXPECT_EQ(ns.GetSuppressionDb(), 1.0f);
  FillNoise(&buffer, 8000);
  const std::vector<int16_t> before = Channel(buffer, 0);
  ns.Process(&buffer);
  EXPECT_NE(Channel(buffer, 0), before);
  UnloadDenoiserWeights();
}

TEST_F(RNNoiseSuppressionTest, The200thCallRefreshesTheSuppressionFigure) {
  auto table = SeededTable(4);
  RNNoiseSuppressionImpl ns(&lock_, table);
  ns.SetEnabled(true);
  ns.Initialize(1);
  ns.SetLevel(2);
  // A reference state fed the same frames gives the per-call energies.
  DenoiserState* reference = CreateDenoiserState();
  VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
  double in_sum = 0;
  double out_sum = 0;
  float in_sum_f = 0.f;
  float out_sum_f = 0.f;
  for (int call = 1; call <= 400; ++call) {
    FillNoise(&buffer, call % 3 == 0 ? 12000 : 3000);
    std::vector<int16_t> copy = Channel(buffer, 0);
    int16_t* view[1] = {copy.data()};
    float ie = 0.f;
    float oe = 0.f;
    int32_t flag = 0;
    DenoiseFrame(reference, table.get(), view, 1, view, &ie, &oe, 2, &flag);
    const std::vector<int32_t> flags = ns.Process(&buffer);
    ASSERT_EQ(flags[0], flag);
    ASSERT_EQ(Channel(buffer, 0), copy);
    if (call % 200 != 0) {
      in_sum_f += ie;
      out_sum_f += oe;
      in_sum += ie;
      out_sum += oe;
      if (call < 200) {
        ASSERT_EQ(ns.GetSuppressionDb(), 1.0f) << call;
      }
    } else {
      const double expected =
          10 * std::log10((in_sum_f + 1e-20) / (out_sum_f + 1e-20));
      EXPECT_NEAR(ns.GetSuppressionDb(), expected, 1e-4) << call;
      EXPECT_NEAR(expected, 10 * std::log10(in_sum / out_sum), 0.01);
      in_sum = out_sum = 0;
      in_sum_f = out_sum_f = 0.f;
    }
  }
  DestroyDenoiserState(reference);
}

TEST_F(RNNoiseSuppressionTest, SilenceReportsZeroDb) {
  RNNoiseSuppressionImpl ns(&lock_, SeededTable(5));
  ns.SetEnabled(true);
  ns.Initialize(1);
  VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
  for (int call = 0; call < 200; ++call) {
    for (size_t i = 0; i < 160; ++i) {
      buffer.FullBandI16()[0][i] = 0;
    }
    EXPECT_EQ(ns.Process(&buffer), std::vector<int32_t>({1}));
  }
  EXPECT_EQ(ns.GetSuppressionDb(), 0.f);
}

// The form that writes into the caller's vector denoises as Process does,
// resizes the vector to the buffer's channels and empties it for no buffer.
TEST_F(RNNoiseSuppressionTest, ProcessIntoMatchesProcess) {
  RNNoiseSuppressionImpl by_value(&lock_, SeededTable(9));
  RNNoiseSuppressionImpl into(&lock_, SeededTable(9));
  for (RNNoiseSuppressionImpl* ns : {&by_value, &into}) {
    ns->SetEnabled(true);
    ns->Initialize(2);
  }
  VoiceAudioBuffer a(160, 2, 160, 2, 160);
  VoiceAudioBuffer b(160, 2, 160, 2, 160);
  std::vector<int32_t> flags = {7, 7, 7, 7};
  for (int call = 0; call < 50; ++call) {
    FillNoise(&a, call < 25 ? 0 : 3000);
    for (size_t c = 0; c < 2; ++c) {
      std::copy(a.FullBandI16Const()[c], a.FullBandI16Const()[c] + 160,
                b.FullBandI16()[c]);
    }
    const std::vector<int32_t> expected = by_value.Process(&a);
    into.ProcessInto(&b, &flags);
    ASSERT_EQ(flags, expected) << call;
    ASSERT_EQ(Channel(b, 0), Channel(a, 0)) << call;
    ASSERT_EQ(Channel(b, 1), Channel(a, 1)) << call;
  }
  into.ProcessInto(nullptr, &flags);
  EXPECT_TRUE(flags.empty());
  into.ProcessInto(&b, nullptr);  // nowhere to write: nothing happens
}

TEST_F(RNNoiseSuppressionTest, LevelThreeMutesTheUpperBandsOfA48kHzBuffer) {
  RNNoiseSuppressionImpl ns(&lock_, SeededTable(6));
  ns.SetEnabled(true);
  ns.Initialize(1);
  ns.SetLevel(3);
  VoiceAudioBuffer buffer(480, 1, 480, 1, 480);
  ASSERT_EQ(buffer.BandCount(), 3u);
  for (int f = 0; f < 3; ++f) {
    FillNoise(&buffer, 10000);
    buffer.SplitBands();
    ns.Process(&buffer);
    const int16_t* const* bands = buffer.BandsOfChannelI16Const(0);
    for (size_t band = 1; band < 3; ++band) {
      for (size_t i = 0; i < 160; ++i) {
        ASSERT_EQ(bands[band][i], 0) << band << "," << i;
      }
    }
  }
}

TEST_F(RNNoiseSuppressionTest, BandsOtherThan160SamplesPassUnchanged) {
  VoiceLogCapture log;
  RNNoiseSuppressionImpl ns(&lock_, SeededTable(8));
  ns.SetEnabled(true);
  ns.Initialize(1);
  VoiceAudioBuffer buffer(80, 1, 80, 1, 80);  // 8 kHz
  ASSERT_EQ(buffer.FramesPerBand(), 80u);
  for (int f = 0; f < 3; ++f) {
    FillNoise(&buffer, 8000);
    const std::vector<int16_t> before = Channel(buffer, 0);
    EXPECT_EQ(ns.Process(&buffer), std::vector<int32_t>({0}));
    EXPECT_EQ(Channel(buffer, 0), before);
  }
  EXPECT_EQ(log.Count(nimbra::kVoiceLogWarning, "bands of 80 samples"), 1u);
  EXPECT_EQ(ns.StateForTesting(0)->cepstral_index, 0);
}

// The statistics thread reads the figure and the settings thread changes
// the level while the capture thread processes (run under ThreadSanitizer).
TEST_F(RNNoiseSuppressionTest, StatisticsAndSettingsWhileCaptureRuns) {
  RNNoiseSuppressionImpl ns(&lock_, SeededTable(7));
  ns.SetEnabled(true);
  ns.Initialize(1);
  std::atomic<bool> done{false};
  std::thread capture([&] {
    VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> u(-6000, 6000);
    for (int call = 0; call < 450; ++call) {
      for (size_t i = 0; i < 160; ++i) {
        buffer.FullBandI16()[0][i] = static_cast<int16_t>(u(rng));
      }
      ns.Process(&buffer);
    }
    done.store(true);
  });
  float last = 1.f;
  int32_t level = 0;
  while (!done.load()) {
    last = ns.GetSuppressionDb();
    ns.SetLevel(level++ % 4);
    (void)ns.GetLevel();
    std::this_thread::yield();
  }
  capture.join();
  EXPECT_TRUE(std::isfinite(last));
  EXPECT_NE(ns.GetSuppressionDb(), 1.0f);  // refreshed twice
}

}  // namespace
}  // namespace nbr
