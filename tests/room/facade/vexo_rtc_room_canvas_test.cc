// The facade's canvas operations and public-stream operations, down to the
// canvas registry and the room core's public streamer.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "features/transcoding/public_stream_param.h"
#include "features/transcoding/transcoder.h"
#include "room/core/rtc_room.h"
#include "room/facade/room_canvas_registry.h"
#include "room/facade/vexo_rtc_room.h"
#include "tests/room/room_test_fixture.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace vexo_rtc_room_canvas_test {

// Records what the facade hands the registry.
class FakeCanvasRegistry : public CanvasManager {
 public:
  void SetRemoteVideoCanvas(const RemoteCanvasEntry& entry) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back("set " + entry.room_id + " " + entry.user_id + " " +
                    entry.stream_id + (entry.is_screen ? " SCR" : " CAM") +
                    " " + std::to_string(entry.render_mode) + " " +
                    std::to_string(entry.background_color));
    views.push_back(entry.view);
  }
  void RemoveAllRemoteVideo(const std::string& room_id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back("remove-video " + room_id);
  }
  void RemoveAllRemoteScreen(const std::string& room_id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back("remove-screen " + room_id);
  }

  std::mutex mutex_;
  std::vector<std::string> calls;
  std::vector<void*> views;
};

class RoomCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = std::make_shared<FakeCanvasRegistry>();
    SetRoomCanvasRegistryLookup([this](const EngineContextRef& engine)
                                    -> std::shared_ptr<CanvasManager> {
      if (engine.engine_id() != env_.engine().engine_id() || !available_)
        return nullptr;
      return registry_;
    });
    room_ = env_.rooms()->CreateRoom(env_.engine(), "room-1", true, true);
    ASSERT_NE(room_, nullptr);
  }
  void TearDown() override {
    room_->destroy();
    SetRoomCanvasRegistryLookup(nullptr);
  }
  std::vector<std::string> ApiCalls() {
    std::vector<std::string> calls;
    for (const TelemetryCall& e : env_.Telemetry("RtcSdkApiCallMessage"))
      calls.push_back(ArgText(e, 0) + "|" + ArgText(e, 2));
    return calls;
  }
  std::string LastCall() {
    std::vector<std::string> calls = ApiCalls();
    return calls.empty() ? "" : calls.back();
  }

  room_test::RoomTestEngine env_;
  std::shared_ptr<FakeCanvasRegistry> registry_;
  bool available_ = true;
  RTCRoomImpl* room_ = nullptr;
};

TEST_F(RoomCanvasTest, RemoteCanvasEntries) {
  int view = 0;
  vexortc::VideoCanvas canvas;
  canvas.view = &view;
  canvas.render_mode = 2;
  canvas.background_color = 0x102030;
  const struct {
    int index;
    const char* screen_text;
    const char* entry;
  } kCases[] = {
      {1, "true", "set room-1 u1  SCR 2 1056816"},
      {0, "false", "set room-1 u1  CAM 2 1056816"},
      {7, "false", "set room-1 u1  CAM 2 1056816"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.index);
    registry_->calls.clear();
    room_->SetRemoteVideoCanvas(
        "u1", static_cast<vexortc::StreamIndex>(c.index), canvas);
    char view_text[32];
    snprintf(view_text, sizeof(view_text), "0x%016lx",
             reinterpret_cast<unsigned long>(&view));
    EXPECT_EQ(LastCall(), std::string("SetRemoteVideoCanvas|{user_id: u1, "
                                      "view: ") +
                              view_text + ", room_id: room-1, isScreen: " +
                              c.screen_text + ", room_disable: false}");
    ASSERT_EQ(registry_->calls.size(), 1u);
    EXPECT_EQ(registry_->calls[0], c.entry);
    EXPECT_EQ(registry_->views.back(), &view);
  }
  // An empty or null user id is recorded and goes no further.
  registry_->calls.clear();
  room_->SetRemoteVideoCanvas(nullptr, vexortc::kStreamIndexMain, canvas);
  EXPECT_EQ(LastCall().rfind("SetRemoteVideoCanvas|{user_id: , view: ", 0), 0u);
  room_->SetRemoteVideoCanvas("", vexortc::kStreamIndexMain, canvas);
  EXPECT_TRUE(registry_->calls.empty());
}

TEST_F(RoomCanvasTest, RemovalsAndLeaving) {
  room_->removeAllRemoteVideo();
  EXPECT_EQ(LastCall(),
            "RemoveAllRemoteVideo|{room_id: room-1, room_disable: false}");
  room_->removeAllRemoteScreen();
  EXPECT_EQ(LastCall(),
            "RemoveAllRemoteScreen|{room_id: room-1, room_disable: false}");
  room_->leaveRoom();
  EXPECT_EQ(registry_->calls, (std::vector<std::string>{
                                  "remove-video room-1", "remove-screen room-1",
                                  "remove-video room-1"}));
  // Without a registry the calls are recorded and do nothing else.
  available_ = false;
  registry_->calls.clear();
  size_t recorded = ApiCalls().size();
  int view = 0;
  vexortc::VideoCanvas canvas;
  canvas.view = &view;
  room_->SetRemoteVideoCanvas("u1", vexortc::kStreamIndexMain, canvas);
  room_->removeAllRemoteVideo();
  room_->removeAllRemoteScreen();
  room_->leaveRoom();
  EXPECT_EQ(ApiCalls().size(), recorded + 4);
  EXPECT_TRUE(registry_->calls.empty());
}

// A valid public-stream parameter of one region in room-1.
std::unique_ptr<PublicStreamParam> GoodParam() {
  auto param = std::make_unique<PublicStreamParam>();
  vexortc::PublicStreamRegion region;
  region.userId = "u1";
  region.roomId = "room-1";
  region.width = 1.0f;
  region.height = 1.0f;
  param->setLayout(&region, 1, "#000000", 2);
  return param;
}

TEST_F(RoomCanvasTest, PublicStreamIdsAndParameters) {
  std::unique_ptr<PublicStreamParam> good = GoodParam();
  const std::string k128(128, 'p');
  const struct {
    const char* name;
    const char* id;
    bool with_param;
    int result;
  } kCases[] = {
      {"128 characters", k128.c_str(), true, 0},
      {"all signs", "aZ09-.@_", true, 0},
      {"129 characters", "", true, -1},
      {"empty", "", true, -1},
      {"null", nullptr, true, -1},
      {"space", "a b", true, -1},
      {"null parameter", "ok", false, -1},
  };
  std::string k129 = k128 + "p";
  for (bool update : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (update ? " update" : " start"));
      const char* id =
          std::string(c.name) == "129 characters" ? k129.c_str() : c.id;
      size_t recorded = ApiCalls().size();
      vexortc::IPublicStreamParam* param = c.with_param ? good.get() : nullptr;
      int result = update ? room_->updatePublicStreamParam(id, param)
                          : room_->startPushPublicStream(id, param);
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(ApiCalls().size(), recorded + (c.result == 0 ? 1 : 0));
    }
  }
  // A parameter that fails its check: -1, recorded with the error entry.
  PublicStreamParam empty;
  EXPECT_EQ(room_->startPushPublicStream("ps", &empty), -1);
  EXPECT_NE(LastCall().find(", error: parameter checks failed}"),
            std::string::npos);
  EXPECT_EQ(LastCall().rfind("StartPushPublicStream|{publicStreamId: ps, "
                             "param: {\"action\":\"started\"",
                             0),
            0u);
  EXPECT_EQ(room_->updatePublicStreamParam("ps", &empty), -1);
  EXPECT_EQ(LastCall().rfind("UpdatePushPublicStreamParam|", 0), 0u);
  // Stop refuses only a null id.
  EXPECT_EQ(room_->stopPushPublicStream(nullptr), -1);
  EXPECT_EQ(room_->stopPushPublicStream(""), 0);
  EXPECT_EQ(LastCall(), "StopPushPublicStream|{publicStreamId: }");
}

TEST_F(RoomCanvasTest, PublicStreamReachesTheStreamerWithTheRoomNamed) {
  std::unique_ptr<PublicStreamParam> param = GoodParam();
  ASSERT_EQ(room_->startPushPublicStream("ps-1", param.get()), 0);
  // The application's object was written with "started".
  EXPECT_EQ(LastCall().rfind("StartPushPublicStream|{publicStreamId: ps-1, "
                             "param: {\"action\":\"started\"",
                             0),
            0u);
  ASSERT_EQ(room_->updatePublicStreamParam("ps-1", param.get()), 0);
  ASSERT_EQ(room_->stopPushPublicStream("ps-1"), 0);
  std::vector<ControlMessageEntry> queue;
  std::string room;
  env_.OnWorker([&] {
    if (ServerControlMessager* task =
            room_->room_core()->public_streamer()->FindTask("ps-1")) {
      std::list<ControlMessageEntry> entries = task->queue();
      queue.assign(entries.begin(), entries.end());
      room = task->room_id();
    }
  });
  // The room is not joined (status 2): the stream's messager holds the
  // start and the stop back, and the update is refused until the room is
  // online. The room's copy names the stream and the room.
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].action, "started");
  EXPECT_EQ(queue[0].body.rfind("{\"action\":\"started\","
                                "\"publicStreamID\":\"ps-1\"",
                                0),
            0u);
  EXPECT_EQ(queue[1].action, "stopped");
  EXPECT_EQ(queue[1].body,
            "{\"type\":\"publicstream\",\"action\":\"stopped\","
            "\"publicStreamID\":\"ps-1\"}");
  EXPECT_EQ(room, "room-1");
}

TEST_F(RoomCanvasTest, RoomCoreRefusesTextsThatAreNoJson) {
  int start = 0;
  int update = 0;
  size_t before = env_.Telemetry("RtcInvokeStatusMessage").size();
  env_.OnWorker([&] {
    auto bad = std::make_unique<PublicStreamParam>();
    bad->setJsonContent("{broken");
    PublicStreamParam* raw = bad.get();
    start = room_->room_core()->StartPushPublicStream("ps", &bad);
    // The holder keeps the refused parameter.
    EXPECT_EQ(bad.get(), raw);
    update = room_->room_core()->UpdatePublicStreamParam("ps", "");
  });
  EXPECT_EQ(start, -1);
  EXPECT_EQ(update, -1);
  EXPECT_EQ(env_.Telemetry("RtcInvokeStatusMessage").size(), before + 2);
  // No messager was made for the refused start.
  ServerControlMessager* task = nullptr;
  env_.OnWorker(
      [&] { task = room_->room_core()->public_streamer()->FindTask("ps"); });
  EXPECT_EQ(task, nullptr);
}

TEST_F(RoomCanvasTest, PublicStreamResultsGoToTheTranscodingSide) {
  std::mutex mutex;
  std::vector<std::string> events;
  MessageBus::Subscribe(
      roomparam::kTranscoderEventType,
      [&](const BusMessage& m) {
        std::string text;
        for (size_t i = 1; i <= m.params().size(); ++i) {
          text += (i > 1 ? " " : "") + room_test::ParamName(m, i) + "=" +
                  room_test::ParamText(m, i);
        }
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(text);
      },
      "RoomCanvasTest", env_.engine());
  std::string session = room_->session_id();
  env_.Push(kEventPostProcessingMessage,
            "{\"roomId\":\"room-1\",\"sessionId\":\"" + session +
                "\",\"type\":\"publicstreamCallback\",\"body\":"
                "{\"taskId\":\"ps-1\",\"error\":1091}}");
  const struct {
    const char* body;
    const char* expected;
  } kAcks[] = {
      {R"({"type":"publicstream","action":"started"})",
       "transcoder_event=unknow_conversion public_stream_id=ps-2 "
       "msg_ack=started"},
      // The room always holds its rendering task: kind 3.
      {R"({"type":"transcode","action":"started"})",
       "transcoder_event=unknow_conversion room_id=room-1 task_id=ps-2 "
       "msg_ack=started"},
      {R"({"type":"other","action":"started"})", nullptr},
      {R"({"type":"publicstream"})", nullptr},
  };
  for (const auto& c : kAcks) {
    auto request = std::make_shared<ControlMessageRequest>(c.body);
    request->roomId = "room-1";
    request->sessionId = session;
    request->taskId = "ps-2";
    env_.Ack(kAckControlMessage, request, R"({"code":200})");
  }
  MessageBus::Unsubscribe(roomparam::kTranscoderEventType, "RoomCanvasTest",
                          env_.engine());
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<std::string> mine;
  for (const std::string& e : events) {
    if (e.find("public_stream_id") != std::string::npos ||
        e.find("msg_ack") != std::string::npos)
      mine.push_back(e);
  }
  EXPECT_EQ(mine,
            (std::vector<std::string>{"transcoder_event=unknow_conversion "
                                      "public_stream_id=ps-1 error_code=1091",
                                      kAcks[0].expected, kAcks[1].expected}));
}

}  // namespace vexo_rtc_room_canvas_test
}  // namespace vexo
