// The public streamer over its server control messagers: results before a
// start and after shut-down, one messager per stream id, the room's status
// and identity passed to every stream, and the updates it skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "features/transcoding/public_stream_param.h"
#include "features/transcoding/server_control_message.h"
#include "features/transcoding/transcoder.h"

namespace vexo {
namespace public_streamer_test {

// Requests as their bodies.
class BodyOutlet : public ControlRequestOutlet {
 public:
  ControlRequest Make(const ControlRequestFields& fields) override {
    ControlRequest made;
    made.object = std::make_shared<std::string>(fields.body);
    return made;
  }
  std::string Mask(const std::string& text) override { return text; }
};

// Timers that never fire.
class StillClock : public ControlTimerQueue {
 public:
  void PostDelayed(int64_t, std::function<void()>, int64_t) override {}
  void Cancel(int64_t) override {}
};

vexortc::PublicStreamRegion Region(const char* user, float x) {
  vexortc::PublicStreamRegion region;
  region.userId = user;
  region.roomId = "room-1";
  region.x = x;
  region.width = 0.5f;
  region.height = 0.5f;
  region.alpha = 1.0f;
  return region;
}

// A parameter of stream `id` written as the room writes it (layout mode 2,
// the only one a parse accepts).
std::unique_ptr<PublicStreamParam> MakeParam(
    const std::string& id,
    const std::vector<vexortc::PublicStreamRegion>& regions,
    const char* colour = "#000000",
    const char* action = "layoutChanged") {
  auto param = std::make_unique<PublicStreamParam>();
  param->setRoomId("room-1");
  param->setPublicStreamId(id.c_str());
  vexortc::PublicStreamVideoConfig video;
  video.width = 640;
  video.height = 360;
  video.fps = 15;
  video.bitrate = 500;
  param->setVideoConfig(&video);
  param->setLayout(regions.data(), static_cast<int32_t>(regions.size()), colour,
                   2);
  param->flatten("publicstream", action);
  return param;
}

class PublicStreamerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitRuntime();
    SetControlRequestOutlet(std::make_shared<BodyOutlet>());
    SetEngineLogSink([this](int32_t, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> hold(mutex_);
      lines_.push_back(tag + "|" + function + "|" + text);
    });
    MessageBus::Subscribe(
        0x1000c,
        [this](const BusMessage& m) {
          auto body = std::static_pointer_cast<std::string>(
              BusMessage::GetParam(m, "request_obj"));
          std::lock_guard<std::mutex> hold(mutex_);
          sent_.push_back(*body);
        },
        "PublicStreamerTest", engine_);
    MessageBus::Subscribe(
        0x10015,
        [this](const BusMessage& m) {
          std::string text;
          for (const auto& param : m.params())
            text += param.first + "=" + *param.second->text + " ";
          std::lock_guard<std::mutex> hold(mutex_);
          events_.push_back(text);
        },
        "PublicStreamerTest", engine_);
    streamer_ = std::make_unique<PublicStreamer>(
        engine_, std::make_shared<StillClock>());
    streamer_->Setup("publicstream");
  }
  void TearDown() override {
    streamer_->ShutDown();
    streamer_.reset();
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
  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> hold(mutex_);
    return sent_;
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
  }
  void Online() {
    streamer_->NotifyRoomInfo("room-1", "session-1");
    streamer_->NotifyRoomStatus("room-1", 3);
  }

  EngineContextRef engine_;
  std::unique_ptr<PublicStreamer> streamer_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::string> sent_;
  std::vector<std::string> events_;
};

TEST_F(PublicStreamerTest, ResultsBeforeAStartAndAfterShutDown) {
  EXPECT_EQ(streamer_->StopPushPublicStream("ps-1"), 1192);
  EXPECT_EQ(Count("PublicStream|StopPushPublicStream|PublicStreamer has not "
                  "started."),
            1u);
  std::unique_ptr<PublicStreamParam> param = MakeParam("ps-1", {});
  EXPECT_EQ(streamer_->UpdatePublicStreamParam(&param), 1191);
  streamer_->NotifyRoomStatus("room-1", 3);
  EXPECT_EQ(streamer_->UpdatePublicStreamParam(&param), 1192);
  EXPECT_EQ(streamer_->StartPushPublicStream(nullptr), 1191);
  EXPECT_EQ(streamer_->StartPushPublicStream(param.get()), 0);
  EXPECT_EQ(streamer_->StopPushPublicStream("other"), 1191);
  EXPECT_EQ(Count("PublicStream|StopPushPublicStream|PublicStreamer stop "
                  "failed"),
            1u);
  streamer_->ShutDown();
  EXPECT_EQ(streamer_->StopPushPublicStream("ps-1"), 1192);
  EXPECT_EQ(streamer_->FindTask("ps-1"), nullptr);
}

TEST_F(PublicStreamerTest, OneMessagerPerStreamId) {
  Online();
  std::unique_ptr<PublicStreamParam> one =
      MakeParam("ps-1", {}, "#000000", "started");
  std::unique_ptr<PublicStreamParam> two =
      MakeParam("ps-2", {}, "#000000", "started");
  ASSERT_EQ(streamer_->StartPushPublicStream(one.get()), 0);
  ServerControlMessager* first = streamer_->FindTask("ps-1");
  ASSERT_EQ(streamer_->StopPushPublicStream("ps-1"), 0);
  ASSERT_EQ(streamer_->StartPushPublicStream(one.get()), 0);
  EXPECT_EQ(streamer_->FindTask("ps-1"), first);
  EXPECT_EQ(Count("Transcode|SetUp|ServerControl messager setup"), 1u);
  ASSERT_EQ(streamer_->StartPushPublicStream(two.get()), 0);
  EXPECT_NE(streamer_->FindTask("ps-2"), nullptr);
  EXPECT_EQ(Count("Transcode|SetUp|ServerControl messager setup"), 2u);

  size_t before = Events().size();
  streamer_->NotifyRoomStatus("room-1", 2);
  std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), before + 2);
  std::vector<std::string> posted(events.begin() + before, events.end());
  std::sort(posted.begin(), posted.end());
  EXPECT_EQ(posted[0],
            "transcoder_event=0 room_id=room-1 room_status=2 task_id=ps-1 ");
  EXPECT_EQ(posted[1],
            "transcoder_event=0 room_id=room-1 room_status=2 task_id=ps-2 ");
  // Each messager follows the room's status.
  EXPECT_EQ(streamer_->FindTask("ps-1")->status(),
            kControlMessagerStatusInited);
}

TEST_F(PublicStreamerTest, UpdatesThatChangeNothingAreSkipped) {
  Online();
  std::unique_ptr<PublicStreamParam> start = MakeParam(
      "ps-1", {Region("u1", 0), Region("u2", 0.5f)}, "#000000", "started");
  ASSERT_EQ(streamer_->StartPushPublicStream(start.get()), 0);
  ServerControlMessager* task = streamer_->FindTask("ps-1");
  ASSERT_NE(task, nullptr);

  struct Case {
    const char* name;
    std::vector<vexortc::PublicStreamRegion> regions;
    const char* colour;
    bool sent;
  };
  const Case cases[] = {
      {"first update is sent",
       {Region("u1", 0), Region("u2", 0.5f)},
       "#000000",
       true},
      {"the same again",
       {Region("u1", 0), Region("u2", 0.5f)},
       "#000000",
       false},
      {"only the colour",
       {Region("u1", 0), Region("u2", 0.5f)},
       "#ffffff",
       false},
      {"same users in another order",
       {Region("u2", 0.5f), Region("u1", 0)},
       "#000000",
       false},
      {"one region moved",
       {Region("u1", 0.25f), Region("u2", 0.5f)},
       "#000000",
       true},
      {"one region fewer", {Region("u1", 0.25f)}, "#000000", true},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t identical =
        Count("PublicStream|UpdatePublicStreamParam|Parameter is identical.");
    size_t queued = task->queue().size();
    std::unique_ptr<PublicStreamParam> param =
        MakeParam("ps-1", c.regions, c.colour);
    PublicStreamParam* raw = param.get();
    ASSERT_EQ(streamer_->UpdatePublicStreamParam(&param), 0);
    // A sent update is taken over; a skipped one stays with the caller.
    EXPECT_EQ(param.get() == nullptr, c.sent);
    if (!c.sent) {
      EXPECT_EQ(param.get(), raw);
    }
    EXPECT_EQ(task->queue().size(), queued + (c.sent ? 1 : 0));
    EXPECT_EQ(Count("PublicStream|UpdatePublicStreamParam|Parameter is "
                    "identical."),
              identical + (c.sent ? 0 : 1));
  }
  // A text that does not parse (layout mode 0) while an update is stored is
  // skipped too, whatever it changes.
  std::unique_ptr<PublicStreamParam> unparsable =
      MakeParam("ps-1", {Region("u9", 0.75f)});
  unparsable->setLayout(nullptr, 0, "#000000", 0);
  unparsable->flatten("publicstream", "layoutChanged");
  const size_t queued = task->queue().size();
  ASSERT_EQ(streamer_->UpdatePublicStreamParam(&unparsable), 0);
  EXPECT_NE(unparsable.get(), nullptr);
  EXPECT_EQ(task->queue().size(), queued);
}

TEST_F(PublicStreamerTest, RefusedUpdates) {
  std::unique_ptr<PublicStreamParam> start =
      MakeParam("ps-1", {}, "#000000", "started");
  ASSERT_EQ(streamer_->StartPushPublicStream(start.get()), 0);
  // Not online.
  std::unique_ptr<PublicStreamParam> param = MakeParam("ps-1", {});
  EXPECT_EQ(streamer_->UpdatePublicStreamParam(&param), 1191);
  EXPECT_EQ(Count("PublicStream|UpdatePublicStreamParam|PublicStreamer update "
                  "failed with invalid param"),
            1u);
  Online();
  // A parameter whose text was never written.
  auto empty = std::make_unique<PublicStreamParam>();
  empty->setPublicStreamId("ps-1");
  EXPECT_EQ(streamer_->UpdatePublicStreamParam(&empty), 1191);
  EXPECT_EQ(Count("PublicStream|UpdatePublicStreamParam|PublicStreamer update "
                  "failed with error type"),
            1u);
  EXPECT_NE(empty.get(), nullptr);
  // A stream without a task.
  std::unique_ptr<PublicStreamParam> other = MakeParam("ps-9", {});
  EXPECT_EQ(streamer_->UpdatePublicStreamParam(&other), 1191);
}

TEST_F(PublicStreamerTest, StartOnlineSendsThePublicStreamBody) {
  Online();
  std::unique_ptr<PublicStreamParam> start =
      MakeParam("ps-1", {}, "#000000", "started");
  ASSERT_EQ(streamer_->StartPushPublicStream(start.get()), 0);
  // Not sent before the stream's messager knows the room is online.
  EXPECT_TRUE(Sent().empty());
  Online();
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0], start->getJsonContent());
  EXPECT_EQ(streamer_->FindTask("ps-1")->room_id(), "room-1");
}

}  // namespace public_streamer_test
}  // namespace vexo
