#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "base/engine/persistent_cache.h"
#include "rtc/util/logsdk/engine_services.h"

namespace vexo {
namespace {

// The member named after the scene, from the text set or (before any was
// set) the text the last run cached for the application id.
TEST(EngineVpaasSceneConfigTest, SceneMembersOfTheSetOrCachedText) {
  struct Case {
    const char* text;
    const char* scene;
    bool found;
    int level;
  };
  const Case cases[] = {
      {R"({"night":{"ns":{"level":3}}})", "night", true, 3},
      {R"({"night":{"ns":{"level":3}}})", "day", false, -1},
      {R"(["night"])", "night", false, -1},
      {"not json", "night", false, -1},
      {"", "night", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EngineVpaasConfig config("scene_app_set");
    config.SetSceneConfigText(c.text);
    Json::Value member;
    EXPECT_EQ(config.GetSceneConfig(c.scene, &member), c.found);
    if (c.found) {
      EXPECT_EQ(member["ns"]["level"].asInt(), c.level);
    }
  }
}

TEST(EngineVpaasSceneConfigTest, FirstUseReadsTheCachedTextThenFollowsPushes) {
  persistentcache_set_value(
      "scene_app_cachedVexoRtcEngine_VexoVpassConfig_Scene",
      R"({"FeedShare":{"base":2}})", 0, -1);
  EngineVpaasConfig config("scene_app_cached");
  Json::Value member;
  ASSERT_TRUE(config.GetSceneConfig("FeedShare", &member));
  EXPECT_EQ(member["base"].asInt(), 2);
  // A pushed text replaces the cached one (parsed again once).
  config.SetSceneConfigText(R"({"FeedShare":{"base":5}})");
  ASSERT_TRUE(config.GetSceneConfig("FeedShare", &member));
  EXPECT_EQ(member["base"].asInt(), 5);
  // An empty push clears it: the cache is not read again.
  config.SetSceneConfigText("");
  EXPECT_FALSE(config.GetSceneConfig("FeedShare", &member));
  persistentcache_set_value(
      "scene_app_cachedVexoRtcEngine_VexoVpassConfig_Scene", "", 0, -1);
}

TEST(EngineVpaasSceneConfigTest, NullOutputStillAnswers) {
  EngineVpaasConfig config("scene_app_null");
  config.SetSceneConfigText(R"({"a":1})");
  EXPECT_TRUE(config.GetSceneConfig("a", nullptr));
  EXPECT_FALSE(config.GetSceneConfig("b", nullptr));
}

}  // namespace
}  // namespace vexo
