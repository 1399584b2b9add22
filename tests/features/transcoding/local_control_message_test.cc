// The local control messager: the media calls and the records they carry
// (as the media manager reads them), the room check, the states, shut-down
// while mixing runs and the values it keeps between tasks.
#include "features/transcoding/local_control_message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "features/transcoding/transcoder_parameter.h"

namespace vexo {
namespace local_control_message_test {

// One media call as the media manager sees it.
struct MediaCall {
  int32_t api = 0;
  std::vector<std::string> names;
  VexoAudioInputStreamSink* audio_sink = nullptr;
  vexortc::IVideoSink* video_sink = nullptr;
  bool has_audio = false;
  PcmCaptureConfig audio;
  bool has_video = false;
  ClientMixConfig video;
};

struct MixingRecord {
  int32_t event = 0;
  std::string data;
  int32_t error = 0;
  int32_t mix_type = 0;
  std::string task;
  std::string room;
  std::string session;
};

class LocalControlMessagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitRuntime();
    MessageBus::Subscribe(
        0x10016,
        [this](const BusMessage& m) {
          MediaCall call;
          call.api = *static_cast<const int32_t*>(
              BusMessage::GetParam(m, "api_name").get());
          for (const auto& param : m.params())
            call.names.push_back(param.first);
          if (auto sink = BusMessage::GetParam(m, "audio_sink"))
            call.audio_sink =
                *static_cast<VexoAudioInputStreamSink**>(sink.get());
          if (auto sink = BusMessage::GetParam(m, "video_sink"))
            call.video_sink = *static_cast<vexortc::IVideoSink**>(sink.get());
          // The records live only while the call is posted: copy them.
          if (auto audio = BusMessage::GetParam(m, "audio_param")) {
            call.has_audio = true;
            call.audio = *static_cast<const PcmCaptureConfig*>(audio.get());
          }
          if (auto video = BusMessage::GetParam(m, "video_param")) {
            call.has_video = true;
            call.video = *static_cast<const ClientMixConfig*>(video.get());
          }
          std::lock_guard<std::mutex> hold(mutex_);
          calls_.push_back(call);
        },
        "LocalControlMessagerTest", engine_);
    MessageBus::Subscribe(
        0x10005,
        [this](const BusMessage& m) {
          MixingRecord r;
          r.event = *static_cast<const int32_t*>(
              BusMessage::GetParam(m, "event_type").get());
          r.data = *static_cast<const std::string*>(
              BusMessage::GetParam(m, "event_data").get());
          r.error = *static_cast<const int32_t*>(
              BusMessage::GetParam(m, "error_code").get());
          r.mix_type = *static_cast<const int32_t*>(
              BusMessage::GetParam(m, "mix_type").get());
          r.task = *static_cast<const std::string*>(
              BusMessage::GetParam(m, "task_id").get());
          r.room = *static_cast<const std::string*>(
              BusMessage::GetParam(m, "room_id").get());
          r.session = *static_cast<const std::string*>(
              BusMessage::GetParam(m, "session_id").get());
          std::lock_guard<std::mutex> hold(mutex_);
          records_.push_back(r);
        },
        "LocalControlMessagerTest", engine_);
    CreateLocalControlMessager(engine_);
    SetUpLocalControlMessager(engine_, "task1", "transcode");
    messager_ = GetLocalControlMessager(engine_).lock();
    ASSERT_NE(messager_, nullptr);
  }
  void TearDown() override {
    ShutDownLocalControlMessager(engine_);
    messager_.reset();
    DestroyLocalControlMessager(engine_);
    engine_.ShutdownRuntime();
  }

  void RoomInfo(const std::string& room,
                const std::string& session,
                const std::string& task) {
    BusMessage message(0x10015, VEXO_FROM_HERE);
    auto text = [](const std::string& value) {
      auto shared = std::make_shared<std::string>(value);
      return std::make_shared<BusParam>(shared, shared);
    };
    message.AddParam(
        "transcoder_event",
        std::make_shared<BusParam>(std::make_shared<int32_t>(1),
                                   std::make_shared<std::string>("1")));
    message.AddParam("room_id", text(room));
    message.AddParam("session_id", text(session));
    message.AddParam("task_id", text(task));
    message.Post(engine_);
  }

  // A parameter of room1 with three regions: a local camera, a remote
  // screen at half opacity and one left out of the video (content control
  // 1) whose room takes part in the check.
  std::unique_ptr<TranscoderParam> Param(const char* third_room = "room1") {
    auto param = std::make_unique<TranscoderParam>();
    param->setRoomId("room1");
    vexortc::TranscodingAudioConfig audio;
    audio.sampleRate = 44100;
    audio.channels = 1;
    param->setAudioConfig(&audio);
    vexortc::TranscodingVideoConfig video;
    video.width = 640;
    video.height = 360;
    video.fps = 20;
    param->setVideoConfig(&video);
    vexortc::TranscoderLayoutRegion regions[3];
    regions[0].uid = "me";
    regions[0].roomId = "room1";
    regions[0].localUser = true;
    regions[0].alpha = 1.0f;
    regions[0].width = 0.5f;
    regions[0].height = 1.0f;
    regions[1].uid = "you";
    regions[1].roomId = "";
    regions[1].screenStream = true;
    regions[1].alpha = 0.5f;
    regions[1].x = 0.5f;
    regions[1].zOrder = 2;
    regions[1].renderMode = 2;
    regions[2].uid = "audio-only";
    regions[2].roomId = third_room;
    regions[2].contentControl = 1;
    param->setLayout(regions, 3, "#00FF00", "app");
    param->flatten("transcode", "started");
    return param;
  }

  std::vector<MediaCall> Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  std::vector<int32_t> Apis() {
    std::vector<int32_t> apis;
    for (const MediaCall& call : Calls())
      apis.push_back(call.api);
    return apis;
  }
  std::vector<MixingRecord> Records() {
    std::lock_guard<std::mutex> hold(mutex_);
    return records_;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
    records_.clear();
  }

  EngineContextRef engine_;
  std::shared_ptr<LocalControlMessager> messager_;
  std::mutex mutex_;
  std::vector<MediaCall> calls_;
  std::vector<MixingRecord> records_;
};

TEST_F(LocalControlMessagerTest, StartHandsTheMediaLayerBothRecordsAndSinks) {
  RoomInfo("room1", "session1", "task1");
  std::unique_ptr<TranscoderParam> param = Param();
  messager_->StartTranscoding(param.get(), nullptr);
  EXPECT_EQ(messager_->status(), kControlMessagerStatusExecute);

  std::vector<MediaCall> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].api, 7);
  EXPECT_EQ(calls[0].names, (std::vector<std::string>{"api_name", "audio_sink",
                                                      "audio_param"}));
  EXPECT_EQ(calls[0].audio_sink,
            static_cast<VexoAudioInputStreamSink*>(messager_->audio_sink()));
  EXPECT_EQ(calls[0].audio.mode, 0);
  EXPECT_EQ(calls[0].audio.sample_rate, 44100);
  EXPECT_EQ(calls[0].audio.channels, 1);
  EXPECT_EQ(calls[0].audio.stream_name, "mix_room1");

  EXPECT_EQ(calls[1].api, 10);
  EXPECT_EQ(calls[1].names, (std::vector<std::string>{"api_name", "video_sink",
                                                      "video_param"}));
  EXPECT_EQ(calls[1].video_sink,
            static_cast<vexortc::IVideoSink*>(messager_->video_sink()));
  const ClientMixConfig& video = calls[1].video;
  EXPECT_EQ(video.width, 640);
  EXPECT_EQ(video.height, 360);
  EXPECT_EQ(video.frame_rate, 20);
  EXPECT_EQ(video.background_color, 65280u);
  EXPECT_EQ(video.local_room_id, "room1");
  EXPECT_EQ(video.task_key, "task1");
  ASSERT_EQ(video.regions.size(), 2u);
  EXPECT_TRUE(video.regions[0].localUser);
  EXPECT_FALSE(video.regions[0].screen);
  EXPECT_EQ(video.regions[0].uid, "me");
  EXPECT_EQ(video.regions[0].alpha, 255.0);
  EXPECT_EQ(video.regions[1].uid, "you");
  EXPECT_TRUE(video.regions[1].screen);
  EXPECT_EQ(video.regions[1].alpha, 127.5);
  EXPECT_EQ(video.regions[1].x, 0.5);
  EXPECT_EQ(video.regions[1].zOrder, 2);
  EXPECT_EQ(video.regions[1].renderMode, 2);

  std::vector<MixingRecord> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].event, 1);
  EXPECT_EQ(records[0].data,
            std::string("[kControlMessagerStatusIdle] [kStreamMixingStart] ") +
                param->getJsonContent());
  EXPECT_EQ(records[1].event, 2);
  EXPECT_EQ(records[1].data,
            "[kControlMessagerStatusExecute]kStreamMixingStartSuccess");
  for (const MixingRecord& r : records) {
    EXPECT_EQ(r.mix_type, 1);
    EXPECT_EQ(r.task, "task1");
    EXPECT_EQ(r.room, "room1");
    EXPECT_EQ(r.session, "session1");
  }
}

TEST_F(LocalControlMessagerTest, UnannouncedRoomsFailTheCheck) {
  RoomInfo("room1", "session1", "task1");
  std::unique_ptr<TranscoderParam> param = Param("r9");
  messager_->StartTranscoding(param.get(), nullptr);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(messager_->status(), kControlMessagerStatusIdle);
  std::vector<MixingRecord> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].event, 15);
  EXPECT_EQ(records[1].error, 1091);
  EXPECT_EQ(records[1].data,
            "[kControlMessagerStatusIdle] kStreamMixingRequestParamError, "
            "find incorrect room list: r9, ");
  // A room-info message of another task announces its room too.
  RoomInfo("r9", "s9", "other-task");
  EXPECT_TRUE(IsKnownMixingRoom("r9"));
  Clear();
  messager_->StartTranscoding(param.get(), nullptr);
  EXPECT_EQ(Apis(), (std::vector<int32_t>{7, 10}));
}

TEST_F(LocalControlMessagerTest, StopUpdateAndStopAgain) {
  RoomInfo("room1", "session1", "task1");
  std::unique_ptr<TranscoderParam> param = Param();
  messager_->StartTranscoding(param.get(), nullptr);
  Clear();
  messager_->StopTranscoding();
  EXPECT_EQ(Apis(), (std::vector<int32_t>{9, 12}));
  EXPECT_EQ(messager_->status(), kControlMessagerStatusIdle);
  messager_->StopTranscoding();
  EXPECT_EQ(Apis(), (std::vector<int32_t>{9, 12, 9, 12}));
  Clear();
  messager_->UpdateTranscoding(param.get());
  std::vector<MediaCall> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].api, 8);
  EXPECT_EQ(calls[0].names,
            (std::vector<std::string>{"api_name", "audio_param"}));
  EXPECT_EQ(calls[1].api, 11);
  EXPECT_EQ(calls[1].names,
            (std::vector<std::string>{"api_name", "video_param"}));
  EXPECT_EQ(calls[1].video.regions.size(), 2u);
  EXPECT_EQ(messager_->status(), kControlMessagerStatusExecute);
  std::vector<MixingRecord> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].event, 4);
  EXPECT_EQ(records[0].data,
            std::string("[kControlMessagerStatusIdle] kStreamMixingUpdate ") +
                param->getJsonContent());
}

TEST_F(LocalControlMessagerTest,
       ShutDownStopsARunningMixFirstAndForgetsTheRoom) {
  RoomInfo("room1", "session1", "task1");
  std::unique_ptr<TranscoderParam> param = Param();
  messager_->StartTranscoding(param.get(), nullptr);
  Clear();
  messager_->ShutDown();
  EXPECT_EQ(Apis(), (std::vector<int32_t>{9, 12}));
  EXPECT_TRUE(Records().empty());
  EXPECT_FALSE(IsKnownMixingRoom("room1"));
  EXPECT_EQ(messager_->audio_sink(), nullptr);
  EXPECT_EQ(messager_->status(), kControlMessagerStatusInited);
  // Inited: only the events.
  Clear();
  messager_->StartTranscoding(param.get(), nullptr);
  messager_->UpdateTranscoding(param.get());
  messager_->StopTranscoding();
  EXPECT_TRUE(Calls().empty());
  std::vector<MixingRecord> records = Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].event, 1);
  EXPECT_EQ(records[1].event, 4);
  EXPECT_EQ(records[2].event, 7);
  EXPECT_EQ(records[2].data,
            "[kControlMessagerStatusInited] kStreamMixingStop");
  // The session survives shut-down and a new set-up; a shut-down while idle
  // sends no stop.
  messager_->SetUp("task2", "transcode");
  EXPECT_EQ(messager_->session_id(), "session1");
  Clear();
  messager_->ShutDown();
  EXPECT_TRUE(Calls().empty());
}

TEST_F(LocalControlMessagerTest, DeliveriesDuringShutDownEndBeforeTheSinksGo) {
  RoomInfo("room1", "session1", "task1");
  std::unique_ptr<TranscoderParam> param = Param();
  messager_->StartTranscoding(param.get(), nullptr);
  MixingAudioSink* sink = messager_->audio_sink();
  ASSERT_NE(sink, nullptr);
  // The media layer stand-in delivers until its stop call arrives; the
  // stop call returns only once no delivery runs and none will start.
  std::atomic<bool> stopped{false};
  std::mutex delivering;
  MessageBus::Subscribe(
      0x10016,
      [&](const BusMessage& m) {
        if (*static_cast<const int32_t*>(
                BusMessage::GetParam(m, "api_name").get()) == 9) {
          std::lock_guard<std::mutex> hold(delivering);
          stopped = true;
        }
      },
      "LocalControlMessagerTest.Mixer", engine_);
  std::thread mixer([&] {
    std::vector<uint8_t> pcm(1920, 7);
    while (true) {
      std::lock_guard<std::mutex> hold(delivering);
      if (stopped)
        break;
      VaeAudioBuffer buffer;
      buffer.payload = pcm.data();
      buffer.length = pcm.size();
      buffer.format.sample_rate = 48000;
      buffer.format.channel_num = 2;
      sink->on_push_audio_buffer(nullptr, buffer);
    }
  });
  std::this_thread::yield();
  messager_->ShutDown();
  mixer.join();
  EXPECT_TRUE(stopped);
  MessageBus::Unsubscribe(0x10016, "LocalControlMessagerTest.Mixer", engine_);
}

}  // namespace local_control_message_test
}  // namespace vexo
