// The audio manager's mixing manager over the real aux sources: what it
// starts reaches the process-wide aux stream manager that the audio file
// node pulls every 10 ms, compared with ffmpeg's decode of the same file;
// and, with an audio engine in the context, a playback mixing that the
// engine's external playout device plays.
#include "engine/audio_mixing_aux_streams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/va_audio_aux_manager.h"
#include "audio/vexo_audio_engine_component.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/engine_message_values.h"
#include "engine/rtc_audio_manager.h"
#include "engine/vexo_rtc_bus_params.h"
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
