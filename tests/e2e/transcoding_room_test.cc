// Live transcoding and public streams through a joined room, against the
// local service on 127.0.0.1: the engine's control messages reach the node
// one at a time, the node's acknowledgements and results come back to the
// application's observer, and a client-mixed task never reaches the node.
#include <gtest/gtest.h>
#include <json/json.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "tests/e2e/e2e_support.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_public_stream.h"
#include "vexortc/vexo_rtc_transcoder_param.h"

namespace e2e {
namespace transcoding_room_test {

// Lines the engine's handlers and observers write, waited for.
class Lines {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    cond_.notify_all();
  }
  bool WaitFor(const std::string& line, int timeout_ms = 30000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      for (const std::string& l : lines_) {
        if (l == line)
          return true;
      }
      return false;
    });
  }
  std::string All() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const std::string& l : lines_)
      all += l + "\n";
    return all;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::string> lines_;
};

class RoomHandler : public vexortc::IRtcEngineEventHandler {
 public:
  explicit RoomHandler(Lines* lines) : lines_(lines) {}
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char*) override {
    lines_->Add(std::string("room ") + room_id + " " + uid + " " +
                std::to_string(state));
  }

 private:
  Lines* lines_;
};

class MixingObserver : public vexortc::ITranscoderObserver {
 public:
  MixingObserver(Lines* lines, bool client) : lines_(lines), client_(client) {}
  bool isSupportClientPushStream() override { return client_; }
  void onStreamMixingEvent(vexortc::StreamMixingEvent event,
                           const char* task_id,
                           vexortc::StreamMixingErrorCode error,
                           vexortc::StreamMixingType mix_type) override {
    lines_->Add("mix " + std::string(task_id) + " " +
                std::to_string(static_cast<int>(event)) + " " +
                std::to_string(static_cast<int>(error)) + " " +
                std::to_string(static_cast<int>(mix_type)));
  }

 private:
  Lines* lines_;
  bool client_;
};

class TranscodingRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_test_service::ServiceLog::SetQuiet(true);
    ASSERT_TRUE(local_.started()) << local_.error();
    RouteEngineLogsFromEnvironment();
    engine_ = createRtcEngine("app", &handler_, PointEnginesAt(local_).c_str());
    ASSERT_TRUE(engine_);
    node_ = local_.service().node();
    vexortc::UserInfo user{"alice", ""};
    ASSERT_EQ(0, engine_->joinRoom("", "mix", user,
                                   vexortc::kRoomProfileTypeCommunication));
    ASSERT_TRUE(lines_.WaitFor("room mix alice 0")) << lines_.All();
  }
  void TearDown() override {
    if (engine_)
      destroyRtcEngine(engine_);
    vexo::SetEngineLogSink(nullptr);
    vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
    vexo::DefaultHosts::OverrideForTesting({}, {});
    if (HasFailure()) {
      for (const std::string& line : corvane_test_service::ServiceLog::Recent())
        ADD_FAILURE() << "service log: " << line;
    }
  }
  // The (type, action) of the control messages the node received.
  std::vector<std::string> Received() {
    std::vector<std::string> out;
    for (const Json::Value& body : node_->ControlMessages())
      out.push_back(body["type"].asString() + " " + body["action"].asString());
    return out;
  }
  vexortc::ITranscoderParam* Param() {
    vexortc::ITranscoderParam* param = createTranscoderParam();
    param->setRoomId("mix");
    param->setUrl("rtmp://127.0.0.1/live/key");
    vexortc::TranscoderLayoutRegion region;
    region.uid = "alice";
    region.roomId = "mix";
    region.width = 1.0f;
    region.height = 1.0f;
    region.alpha = 1.0f;
    region.localUser = true;
    param->setLayout(&region, 1, "#000000", "app");
    return param;
  }

  LocalService local_;
  Lines lines_;
  RoomHandler handler_{&lines_};
  vexortc::IRtcEngine* engine_ = nullptr;
  corvane_test_service::ServerNode* node_ = nullptr;
};

TEST_F(TranscodingRoomTest, ServerSideStartUpdateAndStop) {
  node_->SetPostProcessResults(true, 0);
  MixingObserver observer(&lines_, false);
  vexortc::ITranscoderParam* param = Param();
  ASSERT_EQ(0, engine_->startLiveTranscoding("t1", param, &observer));
  // Requested (1), then the node's "TranscodeStarted" result (1 with 0).
  ASSERT_TRUE(lines_.WaitFor("mix t1 1 0 0")) << lines_.All();
  ASSERT_TRUE(WaitUntil([&] { return Received().size() >= 1; }));
  ASSERT_EQ(0, engine_->updateLiveTranscoding("t1", param));
  ASSERT_TRUE(lines_.WaitFor("mix t1 5 0 0")) << lines_.All();
  ASSERT_EQ(0, engine_->stopLiveTranscoding("t1"));
  ASSERT_TRUE(lines_.WaitFor("mix t1 8 0 0")) << lines_.All();
  EXPECT_EQ(Received(), (std::vector<std::string>{"transcode started",
                                                  "transcode layoutChanged",
                                                  "transcode stopped"}));
  delete param;
}

TEST_F(TranscodingRoomTest, RefusedResultAndWithheldAcknowledgement) {
  node_->SetPostProcessResults(true, 2);
  MixingObserver observer(&lines_, false);
  vexortc::ITranscoderParam* param = Param();
  ASSERT_EQ(0, engine_->startLiveTranscoding("t2", param, &observer));
  // Server error 2 is reported as 1096.
  ASSERT_TRUE(lines_.WaitFor("mix t2 3 1096 0")) << lines_.All();
  // The node withholds its acknowledgements: the update stays in flight,
  // and a stop drops it and goes out at once.
  node_->SetControlMessageAnswer(200, true);
  ASSERT_EQ(0, engine_->updateLiveTranscoding("t2", param));
  ASSERT_TRUE(WaitUntil([&] { return Received().size() >= 2; }));
  ASSERT_EQ(0, engine_->stopLiveTranscoding("t2"));
  ASSERT_TRUE(WaitUntil([&] { return Received().size() >= 3; }));
  EXPECT_EQ(Received(), (std::vector<std::string>{"transcode started",
                                                  "transcode layoutChanged",
                                                  "transcode stopped"}));
  delete param;
}

TEST_F(TranscodingRoomTest, ClientSideTaskNeverReachesTheNode) {
  MixingObserver observer(&lines_, true);
  vexortc::ITranscoderParam* param = Param();
  param->setMixingType(1);
  ASSERT_EQ(0, engine_->startLiveTranscoding("c1", param, &observer));
  // Client mix (mix type 1): requested, then started.
  ASSERT_TRUE(lines_.WaitFor("mix c1 1 0 1")) << lines_.All();
  ASSERT_TRUE(lines_.WaitFor("mix c1 2 0 1")) << lines_.All();
  ASSERT_EQ(0, engine_->stopLiveTranscoding("c1"));
  ASSERT_TRUE(lines_.WaitFor("mix c1 7 0 1")) << lines_.All();
  EXPECT_TRUE(Received().empty());
  delete param;
}

TEST_F(TranscodingRoomTest, PublicStreamStartsAndStops) {
  node_->SetPostProcessResults(true, 0);
  vexortc::IPublicStreamParam* param = createPublicStreamParam();
  param->setRoomId("mix");
  vexortc::PublicStreamRegion region;
  region.userId = "alice";
  region.roomId = "mix";
  region.width = 1.0f;
  region.height = 1.0f;
  region.alpha = 1.0f;
  param->setLayout(&region, 1, "#000000", 2);
  ASSERT_EQ(0, engine_->startPushPublicStream("ps-1", param));
  // The start goes out once the stream's messager hears the room online;
  // the stop follows its acknowledgement.
  ASSERT_TRUE(WaitUntil([&] { return Received().size() >= 1; }));
  ASSERT_EQ(0, engine_->stopPushPublicStream("ps-1"));
  ASSERT_TRUE(WaitUntil([&] { return Received().size() >= 2; }));
  EXPECT_EQ(Received(), (std::vector<std::string>{"publicstream started",
                                                  "publicstream stopped"}));
  delete param;
}

}  // namespace transcoding_room_test
}  // namespace e2e
