#include "rtc/util/logsdk/engine_config_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rtc/util/logsdk/vpaas_module_config.h"
#include "tests/rtc/util/logsdk/vpaas_key_table_test_util.h"

namespace vexo {
namespace engine_config_keys_test_unit {

using vpaas_key_table_test::Kind;
using vpaas_key_table_test::Row;

// The engine table, transcribed row by row: member path, key id, kind.
const std::vector<Row>& ExpectedEngineRows() {
  static const std::vector<Row> rows = {
      {{"vexoLogLevel", "enable_websocket"}, 1, Kind::kBool},
      {{"enableMeribe"}, 2, Kind::kBool},
      {{"vexoLogLevel", "stats_freq"}, 0, Kind::kUint32},
      {{"meribeStatsFreq", "reportDuration"}, 3, Kind::kUint32},
      {{"workThreadPriority", "workThreadPriority"}, 4, Kind::kInt32},
      {{"vexoLogLevel", "show_filename"}, 12, Kind::kBool},
      {{"vexoLogLevel", "vexo_log_level"}, 5, Kind::kString},
      {{"rateFeedbackConfig", "engine_feedback"}, 6, Kind::kString},
      {{"support_client_mix"}, 7, Kind::kInt32},
      {{"hardware_ear_monitor_in_openlist"}, 8, Kind::kBool},
      {{"join_room_request_sdp_profile"}, 9, Kind::kInt32},
      {{"effectApplyFormat", "format"}, 10, Kind::kString},
      {{"effectProcMode", "procMode"}, 11, Kind::kString},
      {{"deadLockedAssert", "enableDeadLockAssert"}, 13, Kind::kBool},
      {{"deadLockedAssert", "deadLockTimes"}, 14, Kind::kInt32},
      {{"vexoLogLevel", "enable_kestil"}, 15, Kind::kBool},
      {{"vexoLogLevel", "log_websocket_url"}, 16, Kind::kString},
      {{"engine_ResourceManager", "resource_manager_url"}, 17, Kind::kString},
      {{"deviceScore"}, 18, Kind::kFloat},
      {{"engine_common_in_sdk", "enable_mute_status_to_nimbra"},
       19,
       Kind::kBool},
      {{"rtc_crash_for_test"}, 20, Kind::kInt32},
  };
  return rows;
}

TEST(EngineConfigKeysTest, TableMatchesItsTranscription) {
  EngineConfigKeyObserver observer;
  EXPECT_EQ(observer.GetObserverId(), 1);
  EXPECT_EQ(observer.GetId(), 1);
  const std::vector<nbr::NBRConfigEntry>& table = observer.GetKeyTable();
  // Built once: every call and every observer sees the same rows.
  EXPECT_EQ(&table, &EngineConfigKeyObserver().GetEntries());
  const std::vector<Row>& expected = ExpectedEngineRows();
  ASSERT_EQ(table.size(), expected.size());
  std::set<int32_t> keys;
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(vpaas_key_table_test::PathOf(table[i]), expected[i].path);
    EXPECT_EQ(table[i].key, expected[i].key);
    EXPECT_NE(table[i].converter, nullptr);
    EXPECT_TRUE(keys.insert(table[i].key).second);
  }
}

// Every row against every sample value: present exactly when the row's kind
// accepts the value, with the kind's type tag and the value converted.
TEST(EngineConfigKeysTest, EachRowAcceptsOnlyItsKind) {
  for (const Row& row : ExpectedEngineRows()) {
    for (const vpaas_key_table_test::Sample& sample :
         vpaas_key_table_test::Samples()) {
      SCOPED_TRACE(std::to_string(row.key) + " <- " + sample.json);
      const nbr::NBRMessageFieldMap map =
          vpaas_key_table_test::MapOf<EngineConfigKeyObserver>(
              vpaas_key_table_test::DocumentWith(row.path, sample.json));
      const bool accepted = vpaas_key_table_test::Accepts(row.kind, sample);
      ASSERT_EQ(map.size(), accepted ? 1u : 0u);
      if (!accepted)
        continue;
      const nbr::NbrMessageValue* value = map.find(row.key);
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->type(), vpaas_key_table_test::TagOf(row.kind));
      Json::Value json;
      Json::Reader().parse(sample.json, json);
      switch (row.kind) {
        case Kind::kBool:
          EXPECT_EQ(value->AsBool(), json.asBool());
          break;
        case Kind::kInt32:
          EXPECT_EQ(value->AsInt32(), json.asInt());
          break;
        case Kind::kUint32:
          EXPECT_EQ(value->AsUint32(), json.asUInt());
          break;
        case Kind::kFloat:
          EXPECT_EQ(value->AsFloat(), static_cast<float>(json.asDouble()));
          break;
        case Kind::kString:
          EXPECT_EQ(map.get_string(row.key), json.asString());
          break;
        default:
          FAIL();
      }
    }
  }
}

TEST(EngineConfigKeysTest, DocumentEdgeCases) {
  struct Case {
    const char* text;
    size_t size;
  };
  const Case cases[] = {
      {R"({"vexoLogLevel": {"stats_freq": 3000}})", 1},
      {R"({"vexoLogLevel": {"stats_freq": -1}})", 0},
      {R"({"vexoLogLevel": 3})", 0},
      {R"({"vexoLogLevel": {"stats_freq": 3000, "vexo_log_level": "info",
           "show_filename": false, "enable_kestil": true}})",
       4},
      {R"({"workThreadPriority": 4})", 0},
      {R"({"workThreadPriority": {"workThreadPriority": 4}})", 1},
      {R"({"stats_freq": 3000})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(
        vpaas_key_table_test::MapOf<EngineConfigKeyObserver>(c.text).size(),
        c.size);
  }
  const nbr::NBRMessageFieldMap map =
      vpaas_key_table_test::MapOf<EngineConfigKeyObserver>(
          R"({"vexoLogLevel": {"stats_freq": 3000}})");
  EXPECT_EQ(map.get_uint32(kEngineKeyStatsFreq), std::optional<uint32_t>(3000));
}

// The server configuration manager's record is the engine map, field by
// field.
TEST(EngineConfigKeysTest, ModuleOneRecordFollowsTheTable) {
  const std::string text = R"({
      "vexoLogLevel": {"stats_freq": 3000.0, "enable_websocket": 1,
                       "vexo_log_level": "info", "show_filename": false,
                       "enable_kestil": true, "log_websocket_url": "wss://l"},
      "enableMeribe": false,
      "workThreadPriority": {"workThreadPriority": 4.5},
      "meribeStatsFreq": {"reportDuration": 4294967295},
      "rateFeedbackConfig": {"engine_feedback": "https://f"},
      "support_client_mix": 0, "hardware_ear_monitor_in_openlist": true,
      "join_room_request_sdp_profile": -1,
      "effectApplyFormat": {"format": "i420"},
      "effectProcMode": {"procMode": "sync"},
      "deadLockedAssert": {"enableDeadLockAssert": true, "deadLockTimes": 7},
      "engine_ResourceManager": {"resource_manager_url": "https://r"},
      "deviceScore": 7,
      "engine_common_in_sdk": {"enable_mute_status_to_nimbra": true},
      "rtc_crash_for_test": 2})";
  const VpaasModule1Config m = ParseVpaasModule1(text.data(), text.size());
  EXPECT_EQ(m.stats_freq, 3000u);
  EXPECT_FALSE(m.enable_websocket.has_value());
  EXPECT_EQ(m.enable_meribe, false);
  EXPECT_EQ(m.meribe_stats_freq, 4294967295u);
  EXPECT_FALSE(m.work_thread_priority.has_value());
  EXPECT_EQ(m.vexo_log_level, "info");
  EXPECT_EQ(m.engine_feedback, "https://f");
  EXPECT_EQ(m.support_client_mix, 0);
  EXPECT_EQ(m.hardware_ear_monitor, true);
  EXPECT_EQ(m.join_room_sdp_profile, -1);
  EXPECT_EQ(m.effect_format, "i420");
  EXPECT_EQ(m.effect_proc_mode, "sync");
  EXPECT_EQ(m.show_filename, false);
  EXPECT_EQ(m.dead_lock_assert, true);
  EXPECT_EQ(m.dead_lock_times, 7);
  EXPECT_EQ(m.enable_kestil, true);
  EXPECT_EQ(m.log_websocket_url, "wss://l");
  EXPECT_EQ(m.resource_manager_url, "https://r");
  EXPECT_EQ(m.device_score, 7.0f);
  EXPECT_EQ(m.mute_status_to_nimbra, true);
  EXPECT_EQ(m.rtc_crash_for_test, 2);
  // Never a read past the given size.
  EXPECT_FALSE(ParseVpaasModule1(text.data(), 10).stats_freq.has_value());
  EXPECT_FALSE(ParseVpaasModule1(nullptr, 0).stats_freq.has_value());
}

}  // namespace engine_config_keys_test_unit
}  // namespace vexo
