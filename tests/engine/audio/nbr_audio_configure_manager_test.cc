#include "engine/audio/nbr_audio_configure_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "rtc/util/logsdk/engine_services.h"

namespace vexo {
namespace {

Json::Value ParsedConfig(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseAudioConfigText(text, &value)) << text;
  return value;
}

class NbrAudioConfigureManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateEngineVpaasConfigComponent(context_);
    vpaas_ = GetEngineVpaasConfig(context_);
    ASSERT_TRUE(vpaas_);
    std::shared_ptr<std::vector<std::string>> logs = logs_;
    std::shared_ptr<std::mutex> mutex = log_mutex_;
    SetEngineLogSink([logs, mutex](int32_t, const std::string& tag,
                                   const SourceLocation&, const std::string&,
                                   const std::string& text) {
      if (tag != "Media")
        return;
      std::lock_guard<std::mutex> lock(*mutex);
      logs->push_back(text);
    });
    manager_ = std::make_unique<NbrAudioConfigureManager>(
        context_,
        [this](const std::string& json) { applied_.push_back(json); });
    manager_->init();
  }
  void TearDown() override {
    SetEngineLogSink(nullptr);
    DestroyEngineVpaasConfigComponent(context_);
    EngineContextRegistry::Destroy(context_.engine_id());
  }

  std::vector<std::string> Logs() {
    std::lock_guard<std::mutex> lock(*log_mutex_);
    return *logs_;
  }
  // The description of the last "setAudioConfig: " log line, parsed.
  Json::Value LastDescription() {
    const std::string prefix = "setAudioConfig: ";
    std::vector<std::string> logs = Logs();
    for (auto it = logs.rbegin(); it != logs.rend(); ++it) {
      if (it->compare(0, prefix.size(), prefix) == 0)
        return ParsedConfig(it->substr(prefix.size()));
    }
    return Json::Value();
  }

  EngineContextRef context_;
  std::shared_ptr<EngineVpaasConfig> vpaas_;
  std::shared_ptr<std::vector<std::string>> logs_ =
      std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::mutex> log_mutex_ = std::make_shared<std::mutex>();
  std::vector<std::string> applied_;
  std::unique_ptr<NbrAudioConfigureManager> manager_;
};

TEST(MergeJsonTest, MergesObjectsKeepsArraysAndTypes) {
  Json::Value dst = ParsedConfig(
      R"({"a":{"bitrate":32000,"keep":1},"list":[1,2],"flag":true})");
  Json::Value src = ParsedConfig(
      R"({"a":{"bitrate":"high","new":{"x":1}},"list":[3],"flag":false,)"
      R"("extra":"e"})");
  MergeJson(src, dst);
  EXPECT_EQ(dst, ParsedConfig(R"({"a":{"bitrate":32000,"keep":1,)"
                              R"("new":{"x":1}},"list":[1,2],"flag":false,)"
                              R"("extra":"e"})"));
  Json::Value number(5);
  MergeJson(ParsedConfig(R"({"a":1})"), number);
  EXPECT_EQ(number, Json::Value(5));
}

TEST_F(NbrAudioConfigureManagerTest, RoomProfileSelection) {
  NbrRoomProfileConfigure& rooms = manager_->room_profiles();
  manager_->setRoomProfile(19);
  EXPECT_EQ(rooms.room_profile(), 0);
  manager_->setRoomProfile(11);
  EXPECT_EQ(rooms.room_profile(), 11);
  EXPECT_EQ(rooms.vpass_channel_profile(), 1);
  EXPECT_EQ(rooms.room_scene(), "Zar_KTV");
  manager_->setRoomProfile(17);
  EXPECT_EQ(rooms.vpass_channel_profile(), 6);
  EXPECT_EQ(rooms.room_scene(), "#");
}

TEST_F(NbrAudioConfigureManagerTest, JoinMergesRoomSceneIntoChannelConfig) {
  vpaas_->SetSceneConfigText(
      R"({"Zar_KTV":{"engine_ANM":{"bitrate":"str","x":1},"arr":[9]}})");
  manager_->setRoomProfile(11);
  // A channel profile other than the room's changes nothing.
  manager_->updateVpaasChannelProfile(2, R"({"engine_ANM":{"bitrate":7}})");
  EXPECT_TRUE(applied_.empty());

  manager_->updateVpaasChannelProfile(
      1, R"({"engine_ANM":{"bitrate":1000,"y":2},"arr":[1,2]})");
  ASSERT_EQ(applied_.size(), 1u);
  const Json::Value expected = ParsedConfig(
      R"({"engine_ANM":{"bitrate":1000,"y":2,"x":1},"arr":[1,2]})");
  EXPECT_EQ(ParsedConfig(applied_[0]), expected);
  Json::Value description = LastDescription();
  EXPECT_EQ(description["room_profile"], 11);
  EXPECT_EQ(description["vpass_channel_profile"], 1);
  EXPECT_EQ(description["audio_profile"], 0);
  EXPECT_EQ(description["room_scene"], "Zar_KTV");
  EXPECT_EQ(description["runtime_scene"], "#");
  EXPECT_EQ(description["config"], expected);
  EXPECT_EQ(description["reason"], "join_room");
  EXPECT_EQ(description["from_join_room"], 1);
}

TEST_F(NbrAudioConfigureManagerTest, AudioProfileAddsCodecParameters) {
  manager_->updateVpaasChannelProfile(0, R"({"base":1})");
  applied_.clear();
  manager_->setAudioProfile(0);
  EXPECT_TRUE(applied_.empty());
  manager_->setAudioProfile(3);
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(ParsedConfig(applied_[0]), ParsedConfig(R"({"base":1,
      "engine_VAC":{"codec":{"enc_internal_sr":48000,
          "opus":{"complexity":10,"dec_fs":48000,"enc_fs":48000,
                  "packet_size":20}}},
      "engine_ANM":{"enc_param":{"bitrate":128000,"chn":2}}})"));
  EXPECT_EQ(LastDescription()["reason"], "audio_profile");
  manager_->setAudioProfile(3);
  EXPECT_EQ(applied_.size(), 1u);
  manager_->setAudioProfile(1);
  ASSERT_EQ(applied_.size(), 2u);
  Json::Value codec = ParsedConfig(applied_[1])["engine_VAC"]["codec"];
  EXPECT_EQ(codec["low_comp_dtx"], true);
  EXPECT_EQ(codec["opus"]["packet_size"], 60);
  // A profile without an entry adds nothing.
  manager_->setAudioProfile(9);
  ASSERT_EQ(applied_.size(), 3u);
  EXPECT_EQ(ParsedConfig(applied_[2]), ParsedConfig(R"({"base":1})"));
}

TEST_F(NbrAudioConfigureManagerTest, RuntimeSceneAppliesOnceAndWarnsOnRepeat) {
  vpaas_->SetSceneConfigText(R"({"night":{"ns":{"level":3}}})");
  manager_->updateVpaasChannelProfile(0, R"({"ns":{"level":1,"on":true}})");
  applied_.clear();
  manager_->applyRuntimeSceneConfigure("#");
  EXPECT_TRUE(applied_.empty());
  EXPECT_EQ(
      Logs().back(),
      R"(applyRuntimeSceneConfigure:{"scene":"#","warning":"Same Scene"})");
  manager_->applyRuntimeSceneConfigure("night");
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(ParsedConfig(applied_[0]),
            ParsedConfig(R"({"ns":{"level":3,"on":true}})"));
  EXPECT_EQ(LastDescription()["runtime_scene"], "night");
  manager_->applyRuntimeSceneConfigure("night");
  EXPECT_EQ(applied_.size(), 1u);
}

TEST_F(NbrAudioConfigureManagerTest, OutOfRoomUsesTheEngineConfiguration) {
  manager_->updateVpaasChannelProfile(-1, "");
  EXPECT_TRUE(applied_.empty());
  vpaas_->SetConfigText(R"({"engine":{"agc":1}})");
  manager_->setAudioProfile(5);
  applied_.clear();
  manager_->updateVpaasChannelProfile(-1, "");
  ASSERT_EQ(applied_.size(), 1u);
  Json::Value config = ParsedConfig(applied_[0]);
  EXPECT_EQ(config["engine"]["agc"], 1);
  EXPECT_EQ(config["engine_ANM"]["enc_param"]["bitrate"], 64000);
  EXPECT_EQ(LastDescription()["from_join_room"], 1);
}

TEST_F(NbrAudioConfigureManagerTest, UnparsableChannelConfigAppliesNothing) {
  manager_->updateVpaasChannelProfile(0, "{not json");
  EXPECT_TRUE(applied_.empty());
  bool logged = false;
  for (const std::string& line : Logs())
    logged |= line == "Vpaas channel profile config parse failed: {not json";
  EXPECT_TRUE(logged);
}

TEST_F(NbrAudioConfigureManagerTest, SceneUpdateNeedsAScene) {
  vpaas_->SetConfigText(R"({"base":1})");
  vpaas_->SetSceneConfigText(R"({"FeedShare":{"base":2}})");
  manager_->onSceneConfigUpdated();
  EXPECT_TRUE(applied_.empty());
  manager_->setRoomProfile(7);
  manager_->onSceneConfigUpdated();
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(ParsedConfig(applied_[0]), ParsedConfig(R"({"base":2})"));
  EXPECT_EQ(LastDescription()["reason"], "scene_config");
  EXPECT_EQ(LastDescription()["from_join_room"], 0);
}

}  // namespace
}  // namespace vexo
