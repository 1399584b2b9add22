// The process-wide parameter table: 67 entries, one per engine property index.
// Parameters given through setParameters before an engine exists wait here;
// every new engine's property store starts as a snapshot of the table, and an
// empty store entry falls back to the table's getter, which falls back to a
// fixed default. Guarded setters refuse (-1) while any engine has its facade.
#ifndef BASE_ENGINE_PROCESS_PARAMETER_TABLE_H_
#define BASE_ENGINE_PROCESS_PARAMETER_TABLE_H_

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/engine_parameter_types.h"

namespace vexo {

class EngineProperties;

// Entries with a value: (index, name, type, guarded, default). Getters of the
// record entries return an empty pointer while the entry is empty.
#define VEXO_PROCESS_PARAMETER_VALUES(X)                           \
  X(0, EnvType, int32_t, true, 0)                                  \
  X(3, BusinessId, std::string, true, "")                          \
  X(4, Reserved4, int32_t, false, INT_MIN)                         \
  X(5, AutoPublish, bool, false, true)                             \
  X(6, DeadAssert, bool, false, false)                             \
  X(7, Reserved7, bool, false, true)                               \
  X(9, ConfigHosts, TextList, true, TextList())                    \
  X(10, Reserved10Hosts, TextList, true, TextList())               \
  X(11, AccessHosts, TextList, true, TextList())                   \
  X(12, DebugAccessHost, std::string, true, "")                    \
  X(13, CustomMediaServerIp, std::string, false, "")               \
  X(15, MediaEngineLogFile, bool, false, false)                    \
  X(16, VideoEncoderPreference, int32_t, false, 0)                 \
  X(17, AutoTestSimulatorType, std::string, false, "")             \
  X(18, VideoEncoderMode, int32_t, false, 0)                       \
  X(19, UseSharedAudioEngine, bool, false, true)                   \
  X(20, Reserved20, int32_t, false, -1)                            \
  X(21, Reserved21, std::string, true, "")                         \
  X(25, TelemetryAppId, std::string, true, "1303")                 \
  X(26, CommonExtraInfo, std::string, true, "")                    \
  X(27, LogSdkWebsocketUrl, std::string, true, "")                 \
  X(31, AutoTest, bool, true, false)                               \
  X(32, LogLocation, std::string, false, "")                       \
  X(33, AutoTestParams, std::string, true, "")                     \
  X(34, ExpectedIdc, std::string, true, "")                        \
  X(35, LogReportTraceActive, bool, true, false)                   \
  X(37, Reserved37, bool, false, false)                            \
  X(38, WebrtcLogLevel, std::string, true, "")                     \
  X(39, KaChannel, std::string, true, "")                          \
  X(41, VendorType, int32_t, true, 0)                              \
  X(42, Oversea, bool, true, false)                                \
  X(43, ServiceType, std::string, true, "")                        \
  X(44, FgConfig, std::string, true, "")                           \
  X(47, ReportAppMemory, int32_t, false, -1)                       \
  X(48, AbLabel, std::string, true, "")                            \
  X(49, CoverageFileName, std::string, false, "")                  \
  X(51, PersistentCacheConfig, PersistentCacheConfig, true,        \
    PersistentCacheConfig())                                       \
  X(52, KaMedia, bool, true, true)                                 \
  X(53, AudioSourceNumbers, int32_t, true, 0)                      \
  X(59, ResourceManagerUrl, std::string, true, "")                 \
  X(65, LogExpireParams, std::string, false, "")                   \
  X(66, VideoDecoderPreferences, VideoDecoderPreferenceList, true, \
    VideoDecoderPreferenceList())

#define VEXO_PROCESS_PARAMETER_RECORDS(X)            \
  X(8, PostProcessingInfo, PostProcessingInfo, true) \
  X(28, HttpProxyInfo, ParameterProxyInfo, true)     \
  X(29, HttpsProxyInfo, ParameterProxyInfo, true)    \
  X(30, Socks5ProxyInfo, ParameterProxyInfo, true)   \
  X(40, Nat64Config, Nat64Config, true)              \
  X(50, LocalPortRange, PortRange, true)             \
  X(54, VideoEncodeConfig, VideoEncodeConfig, true)  \
  X(55, P2sPortRange, P2sPortRange, true)

class ProcessParameterTable {
 public:
  using Value = std::shared_ptr<void>;

  // Shares every entry into `out` (resized to 67).
  static void Snapshot(std::vector<Value>* out);
  // Empties every entry, releasing the values (also the cached device id).
  static void Clear();
  // Guarded generic setter: -1 when refused or the index is out of range.
  static int32_t Set(int index, Value value);
  // The raw entry (empty when unset or out of range).
  static Value GetRaw(int index);
  // True when any registered engine context holds its facade in slot 0.
  static bool AnyEngineFacade();

#define VEXO_DECLARE_PPT_VALUE(index, Name, Type, guarded, def) \
  static int32_t Set##Name(const Type& value);                  \
  static std::shared_ptr<const Type> Get##Name();
  VEXO_PROCESS_PARAMETER_VALUES(VEXO_DECLARE_PPT_VALUE)
#undef VEXO_DECLARE_PPT_VALUE

#define VEXO_DECLARE_PPT_RECORD(index, Name, Type, guarded) \
  static int32_t Set##Name(const Type* value);              \
  static std::shared_ptr<const Type> Get##Name();
  VEXO_PROCESS_PARAMETER_RECORDS(VEXO_DECLARE_PPT_RECORD)
#undef VEXO_DECLARE_PPT_RECORD

  // Entry 2: -1 for an empty text, otherwise guarded.
  static int32_t SetDefaultDeviceId(const std::string& device_id);
};

// The installation's device id, built once per process (entry 14) from the
// persistent key "rtc_sid" or from /dev/urandom, and stored back under it.
std::string GetDeviceId();
// Entry 2, filled from GetDeviceId on first use.
std::shared_ptr<const std::string> GetDefaultDeviceId();
// True when the engine context whose slot 9 holds `store` has its facade.
bool EngineHasFacade(const EngineProperties* store);

}  // namespace vexo

#endif  // BASE_ENGINE_PROCESS_PARAMETER_TABLE_H_
