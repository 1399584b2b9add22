// The audio manager's mixing manager over the real aux sources: what it
// starts reaches the process-wide aux stream manager that the audio file
// node pulls every 10 ms, compared with ffmpeg's decode of the same file;
// and, with an audio engine in the context, a playback mixing, a sound
// effect and the playback device tests that the engine's external playout
// device plays.
#include "engine/audio_mixing/audio_mixing_aux_streams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/device/audio_device_parameters.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/va_audio_aux_interface.h"
#include "audio/va_audio_aux_manager.h"
#include "audio/vexo_audio_engine_component.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/audio/audio_device_manager.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/audio_mixing/audio_effect_player.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "stats/traces/callback_names.h"
#include "tests/audio/engine/vae_engine_settle.h"
#include "tests/audio/mix/aux_fixtures.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_audio_mixing_manager.h"

namespace vexo {
namespace {

using aux_test_fixtures::FfmpegDecode;
using aux_test_fixtures::Fixture;
using aux_test_fixtures::FixtureDir;

const SourceLocation kAuxStreamsTestHere("audio_mixing_aux_streams_test", 1);

std::string StateText(int id, int state, int error) {
  return "state " + std::to_string(id) + " " + std::to_string(state) + " " +
         std::to_string(error);
}

// Run without and with the audio engine in slot 13: without it the mixing
// streams drive their aux sources themselves, with it they are the engine's
// own streams; the audio reaching the aux stream manager is the same.
class MixingOverAuxSourcesTest : public ::testing::TestWithParam<bool> {
 protected:
  virtual bool WithAudioEngine() const { return GetParam(); }
  void SetUp() override {
    std::string error;
    ASSERT_FALSE(FixtureDir(&error).empty()) << error;
    if (WithAudioEngine()) {
      CreateAudioEngineComponent(context_, true, false);
      audio_ = context_.GetComponentAs<VexoAudioEngineImp>(13);
      ASSERT_TRUE(audio_);
    }
    context_.InitRuntime();
    MessageBus::SubscribeAnonymous(
        kBusEngineCallback,
        [this](const BusMessage& m) {
          Record(StateText(BusValueAt<int32_t>(m, 2), BusValueAt<int32_t>(m, 3),
                           BusValueAt<int32_t>(m, 4)));
        },
        context_);
    MessageBus::SubscribeAnonymous(
        kBusEngineCallback,
        [this](const BusMessage& m) {
          const int32_t* name = BusParamByName<int32_t>(m, "callback_name");
          const int32_t* id = BusParamByName<int32_t>(m, "sound_id");
          if (name != nullptr && *name == kOnAudioEffectFinished && id)
            Record("effect finished " + std::to_string(*id));
        },
        context_);
    MessageBus::SubscribeAnonymous(
        kBusEngineDataCallback,
        [this](const BusMessage&) {
          std::lock_guard<std::mutex> lock(mutex_);
          ++progress_reports_;
        },
        context_);
    audio_manager_ = std::make_unique<RtcAudioManager>(context_);
    audio_manager_->Startup();
    mixing_ = audio_manager_->GetAudioMixingManager();
    ASSERT_NE(mixing_, nullptr);
  }
  void TearDown() override {
    audio_manager_.reset();
    audio_.reset();
    if (WithAudioEngine())
      DestroyAudioEngineComponent(context_);
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
    EXPECT_EQ(nbr::VaeAuxManager::instance()->stream_count(), 0u);
  }

  void Record(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  bool Seen(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& e : events_) {
      if (e == event)
        return true;
    }
    return false;
  }
  void Drain() {
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    ASSERT_TRUE(queue && queue->PostTaskAndWait(kAuxStreamsTestHere, [] {}));
  }
  // Waits (a bound against hangs, not a timing check) for `event`.
  bool WaitFor(const std::string& event) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      Drain();
      if (Seen(event))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::vector<std::string> Events() {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  // Pulls the publish buffers as the audio file node does until `done`
  // is seen; returns the samples of every buffer.
  std::vector<int16_t> PullPublishUntil(const std::string& done) {
    std::vector<int16_t> pulled;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      nbr::NBRBufferBatch batch;
      nbr::NBRAudioPullRequest request;
      request.sample_rate = 48000;
      request.channels = 2;
      nbr::VaeAuxManager::instance()->pull_publish_buffers(batch, request);
      if (batch.empty()) {
        Drain();
        if (Seen(done))
          break;
        std::this_thread::yield();
        continue;
      }
      for (const auto& buffer : batch) {
        nbr::NBRAudioFrame* frame =
            nbr::NBRAudioFrameMemory::FrameOf(buffer->memory(0));
        if (frame == nullptr)
          continue;
        pulled.insert(pulled.end(), frame->data(),
                      frame->data() +
                          frame->samples_per_channel() * frame->num_channels());
      }
    }
    return pulled;
  }

  EngineContextRef context_;
  std::shared_ptr<VexoAudioEngineImp> audio_;
  std::unique_ptr<RtcAudioManager> audio_manager_;
  vexortc::IAudioMixingManager* mixing_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> events_;
  int progress_reports_ = 0;
};

TEST_P(MixingOverAuxSourcesTest, StartedFileReachesThePublishedAudio) {
  const std::string path = Fixture("sine48_stereo.wav");
  vexortc::AudioMixingConfig config;
  config.type = vexortc::kAudioMixingTypePublish;
  config.play_count = 1;
  config.position = 0;
  config.callback_on_progress_interval = 1;
  mixing_->startAudioMixing(3, path.c_str(), config);
  ASSERT_TRUE(WaitFor(StateText(3, vexortc::kAudioMixingStatePlaying, 0)));
  EXPECT_EQ(mixing_->getAudioMixingDuration(3), 2000);

  const std::vector<int16_t> pulled =
      PullPublishUntil(StateText(3, vexortc::kAudioMixingStateFinished, 0));
  ASSERT_TRUE(WaitFor(StateText(3, vexortc::kAudioMixingStateFinished, 0)));
  const std::vector<int16_t> expected = FfmpegDecode(path);
  ASSERT_EQ(pulled.size(), expected.size());
  EXPECT_TRUE(pulled == expected);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_GE(progress_reports_, 1);
  }
  // The finished mixing is gone: its id is unknown again.
  EXPECT_EQ(mixing_->getAudioMixingDuration(3), -1);
}

TEST_P(MixingOverAuxSourcesTest, PreloadedFilePlaysAndRestartsFromItsStart) {
  const std::string path = Fixture("short250.wav");
  mixing_->preloadAudioMixing(4, path.c_str());
  ASSERT_TRUE(WaitFor(StateText(4, vexortc::kAudioMixingStatePreloaded, 0)));
  vexortc::AudioMixingConfig config;
  config.type = vexortc::kAudioMixingTypePublish;
  config.play_count = 1;
  // Another path than the preloaded one is refused.
  mixing_->startAudioMixing(4, Fixture("tone660.wav").c_str(), config);
  ASSERT_TRUE(WaitFor(StateText(4, vexortc::kAudioMixingStateFailed,
                                vexortc::kAudioMixingErrorPathMismatch)));
  mixing_->startAudioMixing(4, path.c_str(), config);
  ASSERT_TRUE(WaitFor(StateText(4, vexortc::kAudioMixingStatePlaying, 0)));
  EXPECT_EQ(mixing_->getAudioMixingDuration(4), 250);
  const std::vector<int16_t> pulled =
      PullPublishUntil(StateText(4, vexortc::kAudioMixingStateFinished, 0));
  EXPECT_TRUE(pulled == FfmpegDecode(path));
}

TEST_P(MixingOverAuxSourcesTest, UnopenableFilesGiveStartFailed) {
  // A missing file, a file that is no audio, and an online file on a
  // local port that refuses.
  const std::string not_audio = Fixture("playlist.m3u8");
  const std::string paths[] = {"/nonexistent/none.wav", not_audio,
                               "https://127.0.0.1:9/none.mp3"};
  int id = 20;
  for (const std::string& path : paths) {
    vexortc::AudioMixingConfig config;
    config.type = vexortc::kAudioMixingTypePlayoutAndPublish;
    mixing_->startAudioMixing(id, path.c_str(), config);
    ASSERT_TRUE(WaitFor(StateText(id, vexortc::kAudioMixingStateFailed,
                                  vexortc::kAudioMixingErrorStartFailed)))
        << path;
    EXPECT_EQ(mixing_->getAudioMixingCurrentPosition(id), -1) << path;
    ++id;
  }
  EXPECT_EQ(nbr::VaeAuxManager::instance()->stream_count(), 0u);
}

TEST_P(MixingOverAuxSourcesTest, StopWhilePlayingLeavesNothingToPull) {
  const std::string path = Fixture("sine48_stereo.wav");
  vexortc::AudioMixingConfig config;
  config.type = vexortc::kAudioMixingTypePlayoutAndPublish;
  mixing_->startAudioMixing(6, path.c_str(), config);
  ASSERT_TRUE(WaitFor(StateText(6, vexortc::kAudioMixingStatePlaying, 0)));
  EXPECT_EQ(nbr::VaeAuxManager::instance()->stream_count(), 1u);
  mixing_->pauseAudioMixing(6);
  mixing_->resumeAudioMixing(6);
  mixing_->stopAudioMixing(6);
  ASSERT_TRUE(WaitFor(StateText(6, vexortc::kAudioMixingStateStopped, 0)));
  EXPECT_EQ(nbr::VaeAuxManager::instance()->stream_count(), 0u);
  const std::vector<std::string> expected = {
      StateText(6, vexortc::kAudioMixingStatePlaying, 0),
      StateText(6, vexortc::kAudioMixingStatePaused, 0),
      StateText(6, vexortc::kAudioMixingStatePlaying, 0),
      StateText(6, vexortc::kAudioMixingStateStopped, 0)};
  EXPECT_EQ(Events(), expected);
}

TEST_P(MixingOverAuxSourcesTest, PushedPcmReachesThePublishedAudio) {
  std::vector<int16_t> block(960);
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<int16_t>(i * 7 - 3000);
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = 48000;
  builder.channel = 2;
  builder.data = reinterpret_cast<uint8_t*>(block.data());
  builder.data_size = static_cast<int64_t>(block.size() * 2);
  vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
  ASSERT_NE(frame, nullptr);

  // Before the mixing is enabled a push is refused.
  EXPECT_EQ(mixing_->pushAudioMixingFrame(8, frame), -1);
  mixing_->enableAudioMixingFrame(8, vexortc::kAudioMixingTypePublish);
  ASSERT_TRUE(WaitFor(StateText(8, vexortc::kAudioMixingStatePCMEnabled, 0)));
  EXPECT_EQ(mixing_->pushAudioMixingFrame(8, frame), 0);
  EXPECT_EQ(mixing_->pushAudioMixingFrame(8, frame), 0);

  std::vector<int16_t> pulled;
  for (int i = 0; i < 3; ++i) {
    nbr::NBRBufferBatch batch;
    nbr::NBRAudioPullRequest request;
    request.sample_rate = 48000;
    request.channels = 2;
    nbr::VaeAuxManager::instance()->pull_publish_buffers(batch, request);
    for (const auto& buffer : batch) {
      nbr::NBRAudioFrame* f =
          nbr::NBRAudioFrameMemory::FrameOf(buffer->memory(0));
      ASSERT_NE(f, nullptr);
      pulled.insert(pulled.end(), f->data(),
                    f->data() + f->samples_per_channel() * f->num_channels());
    }
  }
  std::vector<int16_t> expected = block;
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_TRUE(pulled == expected);

  mixing_->disableAudioMixingFrame(8);
  ASSERT_TRUE(WaitFor(StateText(8, vexortc::kAudioMixingStatePCMDisabled, 0)));
  EXPECT_EQ(mixing_->pushAudioMixingFrame(8, frame), -1);
  frame->release();
}

// Pushes and the 10 ms pulls of the audio file node race the enabling and
// disabling of the mixing on the worker queue: each push reaches a live
// source or fails, and nothing is left behind.
TEST_P(MixingOverAuxSourcesTest, PushAndPullRaceEnableAndDisable) {
  std::vector<int16_t> block(960, 500);
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = 48000;
  builder.channel = 2;
  builder.data = reinterpret_cast<uint8_t*>(block.data());
  builder.data_size = static_cast<int64_t>(block.size() * 2);
  vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
  ASSERT_NE(frame, nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> other_results{0};
  std::thread pusher([&] {
    while (!done) {
      const int result = mixing_->pushAudioMixingFrame(9, frame);
      if (result != 0 && result != -1)
        ++other_results;
    }
  });
  std::thread puller([&] {
    while (!done) {
      nbr::NBRBufferBatch batch;
      nbr::NBRAudioPullRequest request;
      nbr::VaeAuxManager::instance()->pull_publish_buffers(batch, request);
      nbr::NBRAudioFrame mix;
      mix.set_sample_rate_hz(48000);
      mix.set_num_channels(2);
      nbr::VaeAuxManager::instance()->mix_playout(&mix);
    }
  });
  for (int i = 0; i < 30; ++i) {
    mixing_->enableAudioMixingFrame(
        9, i % 2 ? vexortc::kAudioMixingTypePublish
                 : vexortc::kAudioMixingTypePlayoutAndPublish);
    mixing_->disableAudioMixingFrame(9);
  }
  Drain();
  done = true;
  pusher.join();
  puller.join();
  EXPECT_EQ(other_results.load(), 0);
  EXPECT_EQ(mixing_->pushAudioMixingFrame(9, frame), -1);
  EXPECT_EQ(nbr::VaeAuxManager::instance()->stream_count(), 0u);
  frame->release();
}

// The same manager with the process-wide audio engine in slot 13: its
// mixing streams are the engine's own, so a playback mixing outside a room
// (nothing else playing) makes the engine start its playout device, whose
// pulls hear the file and pace its reading.
class MixingOverTheAudioEngineTest : public MixingOverAuxSourcesTest {
 protected:
  bool WithAudioEngine() const override { return true; }
  // One 10 ms pull of 48 kHz stereo from the engine's external playout
  // device, which gives silence while it does not run; true when a sample
  // of the pull is not silent.
  bool PullAudible() {
    std::vector<int16_t> out(960, 7);
    vexortc::AudioFrameBuilder builder;
    builder.sample_rate = 48000;
    builder.channel = 2;
    builder.data = reinterpret_cast<uint8_t*>(out.data());
    builder.data_size = static_cast<int64_t>(out.size() * 2);
    builder.deep_copy = false;
    vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
    EXPECT_TRUE(audio_manager_->PullExternalAudioFrame(frame));
    frame->release();
    for (int16_t sample : out) {
      if (sample != 0)
        return true;
    }
    return false;
  }
  // Settle rounds (bounded, no clock involved) until a pull is audible:
  // the engine's strategy starts the playout device one step per round, and
  // the file thread may not have filled its ring yet, so a few pulls each.
  bool SettleUntilAudible(int rounds = 50) {
    for (int round = 0; round < rounds; ++round) {
      if (!vae_engine_settle::SettleEngine(audio_.get()))
        return false;
      for (int i = 0; i < 20; ++i) {
        if (PullAudible())
          return true;
      }
    }
    return false;
  }
  int ProgressReports() {
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_reports_;
  }
};

INSTANTIATE_TEST_SUITE_P(OwnAndEngineStreams,
                         MixingOverAuxSourcesTest,
                         ::testing::Bool());

TEST_F(MixingOverTheAudioEngineTest, PlaybackMixingIsHeardAndReportsProgress) {
  ASSERT_EQ(audio_manager_->SetAudioRenderType(0), 0);
  ASSERT_TRUE(vae_engine_settle::SettleEngine(audio_.get()));
  // Nothing asks for playout yet: the external playout device is silent.
  EXPECT_FALSE(PullAudible());

  const std::string path = Fixture("sine48_stereo.wav");  // 2 s
  vexortc::AudioMixingConfig config;
  config.type = vexortc::kAudioMixingTypePlayout;
  config.play_count = 1;
  config.position = 0;
  config.callback_on_progress_interval = 100;
  mixing_->startAudioMixing(4, path.c_str(), config);
  ASSERT_TRUE(WaitFor(StateText(4, vexortc::kAudioMixingStatePlaying, 0)));

  // The engine's strategy starts the playout device; its start-up chain
  // moves one step per settle round (bounded, no clock involved). The file
  // thread may not have filled its ring yet, so a few pulls per round.
  bool heard = false;
  for (int round = 0; round < 50 && !heard; ++round) {
    ASSERT_TRUE(vae_engine_settle::SettleEngine(audio_.get()));
    for (int i = 0; i < 20 && !heard; ++i)
      heard = PullAudible();
  }
  ASSERT_TRUE(heard) << "the playout device never played the mixing";

  // Every pull takes 10 ms of the file; reading waits for the pulls, so the
  // file cannot end before most of it was played.
  const std::string finished =
      StateText(4, vexortc::kAudioMixingStateFinished, 0);
  int audible_blocks = 1;
  int audible_at_finish = -1;
  for (int i = 0; i < 20000 && audible_at_finish < 0; ++i) {
    audible_blocks += PullAudible() ? 1 : 0;
    if (i % 10 == 0) {
      Drain();
      if (Seen(finished))
        audible_at_finish = audible_blocks;
    }
  }
  ASSERT_GE(audible_at_finish, 0) << "the mixing never finished";
  EXPECT_GE(audible_at_finish, 150) << "the file ended before it was played";
  EXPECT_LE(audible_blocks, 210);
  EXPECT_GE(ProgressReports(), 1);
  EXPECT_EQ(mixing_->getAudioMixingDuration(4), -1);
  // Finished: the device plays silence again.
  EXPECT_FALSE(PullAudible());
}

// A sound effect played outside a room: the effect player's streams are the
// engine's own, so the effect starts the playout device; reading waits for
// the pulls, so the end is reported only after most of the file was heard.
TEST_F(MixingOverTheAudioEngineTest, EffectOutsideARoomIsHeardUntilItsEnd) {
  ASSERT_EQ(audio_manager_->SetAudioRenderType(0), 0);
  ASSERT_TRUE(vae_engine_settle::SettleEngine(audio_.get()));
  EXPECT_FALSE(PullAudible());
  std::shared_ptr<AudioEffectPlayer> player =
      audio_manager_->GetAudioEffectPlayer().lock();
  ASSERT_TRUE(player);

  const std::string path = Fixture("sine48_stereo.wav");  // 2 s
  // Cycle 0 plays the file once; loopback: played, not published.
  ASSERT_EQ(player->playEffect(3, path, true, 0, 100), 0);
  ASSERT_TRUE(SettleUntilAudible()) << "the playout device never played it";

  int audible_blocks = 1;
  int audible_at_finish = -1;
  for (int i = 0; i < 20000 && audible_at_finish < 0; ++i) {
    audible_blocks += PullAudible() ? 1 : 0;
    if (i % 10 == 0) {
      Drain();
      if (Seen("effect finished 3"))
        audible_at_finish = audible_blocks;
    }
  }
  ASSERT_GE(audible_at_finish, 0) << "the effect never finished";
  EXPECT_GE(audible_at_finish, 150) << "the file ended before it was played";
  EXPECT_LE(audible_blocks, 210);
  // The ended stream is gone: no volume, and the device plays silence.
  Drain();
  EXPECT_EQ(player->getEffectVolume(3), -1);
  EXPECT_FALSE(PullAudible());
}

// The effect player's PCM stream outside a room: the pushed samples are
// pulled through the engine's own stream into the playout device, and
// nothing plays once the stream is disabled.
TEST_F(MixingOverTheAudioEngineTest, PushedPcmOutsideARoomIsHeard) {
  ASSERT_EQ(audio_manager_->SetAudioRenderType(0), 0);
  ASSERT_TRUE(vae_engine_settle::SettleEngine(audio_.get()));
  EXPECT_FALSE(PullAudible());
  std::shared_ptr<AudioEffectPlayer> player =
      audio_manager_->GetAudioEffectPlayer().lock();
  ASSERT_TRUE(player);

  player->setAudioPlayoutMixStream(true, 48000, 2);
  std::vector<int16_t> pcm(96000, 3000);  // 1 s of 48 kHz stereo
  ASSERT_TRUE(player->pushAudioMixingStreamData(pcm.data(), 48000));
  // The source's PCM thread found the ring empty at the start and asks
  // again only after a wait of its own, which rounds cannot shorten: many
  // more rounds than a file needs, still a bound against hangs only.
  ASSERT_TRUE(SettleUntilAudible(5000)) << "the playout device never played it";

  player->setAudioPlayoutMixStream(false, 0, 0);
  ASSERT_TRUE(vae_engine_settle::SettleEngine(audio_.get()));
  int audible_after = 0;
  for (int i = 0; i < 20; ++i)
    audible_after += PullAudible() ? 1 : 0;
  EXPECT_EQ(audible_after, 0);
}

// The device manager's playback test plays its file in a loop on the
// engine's own aux stream until it is stopped.
TEST_F(MixingOverTheAudioEngineTest, PlaybackDeviceTestIsHeardUntilStopped) {
  ASSERT_EQ(audio_manager_->SetAudioRenderType(0), 0);
  ASSERT_TRUE(vae_engine_settle::SettleEngine(audio_.get()));
  EXPECT_FALSE(PullAudible());
  vexortc::IAudioDeviceManager* devices =
      audio_manager_->GetAudioDeviceManager();
  ASSERT_NE(devices, nullptr);

  const std::string path = Fixture("sine48_stereo.wav");  // 2 s
  ASSERT_EQ(devices->startAudioPlaybackDeviceTest(path.c_str(), 100), 0);
  // The test starts on the worker queue.
  Drain();
  ASSERT_TRUE(SettleUntilAudible()) << "the playout device never played it";

  // More blocks than the file holds: it plays again after its end.
  int audible_blocks = 1;
  for (int i = 0; i < 40000 && audible_blocks < 300; ++i)
    audible_blocks += PullAudible() ? 1 : 0;
  EXPECT_GE(audible_blocks, 300) << "the test file did not loop";

  ASSERT_EQ(devices->stopAudioPlaybackDeviceTest(), 0);
  Drain();
  ASSERT_TRUE(vae_engine_settle::SettleEngine(audio_.get()));
  int audible_after = 0;
  for (int i = 0; i < 20; ++i)
    audible_after += PullAudible() ? 1 : 0;
  EXPECT_EQ(audible_after, 0);
}

// One 10 ms pull of 48 kHz stereo from an engine's playout device: its
// result, and in `audible` whether a sample of it is not silent.
int32_t PullFromDevice(IVexoAudioEngineDevice* device, bool* audible) {
  std::vector<int16_t> out(960, 7);
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(out.data());
  buffer.length = out.size() * 2;
  buffer.capacity = buffer.length;
  buffer.format.sample_rate = 48000;
  buffer.format.channel_num = 2;
  buffer.format.codec_type = 10000;
  const int32_t result = device->push_external_playout_frame(&buffer);
  *audible = false;
  for (int16_t sample : out)
    *audible = *audible || sample != 0;
  return result;
}

// The same pull from the engine's external playout device, which must take
// it; true when it is not silent.
bool PullAudibleFromDevice(IVexoAudioEngineDevice* device) {
  bool audible = false;
  EXPECT_EQ(PullFromDevice(device, &audible), 0);
  return audible;
}

// The standalone device manager's playback test plays its file once on the
// process-wide engine's own aux stream, so the engine's playout device
// plays it without any room or engine object.
TEST(StandaloneDeviceManagerOverTheAudioEngineTest, PlaybackTestIsHeard) {
  std::string error;
  ASSERT_FALSE(FixtureDir(&error).empty()) << error;
  auto* manager = new AudioDeviceManagerExImpl(nullptr, nullptr);
  // The same process-wide engine, one more reference held by the test.
  VexoAudioEngineImp* engine = vae_get_shared_engine();
  ASSERT_NE(engine, nullptr);
  IVexoAudioEngineDevice* device = engine->device_interface();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->set_external_audio_device(kDeviceTypePlayout, true), 0);
  ASSERT_TRUE(vae_engine_settle::SettleEngine(engine));
  // Nothing asks for playout yet: the device is not made (the pull is
  // refused) or plays silence.
  bool audible = true;
  if (PullFromDevice(device, &audible) == 0)
    EXPECT_FALSE(audible);

  const std::string path = Fixture("sine48_stereo.wav");  // 2 s
  ASSERT_EQ(manager->startAudioPlaybackDeviceTest(path.c_str(), 0), 0);
  bool heard = false;
  for (int round = 0; round < 50 && !heard; ++round) {
    ASSERT_TRUE(vae_engine_settle::SettleEngine(engine));
    for (int i = 0; i < 20 && !heard; ++i)
      heard = PullFromDevice(device, &audible) == 0 && audible;
  }
  ASSERT_TRUE(heard) << "the playout device never played the test file";

  // Reading waits for the pulls: about the file's 200 blocks are heard,
  // then silence.
  int audible_blocks = 1;
  for (int i = 0; i < 20000 && audible_blocks < 190; ++i)
    audible_blocks += PullAudibleFromDevice(device) ? 1 : 0;
  int audible_late = 0;
  for (int i = 0; i < 2000; ++i) {
    const bool audible = PullAudibleFromDevice(device);
    audible_blocks += audible ? 1 : 0;
    audible_late += audible && i >= 1900 ? 1 : 0;
  }
  EXPECT_GE(audible_blocks, 190);
  EXPECT_LE(audible_blocks, 210);
  EXPECT_EQ(audible_late, 0) << "the file played on past its end";

  EXPECT_EQ(manager->stopAudioPlaybackDeviceTest(), 0);
  EXPECT_EQ(device->set_external_audio_device(kDeviceTypePlayout, false), 0);
  manager->release();
  vae_release_shared_engine();
  EXPECT_EQ(nbr::VaeAuxManager::instance()->stream_count(), 0u);
}

// The mixing manager's sink calls read the mixing id under the aux stream
// manager's lock: the engine-made stream answers it (and the kind) itself,
// for every int32 id, and nothing before it is set.
TEST(EngineMixingAuxStreamTest, KindAndMixingIdAnsweredByTheStream) {
  std::shared_ptr<IVexoAudioEngine> engine(
      VexoAudioEngineImp::create_engine(), [](IVexoAudioEngine* made) {
        VexoAudioEngineImp::destroy_engine(
            static_cast<VexoAudioEngineImp*>(made));
      });
  ASSERT_TRUE(engine);
  MixingAuxStreamFactory factory(engine);
  VexoAudioAuxStream* stream = factory.create_aux_stream("music.wav");
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(dynamic_cast<EngineMixingAuxStream*>(stream), nullptr);
  EXPECT_STREQ(stream->get_name(), "music.wav");
  VaeValue value;
  EXPECT_EQ(stream->get_value(kAuxOptionKind, &value), -1);
  EXPECT_EQ(stream->get_value(kAuxOptionMixId, &value), -1);
  ASSERT_EQ(stream->get_value(kAuxOptionRunning, &value), 0);
  EXPECT_FALSE(value.AsBool());

  for (int32_t id :
       {int32_t{-1}, int32_t{0}, int32_t{7}, INT32_MIN, INT32_MAX}) {
    ASSERT_EQ(stream->set_value(kAuxOptionMixId, VaeValue(id)), 0);
    ASSERT_EQ(stream->get_value(kAuxOptionMixId, &value), 0);
    EXPECT_EQ(value.AsInt32(), id);
  }
  ASSERT_EQ(stream->set_value(kAuxOptionKind, VaeValue(int32_t{kAuxKindFile})),
            0);
  // A kind the engine's stream refuses leaves the kind as it was.
  EXPECT_NE(stream->set_value(kAuxOptionKind, VaeValue(int32_t{5})), 0);
  ASSERT_EQ(stream->get_value(kAuxOptionKind, &value), 0);
  EXPECT_EQ(value.AsInt32(), kAuxKindFile);
  factory.destroy_aux_stream(stream);
}

// The effect player's end callback reads its tags (the caller flag and the
// mixing id as the sound id) under the aux stream manager's lock: the
// engine-made stream answers the flag itself too, nothing before it is set,
// and a value the engine's stream refuses leaves it as it was.
TEST(EngineMixingAuxStreamTest, CallerFlagAnsweredByTheStream) {
  std::shared_ptr<IVexoAudioEngine> engine(
      VexoAudioEngineImp::create_engine(), [](IVexoAudioEngine* made) {
        VexoAudioEngineImp::destroy_engine(
            static_cast<VexoAudioEngineImp*>(made));
      });
  ASSERT_TRUE(engine);
  MixingAuxStreamFactory factory(engine);
  VexoAudioAuxStream* stream = factory.create_aux_stream("effect.wav");
  ASSERT_NE(stream, nullptr);
  VaeValue value;
  EXPECT_EQ(stream->get_value(nbr::kAuxOptCallerFlagB, &value), -1);
  for (bool flag : {true, false, true}) {
    ASSERT_EQ(stream->set_value(nbr::kAuxOptCallerFlagB, VaeValue(flag)), 0);
    ASSERT_EQ(stream->get_value(nbr::kAuxOptCallerFlagB, &value), 0);
    EXPECT_EQ(value.type(), VaeValue::kBool);
    EXPECT_EQ(value.AsBool(), flag);
  }
  EXPECT_NE(stream->set_value(nbr::kAuxOptCallerFlagB, VaeValue(int32_t{0})),
            0);
  ASSERT_EQ(stream->get_value(nbr::kAuxOptCallerFlagB, &value), 0);
  EXPECT_TRUE(value.AsBool());
  EXPECT_EQ(stream->get_value(nbr::kAuxOptCallerFlagB, nullptr), -1);
  factory.destroy_aux_stream(stream);
}

TEST(MixingAuxStreamTest, OptionsKeptUntilTheSourceIsMade) {
  MixingAuxStream stream("pcm_mixing_stream_1");
  VaeValue value;
  // Nothing set: the kind is unknown, the stream not running.
  EXPECT_EQ(stream.get_value(kAuxOptionKind, &value), -1);
  ASSERT_EQ(stream.get_value(kAuxOptionRunning, &value), 0);
  EXPECT_FALSE(value.AsBool());
  EXPECT_EQ(stream.pause_stream(), -1);
  EXPECT_EQ(stream.stop_stream(), 0);
  VaeAudioBuffer buffer;
  EXPECT_EQ(stream.push_audio_frame(buffer), -1);

  stream.set_value(kAuxOptionKind, VaeValue(int32_t{kAuxKindPcmPushed}));
  stream.set_value(kAuxOptionPublish, VaeValue(true));
  stream.set_value(kAuxOptionMixId, VaeValue(int32_t{12}));
  ASSERT_EQ(stream.get_value(kAuxOptionMixId, &value), 0);
  EXPECT_EQ(value.AsInt32(), 12);
  ASSERT_EQ(stream.start_stream(), 0);
  // The made source took the kept options.
  ASSERT_EQ(stream.get_value(kAuxOptionKind, &value), 0);
  EXPECT_EQ(value.AsInt32(), kAuxKindPcmPushed);
  ASSERT_EQ(stream.get_value(kAuxOptionMixId, &value), 0);
  EXPECT_EQ(value.AsInt32(), 12);
  ASSERT_EQ(stream.get_value(kAuxOptionPublish, &value), 0);
  EXPECT_TRUE(value.AsBool());
  ASSERT_EQ(stream.get_value(kAuxOptionRunning, &value), 0);
  EXPECT_TRUE(value.AsBool());
  EXPECT_EQ(nbr::VaeAuxManager::instance()->stream_count(), 1u);
  EXPECT_EQ(stream.stop_stream(), 0);
  EXPECT_EQ(nbr::VaeAuxManager::instance()->stream_count(), 0u);
}

}  // namespace
}  // namespace vexo
