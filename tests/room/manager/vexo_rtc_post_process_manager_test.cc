#include "room/manager/vexo_rtc_post_process_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "features/transcoding_data_manager.h"
#include "room/core/rtc_room.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {
namespace {

class RecordingRoom : public RoomPostProcessObserver {
 public:
  int StartLiveTranscoding(const std::string& task,
                           const std::string& json,
                           void*) override {
    calls.push_back("start " + task + " " + json);
    return 0;
  }
  int StopLiveTranscoding(const std::string& task) override {
    calls.push_back("stop " + task);
    return 0;
  }
  int UpdateLiveTranscoding(const std::string& task,
                            const std::string&) override {
    calls.push_back("update " + task);
    return 0;
  }
  int StartPushSingleStreamToCDN(const std::string& task,
                                 const std::string&,
                                 void*) override {
    calls.push_back("push " + task);
    return 0;
  }
  int StopPushStreamToCDN(const std::string& task) override {
    calls.push_back("unpush " + task);
    return 0;
  }
  int StartPushPublicStream(const std::string& id,
                            const std::string&) override {
    calls.push_back("public " + id);
    return 0;
  }
  int StopPushPublicStream(const std::string& id) override {
    calls.push_back("unpublic " + id);
    return 0;
  }
  int UpdatePublicStreamParam(const std::string& id,
                              const std::string&) override {
    calls.push_back("republic " + id);
    return 0;
  }
  std::vector<std::string> calls;
};

class PostProcessManagerTest : public ::testing::Test {
 protected:
  PostProcessManagerTest()
      : manager_(GetPostProcessManager(env_.engine()).lock()) {
    manager_->RegisterRoom("room-1", &room_);
  }
  ~PostProcessManagerTest() override {
    manager_->UnregisterRoom("room-1", &room_);
  }

  room_test::RoomTestEngine env_;
  std::shared_ptr<PostProcessManager> manager_;
  RecordingRoom room_;
};

// A public-stream parameter of room `room` with one full-canvas region of
// "alice" in that room (or in `region_room`).
std::unique_ptr<vexortc::IPublicStreamParam> PublicParam(
    const char* room,
    const char* region_room = nullptr) {
  std::unique_ptr<vexortc::IPublicStreamParam> param(createPublicStreamParam());
  param->setRoomId(room);
  vexortc::PublicStreamRegion region;
  region.userId = "alice";
  region.roomId = region_room ? region_room : room;
  region.width = 1;
  region.height = 1;
  param->setLayout(&region, 1, nullptr, 0);
  return param;
}

TEST_F(PostProcessManagerTest, PublicStreamIdsAreChecked) {
  auto param = PublicParam("room-1");
  const std::string kLongest(128, 'a');
  const std::string kTooLong(129, 'a');
  const struct {
    const char* id;
    int result;
  } kCases[] = {
      {kLongest.c_str(), 0}, {kTooLong.c_str(), -1}, {"", -1}, {nullptr, -1},
      {"a b", -1},           {"a@b.c_d-1", 0}};
  for (const auto& c : kCases)
    EXPECT_EQ(manager_->StartPushPublicStream(c.id, param.get()), c.result);
  EXPECT_EQ(manager_->StartPushPublicStream("ok", nullptr), -1);
  // A room nobody registered, and a layout the parameter check refuses.
  EXPECT_EQ(manager_->StartPushPublicStream("ok", PublicParam("room-9").get()),
            -1);
  EXPECT_EQ(
      manager_->StartPushPublicStream("ok", PublicParam("room-1", "a b").get()),
      -1);
  EXPECT_EQ(manager_->UpdatePublicStreamParam(
                "a@b.c_d-1", PublicParam("room-1", "a b").get()),
            -1);
  env_.Drain();
  EXPECT_EQ(room_.calls, (std::vector<std::string>{"public " + kLongest,
                                                   "public a@b.c_d-1"}));
  // The document reaching the room is the parameter's own flattened text.
  EXPECT_NE(std::string(param->getJsonContent()).find("\"publicstream\""),
            std::string::npos);
}

TEST_F(PostProcessManagerTest, TasksFollowTheirRoomAndStopForgetsThem) {
  std::unique_ptr<vexortc::ITranscoderParam> param(createTranscoderParam());
  param->setRoomId("room-1");
  param->setJsonContent("{\"a\":1}");
  manager_->StartLiveTranscoding("t1", param.get(), nullptr);
  manager_->UpdateLiveTranscoding("t1", param.get());
  manager_->StopLiveTranscoding("t1");
  manager_->UpdateLiveTranscoding("t1", param.get());
  manager_->StopLiveTranscoding("never");
  manager_->StartLiveTranscoding("t2", nullptr, nullptr);
  env_.Drain();
  EXPECT_EQ(room_.calls, (std::vector<std::string>{"start t1 {\"a\":1}",
                                                   "update t1", "stop t1"}));
  EXPECT_EQ(manager_->StopPushPublicStream("never-started"), 0);
}

// A parameter without a JSON text gets one from its fields; one without a
// room id takes it from its JSON text.
TEST_F(PostProcessManagerTest, TranscodingParameterIsCompletedAtTheCall) {
  std::unique_ptr<vexortc::ITranscoderParam> fields(createTranscoderParam());
  fields->setRoomId("room-1");
  fields->setUrl("rtmp://127.0.0.1/mix");
  manager_->StartLiveTranscoding("t1", fields.get(), nullptr);
  std::string body = fields->getJsonContent();
  EXPECT_NE(body.find("\"action\":\"started\""), std::string::npos);
  EXPECT_NE(body.find("rtmp://127.0.0.1/mix"), std::string::npos);

  std::unique_ptr<vexortc::ITranscoderParam> text(createTranscoderParam());
  text->setJsonContent(R"({"roomId":"room-1","transcodeMeta":{}})");
  manager_->StartLiveTranscoding("t2", text.get(), nullptr);
  EXPECT_STREQ(text->getRoomId(), "room-1");
  env_.Drain();
  ASSERT_EQ(room_.calls.size(), 2u);
  EXPECT_EQ(room_.calls[0], "start t1 " + body);
  EXPECT_EQ(room_.calls[1], std::string("start t2 ") +
                                R"({"roomId":"room-1","transcodeMeta":{}})");
}

TEST_F(PostProcessManagerTest, LayoutRegionsReachTheDataManager) {
  CreateTranscodingDataManager(env_.engine());
  std::unique_ptr<vexortc::ITranscoderParam> param(createTranscoderParam());
  param->setRoomId("room-1");
  vexortc::TranscoderLayoutRegion regions[2];
  regions[0].uid = "bob";
  regions[1].uid = "alice";
  param->setLayout(regions, 2, nullptr, nullptr);
  manager_->StartLiveTranscoding("t1", param.get(), nullptr);
  std::shared_ptr<TranscodingDataManager> data =
      GetTranscodingDataManager(env_.engine()).lock();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->LayoutUids("t1"), (std::set<std::string>{"alice", "bob"}));
  param->setLayout(regions, 1, nullptr, nullptr);
  manager_->UpdateLiveTranscoding("t1", param.get());
  EXPECT_EQ(data->LayoutUids("t1"), (std::set<std::string>{"bob"}));
  DestroyTranscodingDataManager(env_.engine());
}

TEST_F(PostProcessManagerTest, IntOperationsFailWhenNothingCanBePosted) {
  auto param = PublicParam("room-1");
  env_.engine().ShutdownRuntime();
  EXPECT_EQ(manager_->StartPushPublicStream("id", param.get()), -1);
  EXPECT_EQ(manager_->StopPushPublicStream("id"), -1);
  EXPECT_EQ(manager_->UpdatePublicStreamParam("id", param.get()), -1);
}

TEST_F(PostProcessManagerTest, LaterRegistrationSurvivesTheEarlierRoom) {
  RecordingRoom newer;
  manager_->RegisterRoom("room-1", &newer);
  manager_->UnregisterRoom("room-1", &room_);
  EXPECT_TRUE(manager_->HasRoom("room-1"));
  manager_->UnregisterRoom("room-1", &newer);
  EXPECT_FALSE(manager_->HasRoom("room-1"));
}

}  // namespace
}  // namespace vexo
