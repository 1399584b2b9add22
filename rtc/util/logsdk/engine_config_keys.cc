#include "rtc/util/logsdk/engine_config_keys.h"

#include "rtc/util/logsdk/vpaas_config_value_parsers.h"

namespace vexo {

const std::vector<nbr::NBRConfigEntry>& EngineConfigKeyTable() {
  constexpr auto kBool = &ConvertConfigValue<&ParseConfigBool>;
  constexpr auto kInt32 = &ConvertConfigValue<&ParseConfigInt32>;
  constexpr auto kUint32 = &ConvertConfigValue<&ParseConfigUint32>;
  constexpr auto kFloat = &ConvertConfigValue<&ParseConfigFloat>;
  constexpr auto kString = &ConvertConfigValue<&ParseConfigString>;
  // Built once; later calls return the same rows.
  static const auto* table = new std::vector<nbr::NBRConfigEntry>{
      {{"vexoLogLevel", "enable_websocket"}, kEngineKeyEnableWebsocket, kBool},
      {{"enableMeribe"}, kEngineKeyEnableMeribe, kBool},
      {{"vexoLogLevel", "stats_freq"}, kEngineKeyStatsFreq, kUint32},
      {{"meribeStatsFreq", "reportDuration"},
       kEngineKeyMeribeStatsFreq,
       kUint32},
      {{"workThreadPriority", "workThreadPriority"},
       kEngineKeyWorkThreadPriority,
       kInt32},
      {{"vexoLogLevel", "show_filename"}, kEngineKeyShowFilename, kBool},
      {{"vexoLogLevel", "vexo_log_level"}, kEngineKeyLogLevel, kString},
      {{"rateFeedbackConfig", "engine_feedback"},
       kEngineKeyEngineFeedback,
       kString},
      {{"support_client_mix"}, kEngineKeySupportClientMix, kInt32},
      {{"hardware_ear_monitor_in_openlist"},
       kEngineKeyHardwareEarMonitor,
       kBool},
      {{"join_room_request_sdp_profile"}, kEngineKeyJoinRoomSdpProfile, kInt32},
      {{"effectApplyFormat", "format"}, kEngineKeyEffectFormat, kString},
      {{"effectProcMode", "procMode"}, kEngineKeyEffectProcMode, kString},
      {{"deadLockedAssert", "enableDeadLockAssert"},
       kEngineKeyDeadLockAssert,
       kBool},
      {{"deadLockedAssert", "deadLockTimes"}, kEngineKeyDeadLockTimes, kInt32},
      {{"vexoLogLevel", "enable_kestil"}, kEngineKeyEnableKestil, kBool},
      {{"vexoLogLevel", "log_websocket_url"},
       kEngineKeyLogWebsocketUrl,
       kString},
      {{"engine_ResourceManager", "resource_manager_url"},
       kEngineKeyResourceManagerUrl,
       kString},
      {{"deviceScore"}, kEngineKeyDeviceScore, kFloat},
      {{"engine_common_in_sdk", "enable_mute_status_to_nimbra"},
       kEngineKeyMuteStatusToNimbra,
       kBool},
      {{"rtc_crash_for_test"}, kEngineKeyCrashForTest, kInt32},
  };
  return *table;
}

}  // namespace vexo
