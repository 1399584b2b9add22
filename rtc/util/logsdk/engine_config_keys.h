// The engine key table of the server configuration document (observer id
// 1): every engine value the system reads, the member path it stands under,
// its key id and how its JSON value is tested and converted. The engine
// configuration dispatcher's key observer hands the table to the
// configuration store's dispatcher, which builds one typed map per text
// from it.
#ifndef RTC_UTIL_LOGSDK_ENGINE_CONFIG_KEYS_H_
#define RTC_UTIL_LOGSDK_ENGINE_CONFIG_KEYS_H_

#include <cstdint>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "media_engine/config/nbr_config_dispatcher_impl.h"

namespace vexo {

// Key ids of the engine table, with their kinds and readers.
enum EngineConfigKey : int32_t {
  // "vexoLogLevel"/"stats_freq", uint32: the statistics gathering period in
  // milliseconds (2000 when absent).
  kEngineKeyStatsFreq = 0,
  kEngineKeyEnableWebsocket = 1,      // bool
  kEngineKeyEnableMeribe = 2,         // bool, no reader
  kEngineKeyMeribeStatsFreq = 3,      // uint32
  kEngineKeyWorkThreadPriority = 4,   // int32
  kEngineKeyLogLevel = 5,             // string: "debug" ... "error"
  kEngineKeyEngineFeedback = 6,       // string: the feedback URL
  kEngineKeySupportClientMix = 7,     // int32
  kEngineKeyHardwareEarMonitor = 8,   // bool
  kEngineKeyJoinRoomSdpProfile = 9,   // int32
  kEngineKeyEffectFormat = 10,        // string
  kEngineKeyEffectProcMode = 11,      // string
  kEngineKeyShowFilename = 12,        // bool
  kEngineKeyDeadLockAssert = 13,      // bool
  kEngineKeyDeadLockTimes = 14,       // int32 (10 when absent)
  kEngineKeyEnableKestil = 15,        // bool
  kEngineKeyLogWebsocketUrl = 16,     // string
  kEngineKeyResourceManagerUrl = 17,  // string
  kEngineKeyDeviceScore = 18,         // float, no reader
  kEngineKeyMuteStatusToNimbra = 19,  // bool
  kEngineKeyCrashForTest = 20,        // int32
};

// The 21 rows in table order, built on first use (thread-safe) and shared
// by every engine of the process; never freed.
const std::vector<nbr::NBRConfigEntry>& EngineConfigKeyTable();

// The key observer of the engine table (observer id 1), registered with the
// configuration store's dispatcher by the engine configuration dispatcher.
// Keeps its engine's reference, which none of its operations reads.
class EngineConfigKeyObserver : public nbr::NBRConfigObserver {
 public:
  static constexpr int32_t kObserverId = 1;

  EngineConfigKeyObserver() = default;
  explicit EngineConfigKeyObserver(const EngineContextRef& engine)
      : engine_(engine) {}

  // 1.
  virtual int32_t GetObserverId() { return kObserverId; }
  // The process-wide engine table.
  virtual const std::vector<nbr::NBRConfigEntry>& GetKeyTable() {
    return EngineConfigKeyTable();
  }

  // NBRConfigObserver: what the configuration dispatcher asks.
  int32_t GetId() final { return GetObserverId(); }
  const std::vector<nbr::NBRConfigEntry>& GetEntries() final {
    return GetKeyTable();
  }

  const EngineContextRef& engine() const { return engine_; }

 private:
  // -1: no engine (a reference that finds nothing and registers nothing).
  EngineContextRef engine_{-1};
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_ENGINE_CONFIG_KEYS_H_
