// The feedback client against a python3 HTTPS server on 127.0.0.1 that
// records every POST body.
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/persistent_cache.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/system_info.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"

namespace vexo {
namespace {

namespace fb_peer = https_test_peer;

class FeedbackClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setup_error_ = new std::string();
    dir_ = new fb_peer::TempDir();
    ca_ = new fb_peer::TestCa(*dir_);
    std::string log;
    if (!ca_->Make(&log)) {
      *setup_error_ = "openssl could not make the test CA: " + log;
      return;
    }
    dir_->Write("answer.json", "{\"ok\":true}");
    server_ = new fb_peer::HttpsServer(*dir_, *ca_);
    server_->Start({"ok=" + dir_->File("answer.json"), "slow"}, setup_error_);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete ca_;
    delete dir_;
    delete setup_error_;
  }
  void SetUp() override {
    ASSERT_TRUE(setup_error_->empty()) << *setup_error_;
    auto factory = std::make_unique<AsyncHttpClientFactory>();
    factory->SetCaFile(ca_->ca_file());
    client_ = std::make_unique<FeedbackClient>(engine_, "device-7", "3.45.114",
                                               std::move(factory));
  }
  void TearDown() override {
    client_.reset();
    persistentcache_set_value(UrlKey(), "", 0, -1);
  }
  std::string UrlKey() const {
    return engine_.app_id() + "engine_feedback_url";
  }
  void UseRole(size_t role) {
    persistentcache_set_value(
        UrlKey(),
        "https://localhost:" + std::to_string(server_->port(role)) + "/fb", 0,
        -1);
  }
  // The bodies of the POSTs recorded so far (bounded wait for `count`).
  std::vector<Json::Value> Bodies(size_t count) {
    std::vector<Json::Value> bodies;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      bodies.clear();
      std::istringstream lines(server_->requests());
      std::string line;
      while (std::getline(lines, line)) {
        Json::Value record;
        Json::Value body;
        if (Json::Reader().parse(line, record) &&
            Json::Reader().parse(record["body"].asString(), body))
          bodies.push_back(body);
      }
      if (bodies.size() >= count)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return bodies;
  }
  bool WaitForNoPending() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (client_->pending_requests() != 0) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  static std::string* setup_error_;
  static fb_peer::TempDir* dir_;
  static fb_peer::TestCa* ca_;
  static fb_peer::HttpsServer* server_;
  EngineContextRef engine_;
  std::unique_ptr<FeedbackClient> client_;
};

std::string* FeedbackClientTest::setup_error_ = nullptr;
fb_peer::TempDir* FeedbackClientTest::dir_ = nullptr;
fb_peer::TestCa* FeedbackClientTest::ca_ = nullptr;
fb_peer::HttpsServer* FeedbackClientTest::server_ = nullptr;

TEST_F(FeedbackClientTest, ResultTable) {
  const int kTypes[] = {1, 4};
  EXPECT_EQ(client_->Feedback(kTypes, 2, "bad audio", "wifi"), -1);  // no URL
  UseRole(0);
  EXPECT_EQ(client_->Feedback(nullptr, 0, "", "wifi"), -3);
  EXPECT_EQ(client_->Feedback(kTypes, 0, "", "wifi"), -3);
  const size_t before = Bodies(0).size();
  EXPECT_EQ(client_->Feedback(kTypes, 2, "", "wifi"), 0);
  EXPECT_EQ(client_->Feedback(nullptr, 0, "only text", "4g"), 0);
  const std::vector<Json::Value> bodies = Bodies(before + 2);
  ASSERT_EQ(bodies.size(), before + 2);
  std::vector<int> types;
  for (size_t i = before; i < bodies.size(); ++i)
    types.push_back(bodies[i]["data"][0]["type"].asInt());
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<int>{0, 5}));
  EXPECT_TRUE(WaitForNoPending());
}

TEST_F(FeedbackClientTest, DocumentMembers) {
  UseRole(0);
  client_->SetBusinessId("biz");
  client_->AddRoomInfo({"room1", "alice", "s1"});
  client_->AddRoomInfo({"room2", "alice", "s1"});  // same session: dropped
  client_->AddRoomInfo({"room3", "bob", "s3"});
  client_->RemoveRoomInfo("not-listed");
  EXPECT_EQ(client_->room_info_count(), 2u);
  const size_t before = Bodies(0).size();
  const int kTypes[] = {2};
  ASSERT_EQ(client_->Feedback(kTypes, 1, "echo", "wifi"), 0);
  const std::vector<Json::Value> bodies = Bodies(before + 1);
  ASSERT_EQ(bodies.size(), before + 1);
  const Json::Value& doc = bodies.back();
  EXPECT_EQ(doc["version"].asString(), "1");
  EXPECT_EQ(doc["header"]["product_line"].asString(), "rtc");
  EXPECT_EQ(doc["header"]["project_key"].asString(), "RtcEngine");
  const Json::Value& data = doc["data"][0];
  EXPECT_EQ(data["event_key"].asString(), "rtc_rate");
  EXPECT_EQ(data["type"].asInt(), 2);
  EXPECT_EQ(data["problem_desc"].asString(), "echo");
  EXPECT_EQ(data["os_type"].asString(), "linux");
  EXPECT_EQ(data["os_version"].asString(), GetOsVersion());
  EXPECT_EQ(data["device_id"].asString(), "device-7");
  EXPECT_EQ(data["manufacturer"].asString(), GetDeviceBrand());
  EXPECT_EQ(data["device_model"].asString(), GetDeviceModel());
  EXPECT_EQ(data["network_type"].asString(), "wifi");
  EXPECT_EQ(data["sdk_version"].asString(), "3.45.114");
  EXPECT_EQ(data["business_id"].asString(), "biz");
  EXPECT_TRUE(data["timestamp"].isInt64());
  Json::Value rooms;
  ASSERT_TRUE(Json::Reader().parse(data["room_info_lists"].asString(), rooms));
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(rooms[0]["roomid"].asString(), "room1");
  EXPECT_EQ(rooms[0]["user_id"].asString(), "alice");
  EXPECT_EQ(rooms[0]["rtc_session_id"].asString(), "s1");
  EXPECT_EQ(rooms[1]["roomid"].asString(), "room3");
  EXPECT_TRUE(WaitForNoPending());
}

TEST_F(FeedbackClientTest, EmptyRoomListIsNull) {
  const std::string body = client_->BuildFeedbackBody(0, "", "wifi", 123);
  Json::Value doc;
  ASSERT_TRUE(Json::Reader().parse(body, doc));
  EXPECT_EQ(doc["data"][0]["room_info_lists"].asString(), "null\n");
  EXPECT_EQ(doc["data"][0]["timestamp"].asInt64(), 123);
  EXPECT_EQ(body.back(), '\n');
  EXPECT_EQ(body.find('\n'), body.size() - 1);  // one line
}

TEST_F(FeedbackClientTest, DestroyedWhileARequestIsPending) {
  UseRole(1);  // never answers
  ASSERT_EQ(client_->Feedback(nullptr, 0, "a", "wifi"), 0);
  ASSERT_EQ(client_->Feedback(nullptr, 0, "b", "wifi"), 0);
  EXPECT_EQ(client_->pending_requests(), 2u);  // two clients, ids 1 and 2
  client_.reset();                             // drops both
}

// Every answer releases its request on a thread of its own; the threads are
// joined, not left running past the client: a later answer joins those
// done, and the destructor the rest (also right after the answers).
TEST_F(FeedbackClientTest, ReleaseThreadsAreJoined) {
  UseRole(0);
  ASSERT_EQ(client_->Feedback(nullptr, 0, "a", "wifi"), 0);
  ASSERT_TRUE(WaitForNoPending());
  EXPECT_GE(client_->release_threads(), 1u);
  // Answers for requests already gone release nothing.
  for (int id = 100; id < 110; ++id)
    client_->FeedbackCallBack(id, 500, "");
  EXPECT_GE(client_->release_threads(), 1u);
  EXPECT_LE(client_->release_threads(), 11u);
  client_.reset();
}

TEST(FeedbackClientComponentTest, MadeOnceAndRemoved) {
  EngineContextRef engine;
  CreateFeedbackClientComponent(engine, "dev", "1.0");
  std::shared_ptr<FeedbackClient> client = GetFeedbackClientComponent(engine);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->device_id(), "dev");
  CreateFeedbackClientComponent(engine, "other", "1.0");
  EXPECT_EQ(GetFeedbackClientComponent(engine), client);
  DestroyFeedbackClientComponent(engine);
  EXPECT_EQ(GetFeedbackClientComponent(engine), nullptr);
}

}  // namespace
}  // namespace vexo
