// GainControlImpl and GainControlVolumeProxy on band pointers: defaults,
// parameter refusals, the analog level rules, channel rebuilds, refused
// frames and a channel without an AGC state.
#include "voice/agc/gain_control_impl.h"

#include <gtest/gtest.h>
#include <math.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/engine/not_available.h"
#include "voice/base/voice_log.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"

namespace nimbra {
namespace {

class TestableGainControl : public GainControlImpl {
 public:
  explicit TestableGainControl(pthread_mutex_t* mutex)
      : GainControlImpl(mutex) {}
  using GainControlImpl::channel_records;
  using GainControlImpl::channel_state;
  bool fail_creation = false;

 protected:
  AgcState* CreateState() override {
    return fail_creation ? nullptr : GainControlImpl::CreateState();
  }
};

// One capture frame: `channels` x `bands` x `frames` int16 samples.
class BandFrame {
 public:
  BandFrame(size_t channels, size_t bands, size_t frames)
      : channels_(channels),
        bands_(bands),
        frames_(frames),
        data_(channels * bands * frames),
        pointers_(channels * bands),
        channel_pointers_(channels) {
    for (size_t c = 0; c < channels; ++c) {
      for (size_t b = 0; b < bands; ++b)
        pointers_[c * bands + b] = &data_[(c * bands + b) * frames];
      channel_pointers_[c] = &pointers_[c * bands];
    }
  }
  void FillTone(double amplitude) {
    for (size_t c = 0; c < channels_; ++c) {
      for (size_t b = 0; b < bands_; ++b) {
        for (size_t n = 0; n < frames_; ++n) {
          pointers_[c * bands_ + b][n] = static_cast<int16_t>(
              amplitude * sin(2 * M_PI * 250 * (n + phase_) / 16000.0));
        }
      }
    }
    phase_ += frames_;
  }
  int16_t* const* const* bands() { return channel_pointers_.data(); }
  size_t channels() const { return channels_; }
  size_t num_bands() const { return bands_; }
  size_t frames() const { return frames_; }
  const std::vector<int16_t>& data() const { return data_; }

 private:
  size_t channels_, bands_, frames_;
  size_t phase_ = 0;
  std::vector<int16_t> data_;
  std::vector<int16_t*> pointers_;
  std::vector<int16_t* const*> channel_pointers_;
};

class GainControlImplTest : public testing::Test {
 protected:
  GainControlImplTest() {
    InitRecursiveMutex(&mutex_);
    gc_ = std::make_unique<TestableGainControl>(&mutex_);
  }
  ~GainControlImplTest() override {
    gc_.reset();
    DestroyMutex(&mutex_);
  }
  int Analyze(BandFrame* f) {
    return gc_->AnalyzeCaptureBands(f->bands(), f->channels(), f->num_bands(),
                                    f->frames());
  }
  int Process(BandFrame* f) {
    return gc_->ProcessCaptureBands(f->bands(), f->channels(), f->num_bands(),
                                    f->frames(), false);
  }

  pthread_mutex_t mutex_;
  std::unique_ptr<TestableGainControl> gc_;
};

TEST_F(GainControlImplTest, Defaults) {
  EXPECT_TRUE(gc_->enabled());
  EXPECT_EQ(gc_->mode(), 0);
  EXPECT_EQ(gc_->level_minimum(), 0);
  EXPECT_EQ(gc_->level_maximum(), 255);
  EXPECT_EQ(gc_->target_level(), 3);
  EXPECT_EQ(gc_->compression_gain(), 9);
  EXPECT_TRUE(gc_->limiter_enabled());
  EXPECT_FALSE(gc_->saturation_warning());
  EXPECT_EQ(gc_->analog_level(), 0);
  EXPECT_EQ(gc_->channel_records(), 0u);
}

TEST_F(GainControlImplTest, LevelMustBeGivenInAnalogMode) {
  gc_->initialize(1, 16000);
  BandFrame frame(1, 1, 160);
  frame.FillTone(3000);
  const std::vector<int16_t> before = frame.data();
  ASSERT_EQ(Analyze(&frame), 0);
  EXPECT_EQ(Process(&frame), kGainControlLevelNotGiven);
  EXPECT_EQ(frame.data(), before);
  // A refused level still counts as given.
  EXPECT_EQ(gc_->set_analog_level(300), kGainControlBadParameter);
  EXPECT_EQ(gc_->analog_level(), 0);
  EXPECT_EQ(Process(&frame), 0);
  // Modes 1 and 2 need no level.
  for (int mode : {1, 2}) {
    ASSERT_EQ(gc_->set_mode(mode), 0);
    ASSERT_EQ(Analyze(&frame), 0);
    EXPECT_EQ(Process(&frame), 0) << mode;
  }
}

TEST_F(GainControlImplTest, RefusedParametersChangeNothing) {
  gc_->initialize(1, 16000);
  const struct {
    const char* what;
    int (*call)(GainControl*);
  } cases[] = {
      {"mode 3", [](GainControl* g) { return g->set_mode(3); }},
      {"mode -1", [](GainControl* g) { return g->set_mode(-1); }},
      {"target 32", [](GainControl* g) { return g->set_target_level(32); }},
      {"target -1", [](GainControl* g) { return g->set_target_level(-1); }},
      {"gain 91", [](GainControl* g) { return g->set_compression_gain(91); }},
      {"gain -1", [](GainControl* g) { return g->set_compression_gain(-1); }},
      {"limits 10,5",
       [](GainControl* g) { return g->set_level_limits(10, 5); }},
      {"limits -1,5",
       [](GainControl* g) { return g->set_level_limits(-1, 5); }},
      {"limits 0,65536",
       [](GainControl* g) { return g->set_level_limits(0, 65536); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(gc_.get()), kGainControlBadParameter) << c.what;
    EXPECT_EQ(gc_->mode(), 0) << c.what;
    EXPECT_EQ(gc_->target_level(), 3) << c.what;
    EXPECT_EQ(gc_->compression_gain(), 9) << c.what;
    EXPECT_EQ(gc_->level_minimum(), 0) << c.what;
    EXPECT_EQ(gc_->level_maximum(), 255) << c.what;
  }
  EXPECT_EQ(gc_->set_level_limits(0, 65535), 0);
  EXPECT_EQ(gc_->level_maximum(), 65535);
  EXPECT_EQ(gc_->set_compression_gain(90), 0);
  EXPECT_EQ(gc_->set_target_level(31), 0);
  // The AGC core's state follows the accepted configuration.
  AgcConfig config;
  ASSERT_EQ(agc_get_config(gc_->channel_state(0), &config), 0);
  EXPECT_EQ(config.compression_gain_db, 90);
  EXPECT_EQ(config.target_level_dbfs, 31);
}

TEST_F(GainControlImplTest, ChannelLevelsAverageTruncating) {
  gc_->initialize(2, 16000);
  ASSERT_EQ(gc_->channel_records(), 2u);
  ASSERT_EQ(gc_->set_analog_level(100), 0);
  BandFrame frame(2, 1, 160);
  frame.FillTone(2000);
  ASSERT_EQ(Analyze(&frame), 0);
  // Channel 1 already holds 101 and sees 100 again as no user change.
  AgcState* second = gc_->channel_state(1);
  second->first_call = 1;
  second->mic_vol = 101;
  second->last_in_mic_level = 100;
  ASSERT_EQ(Process(&frame), 0);
  EXPECT_EQ(gc_->analog_level(), 100);  // (100 + 101) / 2
}

TEST_F(GainControlImplTest, ChannelCountChangeRebuildsStates) {
  gc_->initialize(1, 16000);
  ASSERT_EQ(gc_->set_analog_level(128), 0);
  BandFrame stereo(2, 1, 160);
  stereo.FillTone(1000);
  ASSERT_EQ(Analyze(&stereo), 0);
  EXPECT_EQ(gc_->channel_records(), 2u);
  EXPECT_EQ(gc_->channel_state(1)->init_flag, kAgcInitFlag);
  EXPECT_EQ(Process(&stereo), 0);
}

TEST_F(GainControlImplTest, BeforeInitializeSettersOnlyStore) {
  EXPECT_EQ(gc_->set_enabled(false), 0);
  EXPECT_EQ(gc_->set_enabled(true), 0);
  EXPECT_EQ(gc_->set_mode(1), 0);
  EXPECT_EQ(gc_->set_level_limits(10, 200), 0);
  EXPECT_EQ(gc_->channel_records(), 0u);
  EXPECT_EQ(gc_->mode(), 1);
  EXPECT_EQ(gc_->level_minimum(), 10);
  gc_->initialize(1, 16000);
  ASSERT_EQ(gc_->channel_records(), 1u);
  EXPECT_EQ(gc_->channel_state(0)->mode, kAgcModeAdaptiveDigital);
}

TEST_F(GainControlImplTest, OffPassesFramesAndKeepsStates) {
  gc_->initialize(1, 16000);
  ASSERT_EQ(gc_->set_enabled(false), 0);
  BandFrame frame(1, 1, 160);
  frame.FillTone(3000);
  const std::vector<int16_t> before = frame.data();
  EXPECT_EQ(Analyze(&frame), 0);
  EXPECT_EQ(Process(&frame), 0);
  EXPECT_EQ(frame.data(), before);
  EXPECT_EQ(gc_->channel_records(), 1u);
}

int g_refused_frame_lines = 0;
void CountWarnings(int level, const char* /*text*/) {
  if (level == kVoiceLogWarning)
    ++g_refused_frame_lines;
}

TEST_F(GainControlImplTest, RefusedFrameShapePassesUnchanged) {
  VoiceLogHandler* slot = GetVoiceLogHandler();
  const VoiceLogHandler saved = *slot;
  *slot = CountWarnings;
  g_refused_frame_lines = 0;
  gc_->initialize(1, 48000);
  ASSERT_EQ(gc_->set_analog_level(100), 0);
  BandFrame wrong(1, 1, 480);  // a 48 kHz frame that was not split
  wrong.FillTone(3000);
  const std::vector<int16_t> before = wrong.data();
  EXPECT_EQ(Analyze(&wrong), kGainControlCoreError);
  EXPECT_EQ(Process(&wrong), kGainControlCoreError);
  EXPECT_EQ(wrong.data(), before);
  *slot = saved;
  EXPECT_EQ(g_refused_frame_lines, 1);  // logged once
  BandFrame split(1, 3, 160);
  split.FillTone(3000);
  EXPECT_EQ(Analyze(&split), 0);
  EXPECT_EQ(Process(&split), 0);
}

TEST_F(GainControlImplTest, ChannelWithoutStateAnswersMinusOne) {
  gc_->fail_creation = true;
  gc_->initialize(1, 16000);
  ASSERT_EQ(gc_->channel_records(), 1u);
  EXPECT_EQ(gc_->channel_state(0), nullptr);
  ASSERT_EQ(gc_->set_analog_level(100), 0);
  BandFrame frame(1, 1, 160);
  frame.FillTone(3000);
  const std::vector<int16_t> before = frame.data();
  EXPECT_EQ(Analyze(&frame), kGainControlCoreError);
  EXPECT_EQ(Process(&frame), kGainControlCoreError);
  EXPECT_EQ(frame.data(), before);
  EXPECT_EQ(gc_->set_compression_gain(20), 0);  // nothing to configure
  gc_->process_render(frame.data().data(), 160);
}

TEST_F(GainControlImplTest, RenderFeedsTheFarEndDetector) {
  gc_->initialize(1, 16000);
  std::vector<int16_t> render(160, 500);
  for (int i = 0; i < 12; ++i)
    gc_->process_render(render.data(), render.size());
  EXPECT_EQ(gc_->channel_state(0)->digital.vad_far.counter, 15);
}

TEST(GainControlVolumeProxyTest, ForwardsQueriesKeepsVolumeRefusesSetters) {
  pthread_mutex_t mutex;
  InitRecursiveMutex(&mutex);
  {
    GainControlImpl gc(&mutex);
    gc.initialize(1, 16000);
    ASSERT_EQ(gc.set_mode(2), 0);
    ASSERT_EQ(gc.set_compression_gain(15), 0);
    GainControlVolumeProxy proxy(&gc);
    vexo::ResetNotAvailableReportsForTesting();
    EXPECT_EQ(proxy.mode(), 0);
    EXPECT_EQ(proxy.compression_gain(), 15);
    EXPECT_EQ(proxy.target_level(), 3);
    EXPECT_TRUE(proxy.limiter_enabled());
    EXPECT_EQ(proxy.level_maximum(), 255);
    EXPECT_EQ(proxy.set_mode(1), -1);
    EXPECT_EQ(proxy.set_target_level(10), -1);
    EXPECT_EQ(proxy.set_compression_gain(20), -1);
    EXPECT_EQ(proxy.set_limiter_enabled(false), -1);
    EXPECT_EQ(proxy.set_level_limits(1, 2), -1);
    EXPECT_EQ(gc.mode(), 2);
    EXPECT_EQ(gc.target_level(), 3);
    EXPECT_EQ(gc.compression_gain(), 15);
    EXPECT_TRUE(gc.limiter_enabled());
    EXPECT_EQ(gc.level_minimum(), 0);
    // The volume is the proxy's own, without a range check.
    EXPECT_EQ(proxy.set_analog_level(70000), 0);
    EXPECT_EQ(proxy.analog_level(), 70000);
    MicVolumeAccess* access = &proxy;
    access->set_mic_volume(42);
    EXPECT_EQ(access->mic_volume(), 42);
    EXPECT_EQ(proxy.analog_level(), 42);
    EXPECT_EQ(gc.analog_level(), 0);
    EXPECT_EQ(proxy.set_enabled(false), 0);
    EXPECT_FALSE(gc.enabled());
  }
  DestroyMutex(&mutex);
}

}  // namespace
}  // namespace nimbra

namespace nimbra {
namespace {

// Settings from a configuration thread and the volume from a device thread
// while the capture thread processes: the capture mutex and the proxy's
// atomic volume keep them apart.
TEST(GainControlConcurrencyTest, SettersVolumeAndCaptureOnThreeThreads) {
  pthread_mutex_t mutex;
  InitRecursiveMutex(&mutex);
  {
    GainControlImpl gc(&mutex);
    gc.initialize(1, 16000);
    GainControlVolumeProxy proxy(&gc);
    std::atomic<bool> stop{false};
    std::thread config([&] {
      int i = 0;
      while (!stop.load()) {
        gc.set_compression_gain(i % 30);
        gc.set_target_level(i % 10);
        gc.set_analog_level(i % 256);
        ++i;
      }
    });
    std::thread device([&] {
      int i = 0;
      while (!stop.load())
        proxy.set_mic_volume(i++ % 256);
    });
    std::vector<int16_t> band(160);
    int16_t* bands[1] = {band.data()};
    int16_t* const* channels[1] = {bands};
    for (int f = 0; f < 300; ++f) {
      for (size_t n = 0; n < band.size(); ++n)
        band[n] = static_cast<int16_t>(2000 * sin(0.1 * (f * 160 + n)));
      gc.set_analog_level(proxy.mic_volume());
      EXPECT_EQ(gc.AnalyzeCaptureBands(channels, 1, 1, 160), 0);
      const int rc = gc.ProcessCaptureBands(channels, 1, 1, 160, false);
      EXPECT_TRUE(rc == 0 || rc == kGainControlLevelNotGiven) << rc;
    }
    stop.store(true);
    config.join();
    device.join();
  }
  DestroyMutex(&mutex);
}

}  // namespace
}  // namespace nimbra

namespace nimbra {
namespace {

// The buffer-taking entries use the buffer's bands of each channel: at
// 48 kHz three bands of 160 samples.
TEST(GainControlAudioBufferTest, ProcessesTheSplitBands) {
  pthread_mutex_t mutex;
  InitRecursiveMutex(&mutex);
  {
    GainControlImpl gc(&mutex);
    gc.initialize(1, 48000);
    ASSERT_EQ(gc.set_mode(2), 0);  // fixed digital: gains a quiet frame
    nbr::VoiceAudioBuffer audio(480, 1, 480, 1, 480);
    ASSERT_EQ(audio.BandCount(), 3u);
    ASSERT_EQ(audio.FramesPerBand(), 160u);
    double before = 0;
    double after = 0;
    for (int f = 0; f < 50; ++f) {
      int16_t* const* bands = audio.BandsOfChannelI16(0);
      for (size_t n = 0; n < 160; ++n)
        bands[0][n] = static_cast<int16_t>(300 * sin(0.2 * (f * 160 + n)));
      for (size_t n = 0; n < 160; ++n)
        before += std::abs(bands[0][n]);
      ASSERT_EQ(gc.analyze_capture(&audio), 0);
      ASSERT_EQ(gc.process_capture(&audio, false), 0);
      const int16_t* const* out = audio.BandsOfChannelI16Const(0);
      for (size_t n = 0; n < 160; ++n)
        after += std::abs(out[0][n]);
    }
    EXPECT_GT(after, before * 1.5);
    std::vector<int16_t> packed(3, 1);
    gc.pack_render(&audio, &packed);
    EXPECT_EQ(packed.size(), 160u);
  }
  DestroyMutex(&mutex);
}

}  // namespace
}  // namespace nimbra
