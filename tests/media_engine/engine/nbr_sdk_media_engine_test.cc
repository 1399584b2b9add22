#include "media_engine/engine/nbr_sdk_media_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/thread.h"
#include "media_engine/tracks/nbr_audio_receive_track_proxy.h"
#include "media_engine/tracks/nbr_audio_send_track_proxy.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "media_engine/tracks/nbr_video_receive_track_proxy.h"

namespace nbr {
namespace {

class RecordingTrackObserver : public NBRTrackObserver {
 public:
  void OnPrepareVideoSendTrack(const std::string& id,
                               std::shared_ptr<VideoSendTrackParams>) override {
    calls.push_back("prepare-vs:" + id);
  }
  void OnVideoSendTrackReady(const std::string& id,
                             NBRVideoSendTrackProxyWithInternal* r) override {
    calls.push_back(std::string("ready-vs:") + id + (r ? ":ok" : ":null"));
  }
  void OnVideoSendTrackRemove(const std::string& id) override {
    calls.push_back("remove-vs:" + id);
  }
  void OnPrepareVideoReceiveTrack(
      const std::string& id,
      std::shared_ptr<VideoReceiveTrackParams>) override {
    calls.push_back("prepare-vr:" + id);
  }
  void OnVideoReceiveTrackReady(
      const std::string& id,
      NBRVideoReceiveTrackProxyWithInternal* r) override {
    calls.push_back(std::string("ready-vr:") + id + (r ? ":ok" : ":null"));
  }
  void OnVideoReceiveTrackRemove(const std::string& id) override {
    calls.push_back("remove-vr:" + id);
  }
  void OnPrepareAudioSendTrack(const std::string& id,
                               std::shared_ptr<AudioSendTrackParams>) override {
    calls.push_back("prepare-as:" + id);
  }
  void OnAudioSendTrackReady(const std::string& id,
                             NBRAudioSendTrackProxyWithInternal* r) override {
    calls.push_back(std::string("ready-as:") + id + (r ? ":ok" : ":null"));
  }
  void OnAudioSendTrackRemove(const std::string& id) override {
    calls.push_back("remove-as:" + id);
  }
  void OnPrepareAudioReceiveTrack(
      const std::string& id,
      std::shared_ptr<AudioReceiveTrackParams> params) override {
    calls.push_back("prepare-ar:" + id);
    seen_flag = params->params_flag;
  }
  void OnAudioReceiveTrackReady(
      const std::string& id,
      NBRAudioReceiveTrackProxyWithInternal* r) override {
    calls.push_back(std::string("ready-ar:") + id + (r ? ":ok" : ":null"));
  }
  void OnAudioReceiveTrackRemove(const std::string& id) override {
    calls.push_back("remove-ar:" + id);
  }
  void PostTask(std::function<void()> task) override {
    posted.push_back(std::move(task));
  }

  std::vector<std::string> calls;
  std::vector<std::function<void()>> posted;
  bool seen_flag = false;
};

class SdkMediaEngineTest : public testing::Test {
 protected:
  SdkMediaEngineTest()
      : signaling_(rtc::Thread::Create()),
        network_(rtc::Thread::Create()),
        worker_(rtc::Thread::Create()) {
    signaling_->Start();
    network_->Start();
    worker_->Start();
    worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      engine_ = std::make_unique<NBRSdkMediaEngine>(
          signaling_.get(), network_.get(), worker_.get(), nullptr, nullptr,
          nullptr, NBRMediaEngineOptions());
      engine_->Init();
    });
  }
  ~SdkMediaEngineTest() override {
    worker_->Invoke<void>(RTC_FROM_HERE, [this] { engine_.reset(); });
    worker_->Stop();
    network_->Stop();
    signaling_->Stop();
  }

  // Adds an audio receive track with the params flag off; returns the
  // track's params flag as the track configuration holds it.
  bool AddAudioReceive(const std::string& stream_id, uint32_t* id) {
    bool flag = false;
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      NBRTrackInfo info;
      info.stream_id = stream_id;
      info.connection_id = "pc";
      AudioReceiveTrackParams params;
      params.params_flag = false;
      auto* proxy = engine_->AddAudioReceiveTrack(
          info, params, std::make_shared<NBRTrackMediaDescription>());
      *id = info.id;
      flag = proxy && proxy->internal()->get_config()->params_flag;
    });
    return flag;
  }

  std::unique_ptr<rtc::Thread> signaling_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<NBRSdkMediaEngine> engine_;
  RecordingTrackObserver observer_;
};

TEST_F(SdkMediaEngineTest, ObservedAdditionSetsParamsFlagAndReports) {
  engine_->SetTrackObserver(&observer_);
  uint32_t id = 0;
  EXPECT_TRUE(AddAudioReceive("s1", &id));
  EXPECT_TRUE(observer_.seen_flag);
  EXPECT_EQ(observer_.calls,
            (std::vector<std::string>{"prepare-ar:s1", "ready-ar:s1:ok"}));
  observer_.calls.clear();
  worker_->Invoke<void>(
      RTC_FROM_HERE, [&] { engine_->RemoveTrack(id, kNBRAudioReceiveTrack); });
  EXPECT_EQ(observer_.calls, std::vector<std::string>{"remove-ar:s1"});
}

TEST_F(SdkMediaEngineTest, WithoutObserverTheRequestIsUnchanged) {
  uint32_t id = 0;
  EXPECT_FALSE(AddAudioReceive("s2", &id));
  engine_->SetTrackObserver(&observer_);
  engine_->SetTrackObserver(nullptr);
  EXPECT_FALSE(AddAudioReceive("s3", &id));
  EXPECT_TRUE(observer_.calls.empty());
}

TEST_F(SdkMediaEngineTest, RemovalOfUnknownTrackIsNotReported) {
  engine_->SetTrackObserver(&observer_);
  worker_->Invoke<void>(RTC_FROM_HERE,
                        [&] { engine_->RemoveTrack(999, kNBRVideoSendTrack); });
  EXPECT_TRUE(observer_.calls.empty());
}

TEST_F(SdkMediaEngineTest, RunTaskGoesToTheObserverOrIsDropped) {
  int runs = 0;
  engine_->RunTask([&] { ++runs; });
  EXPECT_EQ(runs, 0);  // no observer: dropped
  engine_->SetTrackObserver(&observer_);
  engine_->RunTask([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  ASSERT_EQ(observer_.posted.size(), 1u);
  observer_.posted[0]();
  EXPECT_EQ(runs, 1);

  // A plain engine runs the task at once.
  std::unique_ptr<NBRMediaEngine> plain;
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    plain = std::make_unique<NBRMediaEngine>(signaling_.get(), network_.get(),
                                             worker_.get(), nullptr, nullptr,
                                             nullptr, NBRMediaEngineOptions());
  });
  plain->RunTask([&] { ++runs; });
  EXPECT_EQ(runs, 2);
  worker_->Invoke<void>(RTC_FROM_HERE, [&] { plain.reset(); });
}

TEST_F(SdkMediaEngineTest, TracksReadSsrcAndFindAvsyncPartners) {
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    auto description = std::make_shared<NBRTrackMediaDescription>();
    NBRTrackInfo send_info;
    send_info.stream_id = "mic";
    send_info.connection_id = "pc";
    send_info.ssrc = 4321;
    auto* send = engine_->AddAudioSendTrack(send_info, AudioSendTrackParams(),
                                            description);
    ASSERT_TRUE(send);
    EXPECT_NE(send->ssrc(), 0u);
    EXPECT_EQ(send->ssrc(), engine_->FindTrackInfo(send_info.id, 0)->ssrc);

    NBRTrackInfo audio_info;
    audio_info.stream_id = "remote";
    audio_info.connection_id = "pc";
    ASSERT_TRUE(engine_->AddAudioReceiveTrack(
        audio_info, AudioReceiveTrackParams(), description));
    NBRTrackInfo video_info;
    video_info.stream_id = "remote";
    video_info.connection_id = "pc";
    auto* video = engine_->AddVideoReceiveTrack(
        video_info, VideoReceiveTrackParams(), description);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->set_avsync_stream_id("remote"), 0);
    EXPECT_EQ(video->set_avsync_stream_id("mic"), 5);  // a send track
    EXPECT_EQ(video->set_avsync_stream_id(""), 0);
  });
}

}  // namespace
}  // namespace nbr
