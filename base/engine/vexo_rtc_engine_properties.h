// The property store of one engine (context slot 9): 67 typed properties that
// start as a snapshot of the process-wide parameter table. An empty entry
// reads through the table's getter or a fixed default. Guarded setters refuse
// (-1) once this engine's facade exists (context slot 0), so parameters given
// at creation stick and later ones are ignored.
#ifndef BASE_ENGINE_VEXO_RTC_ENGINE_PROPERTIES_H_
#define BASE_ENGINE_VEXO_RTC_ENGINE_PROPERTIES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/engine_parameter_types.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/property_store.h"

namespace vexo {

class EngineContextRef;

// Properties whose empty entry falls back to the table: (index, name, type,
// guarded).
#define VEXO_ENGINE_PROPERTY_TABLE_VALUES(X)       \
  X(0, EnvType, int32_t, true)                     \
  X(3, BusinessId, std::string, false)             \
  X(4, Reserved4, int32_t, false)                  \
  X(5, AutoPublish, bool, false)                   \
  X(6, DeadAssert, bool, false)                    \
  X(7, Reserved7, bool, false)                     \
  X(9, ConfigHosts, TextList, false)               \
  X(10, Reserved10Hosts, TextList, true)           \
  X(11, AccessHosts, TextList, false)              \
  X(12, DebugAccessHost, std::string, true)        \
  X(13, CustomMediaServerIp, std::string, false)   \
  X(15, MediaEngineLogFile, bool, false)           \
  X(16, VideoEncoderPreference, int32_t, false)    \
  X(17, AutoTestSimulatorType, std::string, false) \
  X(18, VideoEncoderMode, int32_t, false)          \
  X(19, UseSharedAudioEngine, bool, false)         \
  X(21, Reserved21, std::string, false)            \
  X(27, LogSdkWebsocketUrl, std::string, false)    \
  X(33, AutoTestParams, std::string, false)        \
  X(34, ExpectedIdc, std::string, true)            \
  X(35, LogReportTraceActive, bool, false)         \
  X(37, Reserved37, bool, false)                   \
  X(47, ReportAppMemory, int32_t, false)           \
  X(48, AbLabel, std::string, false)               \
  X(49, CoverageFileName, std::string, false)      \
  X(53, AudioSourceNumbers, int32_t, true)         \
  X(66, VideoDecoderPreferences, VideoDecoderPreferenceList, false)

// Properties with a fixed value for the empty entry: (index, name, type,
// guarded, value).
#define VEXO_ENGINE_PROPERTY_FIXED_VALUES(X)          \
  X(1, AppId, std::string, true, "")                  \
  X(22, RoomKey, std::string, false, "")              \
  X(24, CreateTime, int64_t, false, 0)                \
  X(25, TelemetryAppId, std::string, false, "1303")   \
  X(26, CommonExtraInfo, std::string, false, "")      \
  X(38, WebrtcLogLevel, std::string, true, "")        \
  X(39, KaChannel, std::string, true, "")             \
  X(41, VendorType, int32_t, false, 0)                \
  X(42, Oversea, bool, false, false)                  \
  X(43, ServiceType, std::string, false, "")          \
  X(44, FgConfig, std::string, true, "")              \
  X(45, Reserved45, int32_t, false, 0)                \
  X(46, EngineWhitelistConfig, std::string, true, "") \
  X(52, KaMedia, bool, true, true)                    \
  X(57, EffectI420Format, int32_t, false, 0)          \
  X(60, CloudProxyList, TextList, false, TextList())  \
  X(61, CloudProxyPorts, IntList, false, IntList())   \
  X(63, MediaServerIp, std::string, false, "")

// Record properties (empty pointer when neither store nor table holds one):
// (index, name, type, guarded).
#define VEXO_ENGINE_PROPERTY_RECORDS(X)              \
  X(8, PostProcessingInfo, PostProcessingInfo, true) \
  X(28, HttpProxyInfo, ParameterProxyInfo, false)    \
  X(29, HttpsProxyInfo, ParameterProxyInfo, false)   \
  X(30, Socks5ProxyInfo, ParameterProxyInfo, false)  \
  X(40, Nat64Config, Nat64Config, true)              \
  X(50, LocalPortRange, PortRange, true)             \
  X(54, VideoEncodeConfig, VideoEncodeConfig, true)  \
  X(55, P2sPortRange, P2sPortRange, true)

class EngineProperties {
 public:
  using Value = std::shared_ptr<void>;

  // One entry per initial value (67 of them).
  explicit EngineProperties(std::vector<Value> initial);
  EngineProperties(const EngineProperties&) = delete;
  EngineProperties& operator=(const EngineProperties&) = delete;

  // Guarded generic setter: 0 stored, -1 refused or out of range.
  int32_t SetGuarded(int index, Value value);
  // The raw entry (empty when unset).
  Value GetRaw(int index);

#define VEXO_DECLARE_EP_VALUE(index, Name, Type, guarded, ...) \
  int32_t Set##Name(const Type& value);                        \
  Type Get##Name();
  VEXO_ENGINE_PROPERTY_TABLE_VALUES(VEXO_DECLARE_EP_VALUE)
  VEXO_ENGINE_PROPERTY_FIXED_VALUES(VEXO_DECLARE_EP_VALUE)
#undef VEXO_DECLARE_EP_VALUE

#define VEXO_DECLARE_EP_RECORD(index, Name, Type, guarded) \
  int32_t Set##Name(const Type* value);                    \
  std::shared_ptr<const Type> Get##Name();
  VEXO_ENGINE_PROPERTY_RECORDS(VEXO_DECLARE_EP_RECORD)
#undef VEXO_DECLARE_EP_RECORD

  // Kept in the process-wide table, not in the store.
  int32_t SetAutoTest(bool value);
  bool GetAutoTest();
  int32_t SetLogLocation(const std::string& value);
  std::string GetLogLocation();
  int32_t SetPersistentCacheConfig(const PersistentCacheConfig& value);
  PersistentCacheConfig GetPersistentCacheConfig();
  int32_t SetLogExpireParams(const std::string& value);
  std::string GetLogExpireParams();
  // The setter writes the table; the getter reads the store first.
  int32_t SetResourceManagerUrl(const std::string& value);
  std::string GetResourceManagerUrl();

  // Property 42: the "oversea" flag of "rtc.vendor_config"; false when
  // unset.
  bool IsOversea() {
    return GetOversea();
  }

  // Forward to the process-wide device id (the store does not hold it).
  std::string GetDeviceId();
  std::string GetDefaultDeviceId();

 private:
  int32_t Store(int index, Value value, bool guarded);

  PropertyStore store_;
};

// Creates slot 9 from a snapshot of the table with property 1 set to the
// engine's app id; nothing when slot 9 is set.
void CreateEngineProperties(const EngineContextRef& engine);
// Removes slot 9.
void DestroyEngineProperties(const EngineContextRef& engine);
// The store of slot 9; empty when the engine has none.
std::shared_ptr<EngineProperties> GetEngineProperties(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // BASE_ENGINE_VEXO_RTC_ENGINE_PROPERTIES_H_
