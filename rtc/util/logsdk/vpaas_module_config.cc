#include "rtc/util/logsdk/vpaas_module_config.h"

#include <memory>

#include "media_engine/config/nbr_config_dispatcher_impl.h"
#include "rtc/util/logsdk/engine_config_keys.h"

namespace vexo {

VpaasModule1Config VpaasModule1FromMap(const nbr::NBRMessageFieldMap& map) {
  VpaasModule1Config c;
  c.stats_freq = map.get_uint32(kEngineKeyStatsFreq);
  c.enable_websocket = map.get_bool(kEngineKeyEnableWebsocket);
  c.enable_meribe = map.get_bool(kEngineKeyEnableMeribe);
  c.meribe_stats_freq = map.get_uint32(kEngineKeyMeribeStatsFreq);
  c.work_thread_priority = map.get_int(kEngineKeyWorkThreadPriority);
  c.vexo_log_level = map.get_string(kEngineKeyLogLevel);
  c.engine_feedback = map.get_string(kEngineKeyEngineFeedback);
  c.support_client_mix = map.get_int(kEngineKeySupportClientMix);
  c.hardware_ear_monitor = map.get_bool(kEngineKeyHardwareEarMonitor);
  c.join_room_sdp_profile = map.get_int(kEngineKeyJoinRoomSdpProfile);
  c.effect_format = map.get_string(kEngineKeyEffectFormat);
  c.effect_proc_mode = map.get_string(kEngineKeyEffectProcMode);
  c.show_filename = map.get_bool(kEngineKeyShowFilename);
  c.dead_lock_assert = map.get_bool(kEngineKeyDeadLockAssert);
  c.dead_lock_times = map.get_int(kEngineKeyDeadLockTimes);
  c.enable_kestil = map.get_bool(kEngineKeyEnableKestil);
  c.log_websocket_url = map.get_string(kEngineKeyLogWebsocketUrl);
  c.resource_manager_url = map.get_string(kEngineKeyResourceManagerUrl);
  c.device_score = map.get_float(kEngineKeyDeviceScore);
  c.mute_status_to_nimbra = map.get_bool(kEngineKeyMuteStatusToNimbra);
  c.rtc_crash_for_test = map.get_int(kEngineKeyCrashForTest);
  return c;
}

VpaasModule1Config ParseVpaasModule1(const char* text, size_t size) {
  if (!text)
    return VpaasModule1Config();
  nbr::NBRConfigDispatcherImpl dispatcher(nullptr);
  dispatcher.AddObserver(std::make_shared<EngineConfigKeyObserver>());
  dispatcher.Dispatch(std::string(text, size));
  return VpaasModule1FromMap(
      dispatcher.GetLastConfig(EngineConfigKeyObserver::kObserverId));
}

}  // namespace vexo
