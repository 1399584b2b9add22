// The remote audio track's statistics source, playout options and sink
// state over the media engine's real audio receive track (behind its thread
// proxy) with a recording output stream; the local audio track's statistics
// (frame tap and the mixing manager's aux streams); and the audio manager
// handing its audio frame tap to the tracks it makes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/media/vae_audio_types.h"
#include "base/rtc/thread.h"
#include "engine/audio/local_audio_track.h"
#include "engine/audio/remote_audio_track.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/audio_mixing/audio_mixing_manager.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "media_engine/tracks/nbr_audio_receive_track_proxy.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "vexortc/vexo_rtc_audio_mixing_manager.h"

namespace vexo {
namespace {

class OptionOutputStream : public VexoAudioOutputStream {
 public:
  void set_stream_format(const VaeAudioFormat&) override {}
  void set_gain(int32_t) override {}
  int32_t set_value(int32_t key, const VaeValue& value) override {
    options[key] = value.to_string();
    return answer;
  }
  int32_t start_stream() override { return 0; }
  int32_t stop_stream() override { return 0; }
  void set_output_stream_sink(VexoAudioOutputStreamSink*) override {}
  void set_frame_observer(VexoAudioFrameObserver*) override {}
  int32_t id() const override { return 3; }
  std::map<int32_t, std::string> options;
  int32_t answer = 0;
};

// Answers a frame rate per remote user and records what it was asked.
class RateTap : public IAudioFrameTap {
 public:
  void OnRecordAudioFrame(const vexortc::IAudioFrame&) override {}
  void OnPlaybackAudioFrame(const vexortc::IAudioFrame&) override {}
  void OnRemoteUserAudioFrame(const vexortc::RemoteStreamKey&,
                              const vexortc::IAudioFrame&) override {}
  void OnMixedAudioFrame(const vexortc::IAudioFrame&) override {}
  void OnRecordScreenAudioFrame(const vexortc::IAudioFrame&) override {}
  void GetRemoteUserAudioFrameRate(const vexortc::RemoteStreamKey& key,
                                   int32_t* frame_rate) override {
    asked.push_back(std::string(key.room_id) + "/" + key.user_id + "/" +
                    std::to_string(key.stream_index));
    *frame_rate = key.stream_index == vexortc::kStreamIndexScreen ? 50 : 100;
  }
  void GetRecordAudioFrameRate(bool screen, int32_t* frame_rate) override {
    asked.push_back(screen ? "record screen" : "record main");
    *frame_rate = screen ? 15 : 30;
  }
  std::vector<std::string> asked;
};

class RemoteAudioTrackStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.InitRuntime();
    thread_ = rtc::Thread::Create();
    thread_->Start();
    config_ = nbr::create_track_config(1, 9);
    static_cast<nbr::NBRAudioReceiveTrackConfig*>(config_.get())
        ->audio_output_stream = &output_;
    receive_track_ =
        nbr::create_audio_receive_track_proxy(config_, thread_.get(), nullptr);
  }
  void TearDown() override {
    receive_track_.reset();
    thread_->Stop();
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
  }
  std::shared_ptr<audio_tracks::MediaStreamDescription> Description(
      int32_t index) {
    auto d = std::make_shared<audio_tracks::MediaStreamDescription>();
    d->room_id = "room";
    d->user_id = "u2";
    d->stream_index = index;
    return d;
  }

  EngineContextRef context_;
  std::unique_ptr<rtc::Thread> thread_;
  OptionOutputStream output_;
  std::shared_ptr<nbr::NBRTrackConfig> config_;
  std::shared_ptr<nbr::NBRAudioReceiveTrackProxyWithInternal> receive_track_;
};

TEST_F(RemoteAudioTrackStatisticsTest, ReceiveOptionsReachTheOutputStream) {
  audio_tracks::RemoteAudioTrack track(context_, "s1");
  // No receive track yet: refused.
  EXPECT_EQ(-1, track.ForwardReceiveOption(30003, VaeValue(true)));
  track.OnAudioReceiveTrackReady("s1", receive_track_.get());
  output_.answer = -2;
  EXPECT_EQ(-2, track.ForwardReceiveOption(30003, VaeValue(true)));
  EXPECT_EQ(1u, output_.options.count(30003));
  track.OnAudioReceiveTrackRemove("s1");
  output_.options.clear();
  EXPECT_EQ(-1, track.ForwardReceiveOption(30003, VaeValue(false)));
  EXPECT_TRUE(output_.options.empty());
  // A receive track without output stream answers -1.
  static_cast<nbr::NBRAudioReceiveTrackConfig*>(config_.get())
      ->audio_output_stream = nullptr;
  track.OnAudioReceiveTrackReady("s1", receive_track_.get());
  EXPECT_EQ(-1, track.ForwardReceiveOption(30003, VaeValue(true)));
  track.OnAudioReceiveTrackRemove("s1");
}

TEST_F(RemoteAudioTrackStatisticsTest, SinkStateCodeReachesTheReceiveTrack) {
  audio_tracks::RemoteAudioTrack track(context_, "s1");
  // Stored before the receive track exists, not handed on later.
  track.SetSinkStateCode(5);
  track.OnAudioReceiveTrackReady("s1", receive_track_.get());
  EXPECT_EQ(0, receive_track_->sink_state());
  track.SetSinkStateCode(12);
  EXPECT_EQ(12, receive_track_->sink_state());
  // Code 0 is only stored.
  track.SetSinkStateCode(0);
  EXPECT_EQ(12, receive_track_->sink_state());
  EXPECT_EQ(0, track.sink_state_code());
  track.SetSinkStateCode(7);
  track.ResetSinkStateCode();
  EXPECT_EQ(0, receive_track_->sink_state());
  EXPECT_EQ(0, track.sink_state_code());
  track.OnAudioReceiveTrackRemove("s1");
}

TEST_F(RemoteAudioTrackStatisticsTest, StatsComeFromTheTapByStreamKey) {
  struct Case {
    int32_t index;
    const char* asked;
    int32_t rate;
  } cases[] = {{0, "room/u2/0", 100}, {1, "room/u2/1", 50}};
  for (const Case& c : cases) {
    RateTap tap;
    audio_tracks::RemoteAudioTrack track(context_, "s1");
    track.SetStreamDescription(Description(c.index));
    audio_tracks::RemoteAudioTrackStats stats;
    track.GetStats(&stats);
    EXPECT_EQ(0, stats.observer_frame_rate);
    track.SetStatisticsSource(&tap);
    track.GetStats(&stats);
    track.GetStats(nullptr);
    EXPECT_EQ(c.rate, stats.observer_frame_rate);
    EXPECT_EQ(std::vector<std::string>{c.asked}, tap.asked);
  }
  // Without description the key is empty, never null.
  RateTap tap;
  audio_tracks::RemoteAudioTrack bare(context_, "s2");
  bare.SetStatisticsSource(&tap);
  audio_tracks::RemoteAudioTrackStats stats;
  bare.GetStats(&stats);
  EXPECT_EQ(std::vector<std::string>{"//0"}, tap.asked);
}

TEST_F(RemoteAudioTrackStatisticsTest, AudioManagerGivesItsTapToNewTracks) {
  RateTap tap;
  RtcAudioManager manager(context_);
  manager.SetAudioFrameObserver(&tap);
  std::shared_ptr<audio_tracks::RemoteAudioTrack> track =
      manager.CreateRemoteAudioTrack("s3");
  ASSERT_TRUE(track);
  track->SetStreamDescription(Description(0));
  audio_tracks::RemoteAudioTrackStats stats;
  track->GetStats(&stats);
  EXPECT_EQ(100, stats.observer_frame_rate);
  manager.RemoveRemoteAudioTrack("s3");
}

// The local tracks ask the tap for their own stream index; the main track
// lists the mixing manager's aux streams, appended to what the record holds.
TEST_F(RemoteAudioTrackStatisticsTest, LocalTrackStatsFromTapAndMixing) {
  RateTap tap;
  RtcAudioManager manager(context_);
  manager.SetAudioFrameObserver(&tap);
  manager.Startup();
  std::shared_ptr<audio_tracks::LocalAudioTrack> main =
      manager.GetLocalAudioTrack(0);
  std::shared_ptr<audio_tracks::LocalAudioTrack> screen =
      manager.GetLocalAudioTrack(1);
  ASSERT_TRUE(main && screen);
  vexortc::IAudioMixingManager* mixing = manager.GetAudioMixingManager();
  ASSERT_NE(nullptr, mixing);
  mixing->enableAudioMixingFrame(7, vexortc::kAudioMixingTypePublish);
  std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
  ASSERT_TRUE(queue && queue->PostTaskAndWait(VEXO_FROM_HERE, [] {}));

  audio_tracks::LocalAudioTrackStats stats;
  stats.mixing.resize(1);  // an earlier entry stays first
  main->GetStats(&stats);
  EXPECT_EQ(30, stats.observer_frame_rate);
  ASSERT_EQ(2u, stats.mixing.size());
  EXPECT_EQ(kAuxKindPcmPushed, stats.mixing[1].kind);
  audio_tracks::LocalAudioTrackStats screen_stats;
  screen->GetStats(&screen_stats);
  screen->GetStats(nullptr);
  EXPECT_EQ(15, screen_stats.observer_frame_rate);
  EXPECT_TRUE(screen_stats.mixing.empty());
  EXPECT_EQ((std::vector<std::string>{"record main", "record screen"}),
            tap.asked);
  mixing->disableAudioMixingFrame(7);
  ASSERT_TRUE(queue->PostTaskAndWait(VEXO_FROM_HERE, [] {}));
  manager.Shutdown();
}

}  // namespace
}  // namespace vexo
