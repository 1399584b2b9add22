// The engine's path of remote decoded audio to the application: the room
// layer enters subscribed streams in the media manager's stream table, the
// media engine's audio receive tracks hand their decoded blocks to a
// receiver made for the stream, and the frame and data observer registry
// names the stream's room and user to the remote audio frame observer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/media_manager/rtc_media_stream_context.h"
#include "media_engine/framework/nbr_media_unit.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "room/core/room_remote_stream_table.h"

namespace vexo {
namespace remote_audio_frame_path_test {

class RecordingRemoteAudio : public vexortc::IRemoteAudioFrameObserver {
 public:
  void onRemoteAudioFrame(const vexortc::IAudioFrame& frame,
                          const vexortc::RemoteStreamKey& key) override {
    const auto* samples = reinterpret_cast<const int16_t*>(frame.data());
    calls.push_back(std::string(key.room_id) + " " + key.user_id + " " +
                    std::to_string(key.stream_index) + " " +
                    std::to_string(frame.sampleRate()) + " " +
                    std::to_string(frame.dataSize() / 2 > 0 ? samples[0] : 0));
  }
  std::vector<std::string> calls;
};

std::unique_ptr<nbr::NBRAudioUnit> Block(int16_t first) {
  static int16_t storage[4];
  storage[0] = first;
  auto unit = std::make_unique<nbr::NBRAudioUnit>();
  unit->set_sample_rate(48000);
  unit->set_channels(1);
  unit->set_data(std::make_shared<nbr::NBRCpuMemory>(
      reinterpret_cast<uint8_t*>(storage), sizeof(storage), false));
  return unit;
}

class RemoteAudioFramePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_shared<EngineContextRef>();
    engine_->InitRuntime();
    CreateMediaManagerComponent(*engine_);
  }
  void TearDown() override {
    DestroyMediaManagerComponent(*engine_);
    engine_->ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_->engine_id());
  }
  std::shared_ptr<EngineContextRef> engine_;
};

// A stream the room entered reaches the observer with its room and user;
// after the room took it out (or for a stream never entered) the blocks
// go nowhere.
TEST_F(RemoteAudioFramePathTest, EnteredStreamsReachTheObserverNamed) {
  std::shared_ptr<RoomRemoteStreamTable> table =
      FindRoomRemoteStreamTable(*engine_);
  ASSERT_TRUE(table);
  RoomRemoteStreamEntry entry;
  entry.stream_id = "s-main";
  entry.room_id = "room-1";
  entry.user_id = "alice";
  table->AddRemoteStream(entry);
  entry.stream_id = "s-screen";
  entry.is_screen = true;
  table->AddRemoteStream(entry);

  RecordingRemoteAudio observer;
  std::shared_ptr<FrameDataObserver> registry =
      GetFrameDataObserverOf(*engine_);
  ASSERT_TRUE(registry);
  registry->RegisterRemoteAudioFrameObserver(&observer);

  std::shared_ptr<nbr::NBRAudioFrameReceiver> main =
      MakeRemoteAudioFrameReceiver(*engine_, "s-main", false);
  std::shared_ptr<nbr::NBRAudioFrameReceiver> screen =
      MakeRemoteAudioFrameReceiver(*engine_, "s-screen", true);
  std::shared_ptr<nbr::NBRAudioFrameReceiver> unknown =
      MakeRemoteAudioFrameReceiver(*engine_, "s-unknown", false);
  ASSERT_TRUE(main && screen && unknown);
  main->on_audio_unit(Block(11));
  screen->on_audio_unit(Block(22));
  unknown->on_audio_unit(Block(33));
  table->RemoveRemoteStream("s-main");
  main->on_audio_unit(Block(44));
  EXPECT_EQ(observer.calls, (std::vector<std::string>{
                                "room-1 alice 0 48000 11",
                                "room-1 alice 1 48000 22",
                            }));
  registry->RegisterRemoteAudioFrameObserver(nullptr);
}

// Removing a remote stream leaves a local stream of the same id in place.
TEST_F(RemoteAudioFramePathTest, RemovingARemoteStreamKeepsTheLocalOne) {
  RtcMediaStreamContext streams;
  streams.AddLocalStream(MakeStreamRecord("same", "room", "me", 0));
  streams.AddRemoteStream(MakeStreamRecord("same", "room", "peer", 0));
  streams.RemoveRemoteStream("same");
  EXPECT_FALSE(streams.FindRemoteStream("same"));
  ASSERT_TRUE(streams.FindLocalStream("same"));
  EXPECT_EQ("me", streams.FindLocalStream("same")->user_id);
}

// Without a media manager there is neither table nor receiver; a receiver
// that outlives the media manager drops its blocks.
TEST_F(RemoteAudioFramePathTest, NothingWithoutTheMediaManager) {
  std::shared_ptr<nbr::NBRAudioFrameReceiver> receiver =
      MakeRemoteAudioFrameReceiver(*engine_, "s", false);
  ASSERT_TRUE(receiver);
  DestroyMediaManagerComponent(*engine_);
  EXPECT_FALSE(FindRoomRemoteStreamTable(*engine_));
  EXPECT_FALSE(MakeRemoteAudioFrameReceiver(*engine_, "s", false));
  EXPECT_FALSE(GetFrameDataObserverOf(*engine_));
  receiver->on_audio_unit(Block(1));
}

}  // namespace remote_audio_frame_path_test
}  // namespace vexo
