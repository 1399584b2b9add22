// The engine key table of the server configuration document: every engine
// value the system reads, the member path it stands under, its key id and
// how its JSON value is tested and converted. The engine configuration
// dispatcher's key observer hands the table to the configuration store's
// dispatcher, which builds one typed map per text from it.
#ifndef RTC_UTIL_LOGSDK_ENGINE_CONFIG_KEYS_H_
#define RTC_UTIL_LOGSDK_ENGINE_CONFIG_KEYS_H_

#include <cstdint>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "media_engine/nbr_config_dispatcher_impl.h"

namespace vexo {

// Key ids of the engine table.
enum EngineConfigKey : int32_t {
  kEngineKeyStatsFreq = 0,
  kEngineKeyEnableWebsocket = 1,
  kEngineKeyEnableMeribe = 2,
  kEngineKeyMeribeStatsFreq = 3,
  kEngineKeyWorkThreadPriority = 4,
  kEngineKeyLogLevel = 5,
  kEngineKeyEngineFeedback = 6,
  kEngineKeySupportClientMix = 7,
  kEngineKeyHardwareEarMonitor = 8,
  kEngineKeyJoinRoomSdpProfile = 9,
  kEngineKeyEffectFormat = 10,
  kEngineKeyEffectProcMode = 11,
  kEngineKeyShowFilename = 12,
  kEngineKeyDeadLockAssert = 13,
  kEngineKeyDeadLockTimes = 14,
  kEngineKeyEnableKestil = 15,
  kEngineKeyLogWebsocketUrl = 16,
  kEngineKeyResourceManagerUrl = 17,
  kEngineKeyDeviceScore = 18,
  kEngineKeyMuteStatusToNimbra = 19,
  kEngineKeyCrashForTest = 20,
};

// The 21 rows, built once, never freed.
const std::vector<nbr::NBRConfigEntry>& EngineConfigKeyTable();

// Observer id 1 of the configuration store's dispatcher.
class EngineConfigKeyObserver : public nbr::NBRConfigObserver {
 public:
  explicit EngineConfigKeyObserver(const EngineContextRef& engine)
      : engine_(engine) {}
  int32_t GetId() override { return 1; }
  const std::vector<nbr::NBRConfigEntry>& GetEntries() override {
    return EngineConfigKeyTable();
  }

 private:
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_ENGINE_CONFIG_KEYS_H_
