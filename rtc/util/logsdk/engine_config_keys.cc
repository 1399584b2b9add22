#include "rtc/util/logsdk/engine_config_keys.h"

#include <json/json.h>

#include <memory>
#include <string>

namespace vexo {
namespace engine_config_keys {

using nbr::NbrMessageValue;

bool ParseBool(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isBool())
    return false;
  *out = NbrMessageValue::FromBool(value.asBool());
  return true;
}

bool ParseInt32(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isInt())
    return false;
  *out = NbrMessageValue::FromInt32(value.asInt());
  return true;
}

bool ParseUint32(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isUInt())
    return false;
  *out = NbrMessageValue::FromUint32(value.asUInt());
  return true;
}

bool ParseFloat(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isNumeric())
    return false;
  *out = NbrMessageValue::FromFloat(value.asFloat());
  return true;
}

bool ParseString(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isString())
    return false;
  std::string text = value.asString();
  size_t size = text.size();
  *out = NbrMessageValue::FromObject(
      std::make_shared<nbr::NbrStringMessageObject>(std::move(text)), size);
  return true;
}

}  // namespace engine_config_keys

const std::vector<nbr::NBRConfigEntry>& EngineConfigKeyTable() {
  namespace k = engine_config_keys;
  static const auto* table = new std::vector<nbr::NBRConfigEntry>{
      {{"vexoLogLevel", "enable_websocket"},
       kEngineKeyEnableWebsocket,
       &k::ParseBool},
      {{"enableMeribe"}, kEngineKeyEnableMeribe, &k::ParseBool},
      {{"vexoLogLevel", "stats_freq"}, kEngineKeyStatsFreq, &k::ParseUint32},
      {{"meribeStatsFreq", "reportDuration"},
       kEngineKeyMeribeStatsFreq,
       &k::ParseUint32},
      {{"workThreadPriority", "workThreadPriority"},
       kEngineKeyWorkThreadPriority,
       &k::ParseInt32},
      {{"vexoLogLevel", "show_filename"},
       kEngineKeyShowFilename,
       &k::ParseBool},
      {{"vexoLogLevel", "vexo_log_level"}, kEngineKeyLogLevel, &k::ParseString},
      {{"rateFeedbackConfig", "engine_feedback"},
       kEngineKeyEngineFeedback,
       &k::ParseString},
      {{"support_client_mix"}, kEngineKeySupportClientMix, &k::ParseInt32},
      {{"hardware_ear_monitor_in_openlist"},
       kEngineKeyHardwareEarMonitor,
       &k::ParseBool},
      {{"join_room_request_sdp_profile"},
       kEngineKeyJoinRoomSdpProfile,
       &k::ParseInt32},
      {{"effectApplyFormat", "format"},
       kEngineKeyEffectFormat,
       &k::ParseString},
      {{"effectProcMode", "procMode"},
       kEngineKeyEffectProcMode,
       &k::ParseString},
      {{"deadLockedAssert", "enableDeadLockAssert"},
       kEngineKeyDeadLockAssert,
       &k::ParseBool},
      {{"deadLockedAssert", "deadLockTimes"},
       kEngineKeyDeadLockTimes,
       &k::ParseInt32},
      {{"vexoLogLevel", "enable_kestil"},
       kEngineKeyEnableKestil,
       &k::ParseBool},
      {{"vexoLogLevel", "log_websocket_url"},
       kEngineKeyLogWebsocketUrl,
       &k::ParseString},
      {{"engine_ResourceManager", "resource_manager_url"},
       kEngineKeyResourceManagerUrl,
       &k::ParseString},
      {{"deviceScore"}, kEngineKeyDeviceScore, &k::ParseFloat},
      {{"engine_common_in_sdk", "enable_mute_status_to_nimbra"},
       kEngineKeyMuteStatusToNimbra,
       &k::ParseBool},
      {{"rtc_crash_for_test"}, kEngineKeyCrashForTest, &k::ParseInt32},
  };
  return *table;
}

}  // namespace vexo
