#include "engine/room_bridge/room_remote_audio_receiver.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/thread.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "gtest/gtest.h"
#include "media_engine/tracks/nbr_audio_receive_track_proxy.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "room/streams/abstract_stream.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "tests/engine/engine_test_util.h"

namespace vexo {
namespace room_remote_audio_receiver_test_unit {

// A stream subscriber's audio receive observer for stream "s1" of "peer" in
// room "r", a media engine audio receive track, and the room callback
// records (type 0x10005) the engine posts.
class RoomRemoteAudioReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitRuntime();
    thread_ = rtc::Thread::Create();
    thread_->Start();
    config_ = nbr::create_track_config(1, 9);
    receive_track_ =
        nbr::create_audio_receive_track_proxy(config_, thread_.get(), nullptr);
    MessageBus::Subscribe(
        0x10005,
        [this](const BusMessage& message) {
          std::lock_guard<std::mutex> lock(mutex_);
          records_.push_back(message);
        },
        "RoomRemoteAudioReceiverTest", engine_);
    StreamIdentity stream;
    stream.media_stream_id = "s1";
    stream.user_id = "peer";
    stream.room_id = "r";
    stream.room_session_id = "sess";
    stream.stream_index = 0;
    observer_ = MakeEngineRemoteAudioReceiveObserver(engine_, stream);
  }
  void TearDown() override {
    observer_.reset();
    receive_track_.reset();
    thread_->Stop();
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  // Waits for the tasks posted to the worker queue so far.
  void DrainWorker() {
    test::Latch done;
    std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
    ASSERT_NE(queue, nullptr);
    queue->PostTask(VEXO_FROM_HERE, [&done] { done.Open(); });
    ASSERT_TRUE(done.Wait());
  }
  // The first remote audio frame records, as "room user index".
  std::vector<std::string> FirstFrames() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const BusMessage& m : records_) {
      const int32_t* id = BusParamByName<int32_t>(m, "callback_name");
      if (!id || *id != kOnFirstRemoteAudioFrame)
        continue;
      const auto* key =
          BusParamByName<OwnedRemoteStreamKey>(m, "remote_stream_key");
      out.push_back(
          *BusParamByName<std::string>(m, "room_id") + " " +
          (key ? key->user_id : std::string("?")) + " " +
          (key ? std::to_string(key->stream_index()) : std::string("?")));
    }
    return out;
  }

  EngineContextRef engine_;
  std::unique_ptr<rtc::Thread> thread_;
  std::shared_ptr<nbr::NBRTrackConfig> config_;
  std::shared_ptr<nbr::NBRAudioReceiveTrackProxyWithInternal> receive_track_;
  std::shared_ptr<TrackObserver> observer_;
  std::mutex mutex_;
  std::vector<BusMessage> records_;
};

// The receive track the mux hands over is followed by the engine track: its
// first played frame becomes "OnFirstRemoteAudioFrame" of the stream's
// room, user and index, once.
TEST_F(RoomRemoteAudioReceiverTest, FirstPlayedFrameIsReportedOnce) {
  MuxTrack track;
  track.audio_receive_params = std::make_shared<nbr::AudioReceiveTrackParams>();
  observer_->OnPrepareTrack("s1", track);
  track.audio_receive = receive_track_.get();
  observer_->OnTrackReady("s1", track);
  auto* receiver =
      static_cast<RoomRemoteAudioReceiveObserver*>(observer_.get());
  for (int i = 0; i < 2; ++i) {
    receiver->track()->OnEvent(
        1, std::make_unique<audio_tracks::RemoteAudioTrackEvent>(3, 5 + i));
  }
  DrainWorker();
  EXPECT_EQ(FirstFrames(), std::vector<std::string>{"r peer 0"});
  observer_->OnTrackRemove("s1");
}

TEST_F(RoomRemoteAudioReceiverTest, TrackWithoutReceiveTrackReportsNothing) {
  MuxTrack track;
  observer_->OnTrackReady("s1", track);  // no receive track: ignored
  observer_->OnTrackRemove("s1");
  DrainWorker();
  EXPECT_TRUE(FirstFrames().empty());
}

}  // namespace room_remote_audio_receiver_test_unit
}  // namespace vexo
