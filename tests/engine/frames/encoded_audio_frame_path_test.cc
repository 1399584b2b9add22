// The engine's path of encoded audio to the application's encoded audio
// observers: the media engine's audio tracks hand each encoded unit they
// send or receive to the receiver made for their stream, and the frame and
// data observer registry gives it to the local encoded observer (by stream
// index) or to the remote one (with the stream's room and user). The
// observer sees the unit's payload, codec and rate; without an observer no
// unit is copied for nobody.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "room/core/room_remote_stream_table.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace vexo {
namespace encoded_audio_frame_path_test {

std::string Describe(const vexortc::IEncodedAudioFrame& frame) {
  return std::string(reinterpret_cast<const char*>(frame.data()),
                     frame.dataSize()) +
         " codec " + std::to_string(frame.codecType()) + " rate " +
         std::to_string(frame.sampleRate());
}

class LocalRecorder : public vexortc::ILocalEncodedAudioFrameObserver {
 public:
  void onLocalEncodedAudioFrame(
      vexortc::StreamIndex type,
      const vexortc::IEncodedAudioFrame& frame) override {
    calls.push_back(std::to_string(static_cast<int>(type)) + " " +
                    Describe(frame));
  }
  std::vector<std::string> calls;
};

class RemoteRecorder : public IAudioStreamObserver {
 public:
  void onRemoteEncodedAudioFrame(const std::string& stream_id,
                                 const vexortc::IEncodedAudioFrame& frame,
                                 const vexortc::RemoteStreamKey& key) override {
    calls.push_back(stream_id + " " + key.room_id + " " + key.user_id + " " +
                    Describe(frame));
  }
  std::vector<std::string> calls;
};

// An encoded unit of `payload`: Opus (10001) at 48 kHz.
std::unique_ptr<nbr::NBRBuffer> Unit(const std::string& payload) {
  auto buffer = nbr::NBRBuffer::Create(nbr::kEncodedAudio);
  auto memory = std::make_shared<nbr::NBRCpuMemory>(payload.size());
  memory->append(reinterpret_cast<const uint8_t*>(payload.data()),
                 payload.size());
  buffer->append_shared_memory(memory);
  buffer->encoded_audio_info()->codec_id = 10001;
  buffer->encoded_audio_info()->sample_rate = 48000;
  return buffer;
}

class EncodedAudioFramePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_shared<EngineContextRef>();
    engine_->InitRuntime();
    CreateMediaManagerComponent(*engine_);
    registry_ = GetFrameDataObserverOf(*engine_);
    ASSERT_TRUE(registry_);
  }
  void TearDown() override {
    registry_->RegisterLocalEncodedAudioFrameObserver(nullptr);
    registry_->RegisterRemoteEncodedAudioFrameObserver(nullptr);
    registry_.reset();
    DestroyMediaManagerComponent(*engine_);
    engine_->ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_->engine_id());
  }
  std::shared_ptr<EngineContextRef> engine_;
  std::shared_ptr<FrameDataObserver> registry_;
};

TEST_F(EncodedAudioFramePathTest, SentUnitsReachTheLocalObserverByIndex) {
  std::shared_ptr<nbr::NBRAudioFrameReceiver> main =
      MakeRemoteAudioFrameReceiver(*engine_, "s-main", false);
  std::shared_ptr<nbr::NBRAudioFrameReceiver> screen =
      MakeRemoteAudioFrameReceiver(*engine_, "s-screen", true);
  ASSERT_TRUE(main && screen);
  // Nobody registered: nothing happens.
  EXPECT_FALSE(registry_->HasLocalEncodedAudioObserver());
  main->on_sent_encoded_audio(*Unit("x"));
  LocalRecorder local;
  registry_->RegisterLocalEncodedAudioFrameObserver(&local);
  EXPECT_TRUE(registry_->HasLocalEncodedAudioObserver());
  main->on_sent_encoded_audio(*Unit("abc"));
  screen->on_sent_encoded_audio(*Unit("de"));
  // A received unit is not a local one.
  main->on_received_encoded_audio(*Unit("no"));
  registry_->RegisterLocalEncodedAudioFrameObserver(nullptr);
  EXPECT_FALSE(registry_->HasLocalEncodedAudioObserver());
  main->on_sent_encoded_audio(*Unit("late"));
  EXPECT_EQ(local.calls, (std::vector<std::string>{"0 abc codec 1 rate 48000",
                                                   "1 de codec 1 rate 48000"}));
}

TEST_F(EncodedAudioFramePathTest, ReceivedUnitsReachTheRemoteObserverNamed) {
  std::shared_ptr<RoomRemoteStreamTable> table =
      FindRoomRemoteStreamTable(*engine_);
  ASSERT_TRUE(table);
  RoomRemoteStreamEntry entry;
  entry.stream_id = "s-alice";
  entry.room_id = "room-1";
  entry.user_id = "alice";
  table->AddRemoteStream(entry);
  RemoteRecorder remote;
  registry_->RegisterRemoteEncodedAudioFrameObserver(&remote);
  EXPECT_TRUE(registry_->HasRemoteEncodedAudioObserver());
  std::shared_ptr<nbr::NBRAudioFrameReceiver> alice =
      MakeRemoteAudioFrameReceiver(*engine_, "s-alice", false);
  std::shared_ptr<nbr::NBRAudioFrameReceiver> unknown =
      MakeRemoteAudioFrameReceiver(*engine_, "s-unknown", false);
  ASSERT_TRUE(alice && unknown);
  std::unique_ptr<nbr::NBRBuffer> unit = Unit("opus");
  alice->on_received_encoded_audio(*unit);
  // The caller's unit is left as it was.
  EXPECT_EQ(4u, unit->memories().at(0)->as_cpu_memory()->size());
  unknown->on_received_encoded_audio(*Unit("who"));
  alice->on_sent_encoded_audio(*Unit("sent"));
  EXPECT_EQ(remote.calls, (std::vector<std::string>{
                              "s-alice room-1 alice opus codec 1 rate 48000"}));
}

}  // namespace encoded_audio_frame_path_test
}  // namespace vexo
