// The transcoder: the mixing side it chooses, the server body without image
// regions, the update checks and the app-data-only flag, stops and the
// cloud-render update.
#include "features/transcoding/transcoder.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "features/transcoding/local_control_message.h"
#include "features/transcoding/transcoder_parameter.h"

namespace vexo {
namespace transcoder_test {

class PlainOutlet : public ControlRequestOutlet {
 public:
  ControlRequest Make(const ControlRequestFields& fields) override {
    ControlRequest made;
    made.object = std::make_shared<std::string>(fields.body);
    return made;
  }
  std::string Mask(const std::string& text) override { return text; }
};

class NoTimers : public ControlTimerQueue {
 public:
  void PostDelayed(int64_t, std::function<void()>, int64_t) override {}
  void Cancel(int64_t) override {}
};

class Observer : public vexortc::ITranscoderObserver {
 public:
  explicit Observer(bool client) : client_(client) {}
  bool isSupportClientPushStream() override { return client_; }
  void onStreamMixingEvent(vexortc::StreamMixingEvent,
                           const char*,
                           vexortc::StreamMixingErrorCode,
                           vexortc::StreamMixingType) override {}

 private:
  bool client_;
};

vexortc::TranscoderLayoutRegion Region(const char* uid,
                                       float x,
                                       int32_t type = 0) {
  vexortc::TranscoderLayoutRegion region;
  region.uid = uid;
  region.roomId = "room1";
  region.x = x;
  region.width = 0.5f;
  region.height = 0.5f;
  region.alpha = 1.0f;
  region.type = type;
  return region;
}

// A parameter written by flatten, as the room builds it.
vexortc::ITranscoderParam* MakeParam(
    int32_t mixing_type,
    const std::vector<vexortc::TranscoderLayoutRegion>& regions,
    const char* app_data = "app",
    const char* action = "started") {
  auto* param = new TranscoderParam();
  param->setRoomId("room1");
  param->setMixingType(mixing_type);
  param->setUrl("rtmp://push/app/key");
  param->setLayout(regions.data(), static_cast<int32_t>(regions.size()),
                   "#000000", app_data);
  param->flatten("transcode", action);
  return param;
}

class TranscoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitRuntime();
    SetControlRequestOutlet(std::make_shared<PlainOutlet>());
    SetEngineLogSink([this](int32_t, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> hold(mutex_);
      lines_.push_back(tag + "|" + function + "|" + text);
    });
    MessageBus::Subscribe(
        0x10005,
        [this](const BusMessage& m) {
          auto mix = BusMessage::GetParam(m, "mix_type");
          auto event = BusMessage::GetParam(m, "event_type");
          if (!mix || !event)
            return;
          std::lock_guard<std::mutex> hold(mutex_);
          events_.push_back(
              std::to_string(*static_cast<int32_t*>(mix.get())) + ":" +
              std::to_string(*static_cast<int32_t*>(event.get())));
        },
        "TranscoderTest", engine_);
    transcoder_ =
        std::make_unique<Transcoder>(engine_, std::make_shared<NoTimers>());
  }
  void TearDown() override {
    transcoder_->ShutDown();
    transcoder_.reset();
    ShutDownLocalControlMessager(engine_);
    DestroyLocalControlMessager(engine_);
    SetEngineLogSink(nullptr);
    SetControlRequestOutlet(nullptr);
    engine_.ShutdownRuntime();
  }

  size_t Count(const std::string& line) {
    std::lock_guard<std::mutex> hold(mutex_);
    size_t n = 0;
    for (const std::string& l : lines_)
      n += l == line ? 1 : 0;
    return n;
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
  }
  std::vector<ControlMessageEntry> Queue() {
    std::vector<ControlMessageEntry> entries;
    if (ServerControlMessager* messager = transcoder_->server_messager()) {
      for (const ControlMessageEntry& entry : messager->queue())
        entries.push_back(entry);
    }
    return entries;
  }

  EngineContextRef engine_;
  std::unique_ptr<Transcoder> transcoder_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::string> events_;
};

TEST_F(TranscoderTest, SideChoice) {
  Observer client(true);
  Observer server_only(false);
  struct Case {
    const char* name;
    int32_t mixing_type;
    vexortc::ITranscoderObserver* observer;
    int32_t mix_mode;
    int32_t server_state;
    int32_t client_state;
    size_t queued;
    const char* event;  // mix type and event of the first record, or ""
  };
  const Case cases[] = {
      {"client", 1, &client, 1, 0, 1, 0, "1:1"},
      {"observer refuses", 1, &server_only, 0, 1, 0, 1, "0:1"},
      {"no observer", 1, nullptr, 0, 1, 0, 1, "0:1"},
      {"server type", 0, &client, 0, 1, 0, 1, "0:1"},
      {"mixing type 2", 2, &client, 2, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      events_.clear();
    }
    transcoder_ =
        std::make_unique<Transcoder>(engine_, std::make_shared<NoTimers>());
    ASSERT_EQ(transcoder_->Setup("task1", "transcode"), 0);
    EXPECT_EQ(transcoder_->StartTranscoding(
                  MakeParam(c.mixing_type, {Region("u1", 0)}), c.observer),
              0);
    EXPECT_EQ(transcoder_->mix_mode(), c.mix_mode);
    EXPECT_EQ(transcoder_->server_state(), c.server_state);
    EXPECT_EQ(transcoder_->client_state(), c.client_state);
    EXPECT_EQ(Queue().size(), c.queued);
    std::vector<std::string> events = Events();
    if (*c.event) {
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events[0], c.event);
    } else {
      EXPECT_TRUE(events.empty());
    }
    transcoder_->ShutDown();
  }
}

TEST_F(TranscoderTest, ServerBodyHasNoImageRegionsAndKeepsTheMixingType) {
  Observer server_only(false);
  transcoder_->Setup("task1", "transcode");
  transcoder_->StartTranscoding(
      MakeParam(1, {Region("u1", 0), Region("logo", 0.5f, 1), Region("u2", 0)}),
      &server_only);
  std::vector<ControlMessageEntry> queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  Json::Value body;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(queue[0].body, body));
  EXPECT_EQ(body["action"].asString(), "started");
  EXPECT_EQ(body["type"].asString(), "transcode");
  const Json::Value& regions = body["transcodeMeta"]["layout"]["regions"];
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0]["uid"].asString(), "u1");
  EXPECT_EQ(regions[1]["uid"].asString(), "u2");
  EXPECT_NE(queue[0].body.find("\"mixingType\":1"), std::string::npos);
}

TEST_F(TranscoderTest, RefusedParameters) {
  transcoder_->Setup("task1", "transcode");
  EXPECT_EQ(transcoder_->StartTranscoding(nullptr, nullptr), 1091);
  EXPECT_EQ(Count("Transcode|StartTranscoding|Transcoder startTranscoding "
                  "error, param is null"),
            1u);
  EXPECT_EQ(transcoder_->UpdateTranscoding(nullptr), 1091);
  transcoder_->StartTranscoding(MakeParam(0, {Region("u1", 0)}), nullptr);
  // A server-side update without the transcode object.
  auto* bare = new TranscoderParam();
  bare->setJsonContent("{\"transcodeMeta\":{}}");
  EXPECT_EQ(transcoder_->UpdateTranscoding(bare), 1091);
  EXPECT_EQ(Count("Transcode|UpdateTranscoding|Transcoder updateTranscoding "
                  "error, param is invalid"),
            1u);
  auto* broken = new TranscoderParam();
  broken->setJsonContent("{broken");
  EXPECT_EQ(transcoder_->UpdateTranscoding(broken), 1091);
  EXPECT_EQ(Count("Transcode|UpdateTranscoding|Transcoder updateTranscoding "
                  "error, param is invalid"),
            2u);
  EXPECT_EQ(Queue().size(), 1u);
}

TEST_F(TranscoderTest, AppDataOnlyUpdates) {
  transcoder_->Setup("task1", "transcode");
  transcoder_->StartTranscoding(MakeParam(0, {Region("u1", 0)}), nullptr);
  const std::string line =
      "Transcode|AppDataChangeOnly|Transcoder updateTranscoding, only appdata "
      "change";
  struct Case {
    const char* name;
    std::vector<vexortc::TranscoderLayoutRegion> regions;
    const char* app_data;
    bool only_app_data;
  };
  const Case cases[] = {
      {"first update", {Region("u1", 0), Region("u2", 0.5f)}, "a1", false},
      {"app data only", {Region("u1", 0), Region("u2", 0.5f)}, "a2", true},
      {"same regions in another order",
       {Region("u2", 0.5f), Region("u1", 0)},
       "a3",
       true},
      {"one region moved",
       {Region("u2", 0.5f), Region("u1", 0.001f)},
       "a4",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = Count(line);
    ASSERT_EQ(transcoder_->UpdateTranscoding(
                  MakeParam(0, c.regions, c.app_data, "layoutChanged")),
              0);
    EXPECT_EQ(Count(line), before + (c.only_app_data ? 1 : 0));
    std::vector<ControlMessageEntry> queue = Queue();
    EXPECT_EQ(queue.back().action, "update");
    EXPECT_NE(queue.back().body.find("\"action\":\"layoutChanged\""),
              std::string::npos);
  }
}

TEST_F(TranscoderTest, SecondStopSendsNothing) {
  transcoder_->Setup("task1", "transcode");
  transcoder_->StartTranscoding(MakeParam(0, {}), nullptr);
  EXPECT_EQ(transcoder_->StopTranscoding(), 0);
  EXPECT_EQ(transcoder_->StopTranscoding(), 0);
  std::vector<ControlMessageEntry> queue = Queue();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[1].action, "stopped");
  EXPECT_EQ(transcoder_->server_state(), Transcoder::kTaskStopped);
}

TEST_F(TranscoderTest, RenderUpdateRunsOnTheServerWithMixingTypeZero) {
  Observer client(true);
  transcoder_->Setup("render-task", "render");
  transcoder_->StartTranscoding(MakeParam(1, {}), &client);
  EXPECT_EQ(transcoder_->mix_mode(), 1);
  vexortc::ITranscoderParam* update =
      MakeParam(1, {Region("u1", 0)}, "x", "layoutChanged");
  ASSERT_EQ(transcoder_->UpdateTranscoding(update), 0);
  EXPECT_EQ(update->getMixingType(), 0);
  EXPECT_EQ(transcoder_->mix_mode(), 0);
  std::vector<ControlMessageEntry> queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].action, "update");
  EXPECT_NE(queue[0].body.find("\"action\":\"layoutChanged\""),
            std::string::npos);
}

TEST_F(TranscoderTest, PushFromTheRoomsText) {
  transcoder_->Setup("p1", "pushSingleStream");
  EXPECT_EQ(transcoder_->StartPushSingleStream(
                nullptr,
                "{\"roomId\":\"r\",\"userId\":\"u\",\"url\":\"rtmp://h/a\","
                "\"isScreen\":true}"),
            0);
  std::vector<ControlMessageEntry> queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].body, ServerControlMessager::PushSingleStreamBody(
                               {"r", "u", "rtmp://h/a", true}));
  // Members of the wrong kind read as empty.
  transcoder_->StartPushSingleStream(nullptr, "{\"roomId\":7,\"url\":[]}");
  EXPECT_EQ(Queue().back().body, ServerControlMessager::PushSingleStreamBody(
                                     PushSingleStreamInfo{}));
}

}  // namespace transcoder_test
}  // namespace vexo
