// The engine's remote video track, driven through the face the room's
// stream subscriber holds, hands a multi-device sync binding to the media
// engine's receive track of its stream, and the engine sends the A/V sync
// bind message to the video jitter buffers. A real media engine with real
// receive tracks stands behind the track here.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtc/thread.h"
#include "engine/video_track/remote_video_track.h"
#include "media_engine/engine/nbr_pipeline_manager.h"
#include "media_engine/engine/nbr_sdk_media_engine.h"
#include "media_engine/framework/nbr_avsync_bind_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/net/encryption/nbr_net_encryption_node.h"
#include "media_engine/net/fec/nbr_net_fec_generator_node.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "media_engine/tracks/nbr_video_receive_track_proxy.h"
#include "room/streams/remote_media_tracks.h"
#include "tests/engine/video_source/video_source_test_support.h"
#include "video/nodes/nbr_video_nodes.h"

namespace vexo {
namespace remote_video_track_avsync_test {

// The bind messages as (audio id, video id, bind).
class BindRecorder : public nbr::NBRMessageHandler {
 public:
  struct Bind {
    uint32_t audio;
    uint32_t video;
    bool bind;
    bool operator==(const Bind& o) const {
      return audio == o.audio && video == o.video && bind == o.bind;
    }
  };
  int32_t on_message(const nbr::NBRMessage& message) override {
    nbr::NBRAvsyncBindMessage::Fields f =
        nbr::NBRAvsyncBindMessage::Read(message);
    std::lock_guard<std::mutex> lock(mutex_);
    binds_.push_back({f.audio_track_id.value_or(99),
                      f.video_track_id.value_or(99), f.bind.value_or(false)});
    return 0;
  }
  std::vector<Bind> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Bind> out;
    out.swap(binds_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<Bind> binds_;
};

class RemoteVideoTrackAVSyncTest : public ::testing::Test {
 protected:
  RemoteVideoTrackAVSyncTest()
      : signaling_(rtc::Thread::Create()),
        network_(rtc::Thread::Create()),
        worker_(rtc::Thread::Create()) {
    signaling_->Start();
    network_->Start();
    worker_->Start();
    // The receive pipelines need the packet recovery, decryption and video
    // nodes, as an engine's media engine has them.
    nbr::InstallFecNodeFactories();
    nbr::InstallEncryptionNodeFactories();
    nbr::InstallVideoNodeFactories();
    worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      engine_ = std::make_unique<nbr::NBRSdkMediaEngine>(
          signaling_.get(), network_.get(), worker_.get(), nullptr, nullptr,
          nullptr, nbr::NBRMediaEngineOptions());
      engine_->Init();
      auto description = std::make_shared<nbr::NBRTrackMediaDescription>();
      for (const char* stream : {"s-c", "s-d"}) {
        nbr::NBRTrackInfo info;
        info.stream_id = stream;
        info.connection_id = "pc";
        if (engine_->AddAudioReceiveTrack(info, nbr::AudioReceiveTrackParams(),
                                          description))
          audio_ids_.push_back(info.id);
      }
      nbr::NBRTrackInfo info;
      info.stream_id = "s-b";
      info.connection_id = "pc";
      video_ = engine_->AddVideoReceiveTrack(
          info, nbr::VideoReceiveTrackParams(), description);
      video_id_ = info.id;
    });
    if (engine_->pipeline_manager()) {
      engine_->pipeline_manager()->subscribe(
          &recorder_, nbr::NBRMessageFilter(nbr::NBRAvsyncBindMessage::kType));
    }
    track_ = std::make_shared<video_tracks::RemoteVideoTrack>(env_.engine(),
                                                              "s-b", nullptr);
    face().SetAVSyncStateSink([this](int32_t state) {
      std::lock_guard<std::mutex> lock(mutex_);
      states_.push_back(state);
    });
  }
  ~RemoteVideoTrackAVSyncTest() override {
    face().SetReceiveTrack(nullptr);
    env_.Drain();
    track_.reset();
    if (engine_->pipeline_manager())
      engine_->pipeline_manager()->unsubscribe_all(&recorder_);
    worker_->Invoke<void>(RTC_FROM_HERE, [this] { engine_.reset(); });
    worker_->Stop();
    network_->Stop();
    signaling_->Stop();
  }
  // The track as the room's stream subscriber holds it.
  RemoteVideoTrack& face() { return *track_; }
  std::vector<int32_t> States() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int32_t> out;
    out.swap(states_);
    return out;
  }

  video_source_test::TestEngine env_;
  std::unique_ptr<rtc::Thread> signaling_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<nbr::NBRSdkMediaEngine> engine_;
  std::vector<uint32_t> audio_ids_;
  nbr::NBRVideoReceiveTrackProxyWithInternal* video_ = nullptr;
  uint32_t video_id_ = 0;
  BindRecorder recorder_;
  std::shared_ptr<video_tracks::RemoteVideoTrack> track_;
  std::mutex mutex_;
  std::vector<int32_t> states_;
};

TEST_F(RemoteVideoTrackAVSyncTest, BindingReachesTheEngineAsBindMessages) {
  ASSERT_NE(engine_->pipeline_manager(), nullptr);
  ASSERT_EQ(audio_ids_.size(), 2u);
  ASSERT_NE(video_, nullptr);
  const uint32_t c = audio_ids_[0];
  const uint32_t d = audio_ids_[1];
  using Bind = BindRecorder::Bind;

  // Without a receive track the binding waits.
  face().SetAVSyncStreamId("c", "s-c");
  EXPECT_TRUE(recorder_.Take().empty());
  EXPECT_TRUE(States().empty());
  // The ready track takes the waiting binding: bind message and state 3.
  face().SetReceiveTrack(video_);
  EXPECT_EQ(recorder_.Take(), (std::vector<Bind>{{c, video_id_, true}}));
  EXPECT_EQ(States(), std::vector<int32_t>{3});
  // The same stream again changes nothing.
  face().SetAVSyncStreamId("c", "s-c");
  EXPECT_TRUE(recorder_.Take().empty());
  EXPECT_TRUE(States().empty());
  // Another audio stream: the old pair is unbound first (video id 0).
  face().SetAVSyncStreamId("d", "s-d");
  EXPECT_EQ(recorder_.Take(),
            (std::vector<Bind>{{c, 0, false}, {d, video_id_, true}}));
  EXPECT_EQ(States(), std::vector<int32_t>{3});
  // Unbinding names the video track and reports no state.
  face().SetAVSyncStreamId("", "");
  EXPECT_EQ(recorder_.Take(), (std::vector<Bind>{{d, video_id_, false}}));
  EXPECT_TRUE(States().empty());
  // A stream without an audio track binds nothing.
  face().SetAVSyncStreamId("x", "s-unknown");
  EXPECT_TRUE(recorder_.Take().empty());
}

TEST_F(RemoteVideoTrackAVSyncTest, GoneReceiveTrackIsNotCalled) {
  ASSERT_NE(video_, nullptr);
  face().SetReceiveTrack(video_);
  face().SetReceiveTrack(nullptr);
  face().SetAVSyncStreamId("c", "s-c");
  EXPECT_TRUE(recorder_.Take().empty());
  EXPECT_EQ(face().av_sync_stream_id(), "s-c");
  EXPECT_EQ(face().receive_track(), nullptr);
}

}  // namespace remote_video_track_avsync_test
}  // namespace vexo
