#include <gtest/gtest.h>
#include <json/json.h>

#include "rtc/util/logsdk/engine_config_keys.h"
#include "rtc/util/logsdk/engine_services.h"

namespace vexo {
namespace {

bool VpaasToInt(const Json::Value& value, nbr::NbrMessageValue* out) {
  if (!value.isInt())
    return false;
  *out = nbr::NbrMessageValue::FromInt32(value.asInt());
  return true;
}

class VpaasTestObserver : public nbr::NBRConfigObserver {
 public:
  int32_t GetId() override { return 1; }
  const std::vector<nbr::NBRConfigEntry>& GetEntries() override {
    return entries_;
  }

 private:
  std::vector<nbr::NBRConfigEntry> entries_{{{"rtc", "fps"}, 5, &VpaasToInt}};
};

TEST(EngineVpaasConfigTest, JsonTextsGoThroughTheDispatcher) {
  EngineVpaasConfig config("app");
  config.config_dispatcher()->AddObserver(
      std::make_shared<VpaasTestObserver>());
  config.SetConfigText(R"({"rtc": {"fps": 15}})");
  EXPECT_EQ(15, config.GetLastConfig(1).get_int(5).value_or(-1));
  // Not JSON: the text is kept, the last map stays.
  config.SetConfigText("garbage");
  EXPECT_EQ("garbage", config.GetConfigText());
  EXPECT_EQ(15, config.GetLastConfig(1).get_int(5).value_or(-1));
  EXPECT_EQ(0u, config.GetLastConfig(0).size());
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace engine_config_keys_test_unit {

// The engine table's values as the store's dispatcher builds them.
nbr::NBRMessageFieldMap ParseEngineTable(const std::string& text) {
  EngineVpaasConfig config("app");
  config.AddKeyObserver(
      std::make_shared<EngineConfigKeyObserver>(EngineContextRef(-1)));
  config.SetConfigText(text);
  return config.GetLastConfig(1);
}

TEST(EngineConfigKeysTest, KindsAcceptOnlyTheirValues) {
  struct Row {
    const char* text;
    bool present;
  };
  const Row rows[] = {
      {R"({"deadLockedAssert": {"enableDeadLockAssert": true}})", true},
      {R"({"deadLockedAssert": {"enableDeadLockAssert": 1}})", false},
      {R"({"deadLockedAssert": {"deadLockTimes": 5.0}})", true},
      {R"({"deadLockedAssert": {"deadLockTimes": 5.5}})", false},
      {R"({"deadLockedAssert": {"deadLockTimes": "5"}})", false},
      {R"({"vexoLogLevel": {"stats_freq": 4294967295}})", true},
      {R"({"vexoLogLevel": {"stats_freq": -1}})", false},
      {R"({"vexoLogLevel": {"vexo_log_level": "info"}})", true},
      {R"({"vexoLogLevel": {"vexo_log_level": 2}})", false},
      {R"({"deviceScore": 7})", true},
      {R"({"vexoLogLevel": 3})", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.present, ParseEngineTable(row.text).size() == 1) << row.text;
}

TEST(EngineConfigKeysTest, TypedValues) {
  nbr::NBRMessageFieldMap map = ParseEngineTable(
      R"({"vexoLogLevel": {"stats_freq": 1500, "vexo_log_level": "warning"},
          "deadLockedAssert": {"enableDeadLockAssert": true,
                               "deadLockTimes": 4},
          "deviceScore": 2.5,
          "engine_common_in_sdk": {"enable_mute_status_to_nimbra": false}})");
  EXPECT_EQ(1500u, map.get_uint32(kEngineKeyStatsFreq).value_or(0));
  EXPECT_EQ("warning", map.get_string(kEngineKeyLogLevel).value_or(""));
  EXPECT_TRUE(map.get_bool(kEngineKeyDeadLockAssert).value_or(false));
  EXPECT_EQ(4, map.get_int(kEngineKeyDeadLockTimes).value_or(0));
  EXPECT_EQ(2.5f, map.get_float(kEngineKeyDeviceScore).value_or(0));
  EXPECT_FALSE(map.get_bool(kEngineKeyMuteStatusToNimbra).value_or(true));
  EXPECT_EQ(6u, map.size());
}

}  // namespace engine_config_keys_test_unit
}  // namespace vexo
