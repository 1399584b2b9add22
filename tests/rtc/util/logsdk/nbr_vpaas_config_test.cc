#include "rtc/util/logsdk/nbr_vpaas_config.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/engine/persistent_cache.h"
#include "base/rtc/logging.h"
#include "rtc/util/logsdk/engine_config_keys.h"
#include "rtc/util/logsdk/video_config_keys.h"
#include "tests/rtc/util/logsdk/vpaas_config_test_engine.h"

namespace vexo {
namespace nbr_vpaas_config_test_unit {

using vpaas_config_test::ConfigCacheKey;
using vpaas_config_test::ErrorLogLines;
using vpaas_config_test::TestEngine;
using vpaas_config_test::UniqueAppId;

// Keeps the lines of the base log (the configuration dispatcher's reports).
class BaseLogLines : public rtc::LogSink {
 public:
  BaseLogLines() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~BaseLogLines() override { rtc::LogMessage::RemoveLogToStream(this); }
  using rtc::LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }
  bool Contains(const std::string& piece) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(piece) != std::string::npos)
        return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

bool HasLine(const std::vector<std::string>& lines, const std::string& piece) {
  for (const std::string& line : lines) {
    if (line.find(piece) != std::string::npos)
      return true;
  }
  return false;
}

TEST(NBRVpaasConfigTest, FirstStartWithoutStoredTextRecordsOneFailure) {
  ErrorLogLines log;
  TestEngine engine(UniqueAppId("vpaas_first_start"));
  engine.CreateConfigComponents();
  engine.OnWorker([&engine] { StartEngineVpaasConfig(engine.ref()); });
  std::shared_ptr<NBRVpaasConfig> store = engine.store();
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->HasPersistedConfig());
  EXPECT_EQ(store->GetParsedConfig(1).size(), 0u);
  EXPECT_EQ(store->GetParsedConfig(0).size(), 0u);
  const auto events = engine.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].room_key, "room_key_1");
  EXPECT_EQ(events[0].message, "read vpass config failed");
  EXPECT_EQ(events[0].code, 0);
  EXPECT_EQ(events[0].api_name, "NBRVpaasConfig::NBRVpaasConfig");
  EXPECT_EQ(events[0].stream_id, "");
  EXPECT_EQ(events[0].last, 0);
  EXPECT_TRUE(HasLine(log.Take(), "read vpass config failed"));
}

TEST(NBRVpaasConfigTest, StoredTextIsReplayedAtStart) {
  TestEngine engine(UniqueAppId("vpaas_replay"));
  const std::string text =
      R"({"vexoLogLevel": {"stats_freq": 3000}, "deviceScore": 7})";
  persistentcache_set_value(ConfigCacheKey(engine.app_id()), text, 0, -1);
  engine.CreateConfigComponents();
  engine.OnWorker([&engine] { StartEngineVpaasConfig(engine.ref()); });
  std::shared_ptr<NBRVpaasConfig> store = engine.store();
  EXPECT_TRUE(store->HasPersistedConfig());
  EXPECT_EQ(store->GetConfigText(), text);
  EXPECT_TRUE(engine.TakeEvents().empty());
  const nbr::NBRMessageFieldMap engine_map = store->GetParsedConfig(1);
  EXPECT_EQ(engine_map.size(), 2u);
  EXPECT_EQ(engine_map.get_uint32(kEngineKeyStatsFreq),
            std::optional<uint32_t>(3000));
  EXPECT_EQ(store->GetParsedConfig(0).get_float(kVideoKeyDeviceScore),
            std::optional<float>(7.0f));
  // The engine-table record of the server configuration manager.
  EXPECT_EQ(store->GetModule1Config().stats_freq,
            std::optional<uint32_t>(3000));
  EXPECT_EQ(store->GetModule1Config().device_score, std::optional<float>(7.0f));
}

TEST(NBRVpaasConfigTest, EngineWithoutPropertyStoreReadsNothing) {
  TestEngine engine(UniqueAppId("vpaas_no_props"), false);
  persistentcache_set_value(ConfigCacheKey(engine.app_id()),
                            R"({"enableMeribe": true})", 0, -1);
  engine.CreateConfigComponents();
  engine.OnWorker([&engine] { StartEngineVpaasConfig(engine.ref()); });
  EXPECT_FALSE(engine.store()->HasPersistedConfig());
  EXPECT_EQ(engine.store()->GetParsedConfig(1).size(), 0u);
  const auto events = engine.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].room_key, "");
}

// Each pushed text after a valid one: whether it reports the failure, and
// the engine map GetParsedConfig then gives (the last valid text's map stays
// in force after a refused one; a valid text replaces it whole).
TEST(NBRVpaasConfigTest, PushedTextsTable) {
  TestEngine engine(UniqueAppId("vpaas_pushed"));
  engine.CreateConfigComponents();
  std::shared_ptr<NBRVpaasConfig> store = engine.store();
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  struct Case {
    std::string text;
    bool failure;
    int64_t stats_freq;  // -1: absent
    size_t size;
  };
  const Case cases[] = {
      {R"({"vexoLogLevel": {"stats_freq": 3000}})", false, 3000, 1},
      {"garbage", true, 3000, 1},
      {"", true, 3000, 1},
      {R"({"vexoLogLevel": {"stats_freq": 40)", true, 3000, 1},
      {deep, true, 3000, 1},
      {"{}", false, -1, 0},
      {"// server comment\n{\"vexoLogLevel\": {\"stats_freq\": 10}}", false, 10,
       1},
      {"[1, 2]", false, -1, 0},
      {R"({"vexoLogLevel": {"stats_freq": "3000"}})", false, -1, 0},
      {R"({"vexoLogLevel": {"stats_freq": -1}})", false, -1, 0},
      {R"({"vexoLogLevel": [1], "deviceScore": null})", false, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    store->SetConfigText(c.text);
    EXPECT_EQ(store->GetConfigText(), c.text);
    EXPECT_EQ(engine.TakeEvents().size(), c.failure ? 1u : 0u);
    const nbr::NBRMessageFieldMap map = store->GetParsedConfig(1);
    EXPECT_EQ(map.size(), c.size);
    const std::optional<uint32_t> freq = map.get_uint32(kEngineKeyStatsFreq);
    EXPECT_EQ(freq ? static_cast<int64_t>(*freq) : -1, c.stats_freq);
  }
}

// A value of the wrong kind is left out with the dispatcher's log line.
TEST(NBRVpaasConfigTest, WrongKindIsLoggedAndLeftOut) {
  BaseLogLines log;
  NBRVpaasConfig store(UniqueAppId("vpaas_wrong_kind"));
  store.AddKeyObserver(std::make_shared<EngineConfigKeyObserver>());
  store.SetConfigText(R"({"deadLockedAssert": {"deadLockTimes": "ten"},
                          "enableMeribe": true})");
  const nbr::NBRMessageFieldMap map = store.GetParsedConfig(1);
  EXPECT_FALSE(map.contains(kEngineKeyDeadLockTimes));
  EXPECT_EQ(map.get_bool(kEngineKeyEnableMeribe), std::optional<bool>(true));
  EXPECT_TRUE(log.Contains("invalid data"));
  EXPECT_TRUE(log.Contains("deadLockTimes"));
}

// A store of no engine keeps texts and maps and records nothing.
TEST(NBRVpaasConfigTest, StoreOfNoEngine) {
  NBRVpaasConfig store(UniqueAppId("vpaas_no_engine"));
  store.Start();
  EXPECT_FALSE(store.HasPersistedConfig());
  store.SetConfigText("not json");
  EXPECT_EQ(store.GetConfigText(), "not json");
  EXPECT_EQ(store.GetParsedConfig(1).size(), 0u);
}

// Scene lookups: the member named after the scene, from the text set.
TEST(NBRVpaasConfigTest, SceneLookupsTable) {
  struct Case {
    const char* text;
    const char* scene;
    bool found;
    int level;
  };
  const Case cases[] = {
      {R"({"night":{"ns":{"level":3}}})", "night", true, 3},
      {R"({"night":{"ns":{"level":3}}})", "day", false, -1},
      {"/* scenes */ {\"day\": {\"ns\": {\"level\": 1}}}", "day", true, 1},
      {R"(["night"])", "night", false, -1},
      {R"("night")", "night", false, -1},
      {R"({"night":{"ns":{"level":3}})", "night", false, -1},
      {"not json", "night", false, -1},
      {"", "night", false, -1},
      {"{}", "night", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NBRVpaasConfig store(UniqueAppId("vpaas_scene_table"));
    store.SetSceneConfigText(c.text);
    Json::Value member("untouched");
    EXPECT_EQ(store.GetSceneConfig(c.scene, &member), c.found);
    if (c.found)
      EXPECT_EQ(member["ns"]["level"].asInt(), c.level);
    else
      EXPECT_EQ(member.asString(), "untouched");
    // A second lookup answers the same from the parsed document.
    EXPECT_EQ(store.GetSceneConfig(c.scene, nullptr), c.found);
  }
}

TEST(NBRVpaasConfigTest, SceneFirstLookupReadsTheStoredTextOnce) {
  ErrorLogLines log;
  TestEngine engine(UniqueAppId("vpaas_scene_cached"));
  const std::string key =
      engine.app_id() + "VexoRtcEngine_VexoVpassConfig_Scene";
  persistentcache_set_value(key, R"({"FeedShare":{"base":2}})", 0, -1);
  engine.CreateConfigComponents();
  std::shared_ptr<NBRVpaasConfig> store = engine.store();
  Json::Value member;
  ASSERT_TRUE(store->GetSceneConfig("FeedShare", &member));
  EXPECT_EQ(member["base"].asInt(), 2);
  // The stored text is read once: a later change of the cache is not seen.
  persistentcache_set_value(key, R"({"FeedShare":{"base":3}})", 0, -1);
  ASSERT_TRUE(store->GetSceneConfig("FeedShare", &member));
  EXPECT_EQ(member["base"].asInt(), 2);
  // A pushed text replaces it and is parsed for the next lookup.
  store->SetSceneConfigText(R"({"FeedShare":{"base":5}})");
  ASSERT_TRUE(store->GetSceneConfig("FeedShare", &member));
  EXPECT_EQ(member["base"].asInt(), 5);
  // An unparsable push answers false, with one log line.
  log.Take();
  store->SetSceneConfigText(R"({"FeedShare":{"base":)");
  EXPECT_FALSE(store->GetSceneConfig("FeedShare", &member));
  EXPECT_FALSE(store->GetSceneConfig("FeedShare", &member));
  EXPECT_EQ(log.Take().size(), 1u);
  EXPECT_EQ(member["base"].asInt(), 5);
  // An empty push clears it; the cache is not read again.
  store->SetSceneConfigText("");
  EXPECT_FALSE(store->GetSceneConfig("FeedShare", &member));
  persistentcache_set_value(key, "", 0, -1);
}

TEST(NBRVpaasConfigTest, ComponentMadeOnceAndRemoved) {
  TestEngine engine(UniqueAppId("vpaas_component"));
  CreateEngineVpaasConfig(engine.ref());
  std::shared_ptr<NBRVpaasConfig> first = engine.store();
  ASSERT_TRUE(first);
  CreateEngineVpaasConfig(engine.ref());
  EXPECT_EQ(engine.store(), first);
  DestroyEngineVpaasConfig(engine.ref());
  EXPECT_FALSE(engine.store());
  // Steps on an empty slot do nothing.
  StartEngineVpaasConfig(engine.ref());
  DestroyEngineVpaasConfig(engine.ref());
  EXPECT_TRUE(engine.TakeEvents().empty());
}

}  // namespace nbr_vpaas_config_test_unit
}  // namespace vexo
