// The room core's side of live transcoding and CDN pushes: the checks at
// start, update and stop, the client-mix flag, the task announcements to the
// transcoding side, the post-processing results and the layout data.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "features/transcoding/transcoder.h"
#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/room_bus_params.h"
#include "tests/room/room_test_fixture.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace rtc_room_transcoding_test {

constexpr char kClientMixKey[] = "appsupport_client_mix";

class RoomTranscodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    persistentcache_clear();
    room_ = env_.rooms()->CreateRoom(env_.engine(), "room-1", true, true);
    ASSERT_NE(room_, nullptr);
    core_ = room_->room_core();
    MessageBus::Subscribe(
        roomparam::kTranscoderEventType,
        [this](const BusMessage& m) {
          std::string text;
          for (size_t i = 1; i <= m.params().size(); ++i) {
            text += (i > 1 ? " " : "") + room_test::ParamName(m, i) + "=" +
                    room_test::ParamText(m, i);
          }
          std::lock_guard<std::mutex> lock(mutex_);
          events_.push_back(text);
        },
        "RoomTranscodingTest", env_.engine());
    MessageBus::Subscribe(
        roomparam::kUserMessageType,
        [this](const BusMessage& m) {
          auto request = std::static_pointer_cast<P2pRequest>(
              BusMessage::GetParam(m, "request_obj"));
          std::lock_guard<std::mutex> lock(mutex_);
          sent_.push_back(request);
        },
        "RoomTranscodingTest", env_.engine());
  }
  void TearDown() override {
    MessageBus::Unsubscribe(roomparam::kTranscoderEventType,
                            "RoomTranscodingTest", env_.engine());
    MessageBus::Unsubscribe(roomparam::kUserMessageType, "RoomTranscodingTest",
                            env_.engine());
    core_.reset();
    room_->destroy();
    persistentcache_clear();
  }

  // Transcoder events whose text holds `part`.
  std::vector<std::string> Events(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> found;
    for (const std::string& e : events_) {
      if (e.find(part) != std::string::npos)
        found.push_back(e);
    }
    return found;
  }
  void ClearEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }
  std::vector<std::shared_ptr<P2pRequest>> Sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  // What a task's transcoder holds: its states and the messages its server
  // side keeps queued (the room here is not online, so nothing leaves).
  struct TaskView {
    bool found = false;
    std::string content_type;
    int32_t server_state = -1;
    int32_t client_state = -1;
    int32_t mix_mode = -1;
    std::vector<std::string> actions;
    std::vector<std::string> bodies;
  };
  TaskView Task(const std::string& task) {
    TaskView view;
    env_.OnWorker([&] {
      Transcoder* t = core_->FindTranscoder(task);
      if (!t)
        return;
      view.found = true;
      view.content_type = t->content_type();
      view.server_state = t->server_state();
      view.client_state = t->client_state();
      view.mix_mode = t->mix_mode();
      if (ServerControlMessager* messager = t->server_messager()) {
        for (const ControlMessageEntry& entry : messager->queue()) {
          view.actions.push_back(entry.action);
          view.bodies.push_back(entry.body);
        }
      }
    });
    return view;
  }
  std::vector<TelemetryCall> InvokeRecords(const std::string& name) {
    std::vector<TelemetryCall> found;
    for (const TelemetryCall& e : env_.Telemetry("RtcInvokeStatusMessage")) {
      if (ArgText(e, 2) == name)
        found.push_back(e);
    }
    return found;
  }
  void PushResult(const std::string& type, const std::string& body) {
    env_.Push(kEventPostProcessingMessage,
              "{\"roomId\":\"room-1\",\"sessionId\":\"" + room_->session_id() +
                  "\",\"type\":\"" + type + "\",\"body\":" + body + "}");
  }

  // Takes client-side streams.
  struct ClientMixObserver : vexortc::ITranscoderObserver {
    bool isSupportClientPushStream() override { return true; }
    void onStreamMixingEvent(vexortc::StreamMixingEvent,
                             const char*,
                             vexortc::StreamMixingErrorCode,
                             vexortc::StreamMixingType) override {}
  };

  room_test::RoomTestEngine env_;
  ClientMixObserver observer_;
  RTCRoomImpl* room_ = nullptr;
  std::shared_ptr<RTCRoom> core_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::shared_ptr<P2pRequest>> sent_;
};

TEST_F(RoomTranscodingTest, RefusalsOfBadTextsAndUnknownTasks) {
  enum Op { kStart, kUpdate, kStop, kStopPush };
  const struct {
    Op op;
    const char* task;
    const char* json;
    int result;
    const char* name;
    const char* message;
  } kCases[] = {
      {kStart, "t1", "{\"a\":", -1, "StartLiveTranscoding", "{\"a\":"},
      {kStart, "t1", "", -1, "StartLiveTranscoding", ""},
      {kUpdate, "t1", "not json", -1, "UpdateLiveTranscoding", "not json"},
      {kUpdate, "t1", "{\"a\":1}", 1091, "UpdateLiveTranscoding",
       "UpdateLiveTranscoding Error, UpdateLiveTranscoding with unused "
       "task_id: t1"},
      {kStop, "t1", nullptr, 1091, "StopLiveTranscoding",
       "TranscoderManager Error, StopLiveTranscoding with unused task_id: t1"},
      {kStopPush, "t1", nullptr, 1091, "StopPushStreamToCDN",
       "TranscoderManager Error, StopPushStreamToCDN with unused task_id: t1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name + std::string(" ") + (c.json ? c.json : ""));
    size_t before = InvokeRecords(c.name).size();
    int result = 0;
    env_.OnWorker([&] {
      switch (c.op) {
        case kStart:
          result = core_->StartLiveTranscoding(c.task, c.json, nullptr);
          break;
        case kUpdate:
          result = core_->UpdateLiveTranscoding(c.task, c.json);
          break;
        case kStop:
          result = core_->StopLiveTranscoding(c.task);
          break;
        case kStopPush:
          result = core_->StopPushStreamToCDN(c.task);
          break;
      }
    });
    EXPECT_EQ(result, c.result);
    std::vector<TelemetryCall> records = InvokeRecords(c.name);
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.back().room_key, "room-1");
    EXPECT_EQ(ArgText(records.back(), 0), c.message);
    EXPECT_EQ(ArgInt(records.back(), 1), 9999);
    // Nothing reached a transcoder and nothing was announced.
    bool made = true;
    env_.OnWorker([&] { made = core_->FindTranscoder(c.task) != nullptr; });
    EXPECT_FALSE(made);
  }
  EXPECT_TRUE(Events("task_id=t1").empty());
  // A refused start leaves the client-mix key alone.
  EXPECT_EQ(persistentcache_get_value(kClientMixKey), "");
}

TEST_F(RoomTranscodingTest, ClientMixFlagFromThePersistentCache) {
  const struct {
    const char* cached;  // null: absent
    const char* stored;
    int mixing;
  } kCases[] = {
      {nullptr, "1", 1}, {"0", "0", 0},  {"1", "1", 1},
      {"2", "1", 1},     {"00", "1", 1}, {"yes", "1", 1},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cached ? c.cached : "(absent)");
    persistentcache_clear();
    if (c.cached)
      persistentcache_set_value(kClientMixKey, c.cached, 0, -1.0);
    std::string task = "mix-" + std::to_string(n++);
    int result = -5;
    env_.OnWorker([&] {
      result = core_->StartLiveTranscoding(task, "{\"layout\":2}", &observer_);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(persistentcache_get_value(kClientMixKey), c.stored);
    // With an observer that takes client-side streams, the flag decides the
    // side the task runs on.
    TaskView view = Task(task);
    ASSERT_TRUE(view.found);
    EXPECT_EQ(view.content_type, "transcode");
    EXPECT_EQ(view.mix_mode, c.mixing);
    EXPECT_EQ(view.client_state, c.mixing == 1 ? 1 : 0);
    EXPECT_EQ(view.server_state, c.mixing == 1 ? 0 : 1);
    EXPECT_EQ(view.actions.size(), c.mixing == 1 ? 0u : 1u);
  }
}

TEST_F(RoomTranscodingTest, FirstStartOfATaskIsAnnouncedOnce) {
  std::string session = room_->session_id();
  env_.OnWorker([&] {
    EXPECT_EQ(core_->StartLiveTranscoding("t1", "{\"a\":1}", nullptr), 0);
    EXPECT_EQ(core_->StartLiveTranscoding("t1", "{\"a\":2}", nullptr), 0);
    // A stop keeps the transcoder: a later start is no first start.
    EXPECT_EQ(core_->StopLiveTranscoding("t1"), 0);
    EXPECT_EQ(core_->StartLiveTranscoding("t1", "{\"a\":3}", nullptr), 0);
    EXPECT_EQ(core_->StartPushSingleStreamToCDN("p1", "{\"url\":1}", nullptr),
              0);
    EXPECT_EQ(core_->StartPushSingleStreamToCDN("p1", "{\"url\":2}", nullptr),
              0);
  });
  // The idle room gives the status 2.
  EXPECT_EQ(Events("task_id=t1"),
            (std::vector<std::string>{
                "transcoder_event=unknow_conversion room_id=room-1 "
                "session_id=" +
                    session + " task_id=t1",
                "transcoder_event=unknow_conversion room_id=room-1 "
                "room_status=2 task_id=t1"}));
  EXPECT_EQ(Events("task_id=p1").size(), 2u);
  TaskView push = Task("p1");
  EXPECT_EQ(push.content_type, "pushSingleStream");
  EXPECT_EQ(push.server_state, 1);
  ASSERT_EQ(push.actions, (std::vector<std::string>{"started", "started"}));
  EXPECT_NE(push.bodies[1].find("\"type\":\"pushSingleStream\""),
            std::string::npos);
  // Without a client-side observer the live task runs on the server side:
  // start, start, stop and start wait in its queue.
  TaskView live = Task("t1");
  EXPECT_EQ(live.mix_mode, 0);
  EXPECT_EQ(live.server_state, 1);
  EXPECT_EQ(live.actions, (std::vector<std::string>{"started", "started",
                                                    "stopped", "started"}));
  // The stop of a push task reaches its transcoder.
  int stopped = -5;
  env_.OnWorker([&] { stopped = core_->StopPushStreamToCDN("p1"); });
  EXPECT_EQ(stopped, 0);
  push = Task("p1");
  EXPECT_EQ(push.server_state, 2);
  EXPECT_EQ(push.actions.back(), "stopped");
}

TEST_F(RoomTranscodingTest, NewSessionIsAnnouncedForEveryTask) {
  env_.OnWorker([&] {
    core_->StartLiveTranscoding("t1", "{\"a\":1}", nullptr);
    core_->StartPushSingleStreamToCDN("p1", "{}", nullptr);
  });
  ClearEvents();
  env_.OnWorker([&] { core_->SetRoomSession("room-1", "session-2"); });
  // The rendering task, the live task and the push task, each once.
  std::vector<std::string> announced = Events("session_id=session-2");
  EXPECT_EQ(announced.size(), 3u);
  for (const char* task : {"t1", "p1", "default_empty_task_render"}) {
    EXPECT_EQ(
        Events(std::string("session_id=session-2 task_id=") + task).size(), 1u)
        << task;
  }
  // The public streamer tells each of its streams.
  std::unique_ptr<PublicStreamParam> param =
      std::make_unique<PublicStreamParam>();
  param->setJsonContent("{\"type\":\"publicstream\"}");
  env_.OnWorker([&] { core_->StartPushPublicStream("ps-1", &param); });
  ClearEvents();
  env_.OnWorker([&] { core_->SetRoomSession("room-1", "session-3"); });
  EXPECT_EQ(Events("session_id=session-3 task_id=ps-1").size(), 1u);
  std::string session;
  env_.OnWorker([&] { session = ControlSessionOfRoom("room-1"); });
  EXPECT_EQ(session, "session-3");
}

TEST_F(RoomTranscodingTest, TranscodeResultsPostKindTwo) {
  env_.OnWorker(
      [&] { core_->StartLiveTranscoding("t1", "{\"a\":1}", nullptr); });
  const struct {
    const char* body;
    const char* url;
    const char* event;
  } kCases[] = {
      {R"({"taskId":"t1","url":"rtmp://u","error":0,"protocol":"2.0",)"
       R"("eventType":"TranscodeStateChanged","errorMessage":"fine"})",
       "rtmp://u",
       "transcoder_event=unknow_conversion room_id=room-1 task_id=t1 "
       "transcode_url=rtmp://u error_code=0 "
       "trancode_event_type=TranscodeStateChanged err_msg=fine "
       "protocol_version=2.0"},
      {R"({"taskId":"t1","url":"rtmp://v","error":1090})", "rtmp://v",
       "transcoder_event=unknow_conversion room_id=room-1 task_id=t1 "
       "transcode_url=rtmp://v error_code=1090 protocol_version="},
  };
  for (const auto& c : kCases) {
    ClearEvents();
    size_t signaling = env_.Telemetry("RtcSignalingMessage").size();
    PushResult("transcodeStatusCallback", c.body);
    EXPECT_EQ(Events("transcode_url"), std::vector<std::string>{c.event});
    std::vector<TelemetryCall> records = env_.Telemetry("RtcSignalingMessage");
    ASSERT_EQ(records.size(), signaling + 1);
    EXPECT_EQ(std::to_string(ArgInt(records.back(), 2)), "31");
    // The event's own text, whole.
    EXPECT_NE(ArgText(records.back(), 1).find("transcodeStatusCallback"),
              std::string::npos);
    EXPECT_NE(ArgText(records.back(), 1).find(c.url), std::string::npos);
  }
  // Other names only leave the telemetry record.
  ClearEvents();
  PushResult("somethingElse", R"({"taskId":"t1","error":0})");
  EXPECT_TRUE(Events("task_id").empty());
}

TEST_F(RoomTranscodingTest, LayoutDataIsSentWhenTheServerNamesTheMixer) {
  room_test::RegisterLayoutPicture(env_.engine(), "t1");
  env_.OnWorker([&] {
    core_->StartLiveTranscoding("t1", room_test::kImageLayoutBody, nullptr);
  });
  const struct {
    const char* body;
    bool sends;
  } kCases[] = {
      // Without a protocol version any event type sends.
      {R"({"taskId":"t1","error":0,"transcodeUid":"mixer"})", true},
      {R"({"taskId":"t1","error":0,"transcodeUid":77,"eventType":"X"})", true},
      {R"({"taskId":"t1","error":0,"transcodeUid":"mixer","protocol":"2",)"
       R"("eventType":"TranscodeStateChanged"})",
       true},
      {R"({"taskId":"t1","error":0,"transcodeUid":"mixer","protocol":"2",)"
       R"("eventType":"Other"})",
       false},
      {R"({"taskId":"t1","error":3,"transcodeUid":"mixer"})", false},
      {R"({"taskId":"t1","error":0})", false},
      // A task without a JSON text of its own.
      {R"({"taskId":"t9","error":0,"transcodeUid":"mixer"})", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    size_t before = Sent().size();
    PushResult("transcodeStatusCallback", c.body);
    EXPECT_EQ(Sent().size(), before + (c.sends ? 1 : 0));
  }
  ASSERT_EQ(Sent().size(), 3u);
  EXPECT_EQ(Sent()[1]->to, "77");
}

TEST_F(RoomTranscodingTest, LayoutDataMessageFields) {
  const std::string data = room_test::ImageLayoutData(env_.engine(), "t1");
  ASSERT_GT(data.size(), 3u);
  room_test::RegisterLayoutPicture(env_.engine(), "t1");
  env_.OnWorker([&] {
    core_->StartLiveTranscoding("t1", room_test::kImageLayoutBody, nullptr);
  });
  PushResult("transcodeStatusCallback",
             R"({"taskId":"t1","error":0,"transcodeUid":"mixer"})");
  PushResult("transcodeStatusCallback",
             R"({"taskId":"t1","error":0,"transcodeUid":"mixer"})");
  std::vector<std::shared_ptr<P2pRequest>> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  const std::string payload = RTCRoom::BuildLayoutDataPayload(data);
  Json::Value body = sent[0]->ToJson();
  EXPECT_EQ(body["ver"].asInt(), 2);
  EXPECT_EQ(body["id"].asInt64(), 202220220401);
  EXPECT_EQ(sent[1]->ToJson()["id"].asInt64(), 202220220402);
  for (const char* zero : {"dir", "type", "err", "s2e_time", "s2s_time"})
    EXPECT_EQ(body[zero].asInt64(), 0) << zero;
  EXPECT_TRUE(body["binary"].asBool());
  EXPECT_EQ(body["app"].asString(), "app");
  EXPECT_EQ(body["room"].asString(), "room-1");
  EXPECT_EQ(body["to"].asString(), "mixer");
  EXPECT_EQ(body["msg"].asString(), payload);
  EXPECT_EQ(sent[0]->send_flag, 1);
  EXPECT_EQ(sent[0]->message_length, static_cast<int32_t>(payload.size()));
  EXPECT_EQ(sent[0]->message_config, 0);
  EXPECT_EQ(sent[0]->reserved, 0);
  std::vector<TelemetryCall> records = InvokeRecords("SendLastTranscodingData");
  ASSERT_EQ(records.size(), 2u);
  // The compact writer ends its text with a line feed.
  EXPECT_EQ(ArgText(records[0], 0),
            "{\"data_size\":" + std::to_string(data.size()) +
                ",\"transcode_uid\":\"mixer\"}\n");
  EXPECT_EQ(ArgInt(records[0], 1), 9999);
  EXPECT_EQ(records[0].room_key, "room-1");
}

TEST_F(RoomTranscodingTest, NoLayoutDataWithoutAPicture) {
  // Without a data manager, then with one that holds no picture of the
  // task, then with a picture of another task.
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    if (step == 1)
      CreateTranscodingDataManager(env_.engine());
    if (step == 2)
      room_test::RegisterLayoutPicture(env_.engine(), "other");
    env_.OnWorker([&] {
      core_->StartLiveTranscoding("t1", room_test::kImageLayoutBody, nullptr);
    });
    PushResult("transcodeStatusCallback",
               R"({"taskId":"t1","error":0,"transcodeUid":"mixer"})");
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(InvokeRecords("SendLastTranscodingData").empty());
}

TEST_F(RoomTranscodingTest, StopForgetsTheMixerOfATask) {
  room_test::RegisterLayoutPicture(env_.engine(), "t1");
  int64_t now = 1000000;
  SetRoomClockForTesting([&now] { return now; });
  env_.OnWorker([&] {
    core_->StartLiveTranscoding("t1", room_test::kImageLayoutBody, nullptr);
  });
  PushResult("transcodeStatusCallback",
             R"({"taskId":"t1","error":0,"transcodeUid":"mixer"})");
  ASSERT_EQ(Sent().size(), 1u);
  now += 6000;
  int result = -5;
  const std::string update = R"({"transcodeMeta":{"transcode":{"url":"u"}}})";
  env_.OnWorker([&] { result = core_->UpdateLiveTranscoding("t1", update); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Sent().size(), 2u);
  EXPECT_EQ(Task("t1").actions.back(), "update");
  env_.OnWorker([&] { core_->StopLiveTranscoding("t1"); });
  now += 6000;
  env_.OnWorker([&] { result = core_->UpdateLiveTranscoding("t1", update); });
  // The task is still known, but no mixer is named any more.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Sent().size(), 2u);
  SetRoomClockForTesting(nullptr);
}

}  // namespace rtc_room_transcoding_test
}  // namespace vexo
