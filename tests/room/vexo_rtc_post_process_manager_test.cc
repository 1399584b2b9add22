#include "room/vexo_rtc_post_process_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room/rtc_room.h"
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

TEST_F(PostProcessManagerTest, PublicStreamIdsAreChecked) {
  PostProcessParam param{"room-1", "{\"layout\":1}"};
  const std::string kLongest(128, 'a');
  const std::string kTooLong(129, 'a');
  const struct {
    const char* id;
    int result;
  } kCases[] = {
      {kLongest.c_str(), 0}, {kTooLong.c_str(), -1}, {"", -1}, {nullptr, -1},
      {"a b", -1},           {"a@b.c_d-1", 0}};
  for (const auto& c : kCases)
    EXPECT_EQ(manager_->StartPushPublicStream(c.id, &param), c.result);
  EXPECT_EQ(manager_->StartPushPublicStream("ok", nullptr), -1);
  PostProcessParam elsewhere{"room-9", "{}"};
  EXPECT_EQ(manager_->StartPushPublicStream("ok", &elsewhere), -1);
  env_.Drain();
  EXPECT_EQ(room_.calls, (std::vector<std::string>{"public " + kLongest,
                                                   "public a@b.c_d-1"}));
}

TEST_F(PostProcessManagerTest, TasksFollowTheirRoomAndStopForgetsThem) {
  PostProcessParam param{"room-1", "{\"a\":1}"};
  manager_->StartLiveTranscoding("t1", &param, nullptr);
  manager_->UpdateLiveTranscoding("t1", &param);
  manager_->StopLiveTranscoding("t1");
  manager_->UpdateLiveTranscoding("t1", &param);
  manager_->StopLiveTranscoding("never");
  manager_->StartLiveTranscoding("t2", nullptr, nullptr);
  env_.Drain();
  EXPECT_EQ(room_.calls, (std::vector<std::string>{"start t1 {\"a\":1}",
                                                   "update t1", "stop t1"}));
  EXPECT_EQ(manager_->StopPushPublicStream("never-started"), 0);
}

TEST_F(PostProcessManagerTest, IntOperationsFailWhenNothingCanBePosted) {
  PostProcessParam param{"room-1", "{}"};
  env_.engine().ShutdownRuntime();
  EXPECT_EQ(manager_->StartPushPublicStream("id", &param), -1);
  EXPECT_EQ(manager_->StopPushPublicStream("id"), -1);
  EXPECT_EQ(manager_->UpdatePublicStreamParam("id", &param), -1);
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
