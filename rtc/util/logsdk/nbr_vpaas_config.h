// The store of the server-pushed ("vpaas") configuration, engine-context
// component 10, with the steps the component manager runs for it.
//
// The server configuration manager hands every configuration text to
// SetConfigText; Start replays the text the last run stored in the
// persistent cache. Each text that parses goes through the media engine's
// configuration dispatcher, which builds one typed map per registered key
// table (the engine table, observer id 1, and the video table, observer id
// 0) and hands it, synchronously and still under the store's mutex, to the
// listeners of that id: the two configuration dispatchers, which carry it
// on to their observers on the engine's worker queue. A second document,
// the scene configuration, answers single-scene lookups.
//
// Threads: every operation may be called from any thread; one mutex
// serialises them and every call into the dispatcher. Registration with the
// dispatcher (AddKeyObserver, AddListener and their removals) takes the
// same mutex, so it never overlaps an apply.
#ifndef RTC_UTIL_LOGSDK_NBR_VPAAS_CONFIG_H_
#define RTC_UTIL_LOGSDK_NBR_VPAAS_CONFIG_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "media_engine/config/nbr_config_dispatcher_impl.h"
#include "media_engine/framework/nbr_message.h"
#include "rtc/util/logsdk/vpaas_module_config.h"

namespace Json {
class Value;
}  // namespace Json

namespace vexo {

// Receives the typed values of one key table of the server configuration,
// one map per configuration text that parses (also when it is empty). The
// map is valid only during the call. Observers of the configuration
// dispatchers are called on the engine's worker queue.
class VpaasConfigObserver {
 public:
  virtual ~VpaasConfigObserver() = default;
  virtual void OnConfigUpdated(const nbr::NBRMessageFieldMap& config) = 0;
};

class NBRVpaasConfig {
 public:
  // The store of `engine`: the application id, the room key of its failure
  // event and the log report that records it come from the engine.
  explicit NBRVpaasConfig(const EngineContextRef& engine);
  // A store of no engine (tools, tests): reads the cache under `app_id` and
  // records no telemetry.
  explicit NBRVpaasConfig(std::string app_id);
  ~NBRVpaasConfig();
  NBRVpaasConfig(const NBRVpaasConfig&) = delete;
  NBRVpaasConfig& operator=(const NBRVpaasConfig&) = delete;

  // Reads the text stored under the application id followed by
  // "VexoRtcEngine_VexoVpassConfig" and applies it; an engine without a
  // property store reads nothing. An empty or unparsable text records the
  // invoke-status event "read vpass config failed" and delivers nothing.
  // Runs once per engine start, on the worker queue.
  void Start();
  // Keeps `text` as the configuration text (also when it does not parse)
  // and applies it: a JSON document goes through the dispatcher and reaches
  // both configuration dispatchers before this returns; any other text
  // records the failure event and leaves the last maps in force.
  void SetConfigText(const std::string& text);
  // A copy of the last text, persisted or pushed; empty before any.
  std::string GetConfigText();
  // True when Start found a non-empty stored text; never changes after.
  bool HasPersistedConfig() const { return has_persisted_config_.load(); }

  // Replaces the scene configuration text; the next lookup parses it.
  void SetSceneConfigText(const std::string& text);
  // Copies the member named `scene_key` of the scene configuration into
  // `out` (when not null) and returns true; returns false, leaving `out`
  // unchanged, when the text is empty, is no JSON object or lacks the
  // member. Before any scene text was set, the first lookup reads the one
  // stored under the application id followed by
  // "VexoRtcEngine_VexoVpassConfig_Scene". Each text is parsed once.
  bool GetSceneConfig(const std::string& scene_key, Json::Value* out);

  // A copy of the map the dispatcher last built for `observer_id` (1 engine
  // table, 0 video table); empty before the first text that parsed.
  nbr::NBRMessageFieldMap GetParsedConfig(int32_t observer_id);

  // Registration with the dispatcher, for the configuration dispatchers.
  // A key observer names an observer id and its key table; a listener
  // receives the maps of one observer id inside the apply.
  void AddKeyObserver(std::shared_ptr<nbr::NBRConfigObserver> observer);
  void RemoveKeyObserver(
      const std::shared_ptr<nbr::NBRConfigObserver>& observer);
  void AddListener(int32_t observer_id, nbr::NBRConfigListener* listener);
  void RemoveListener(int32_t observer_id, nbr::NBRConfigListener* listener);

  // Earlier names, kept for their callers.
  bool HasStoredConfig() const { return HasPersistedConfig(); }
  nbr::NBRMessageFieldMap GetLastConfig(int32_t observer_id) {
    return GetParsedConfig(observer_id);
  }
  // The engine table's values as one record: GetParsedConfig(1).
  VpaasModule1Config GetModule1Config() {
    return VpaasModule1FromMap(GetParsedConfig(1));
  }

 private:
  // The application id of the cache keys; nullopt when the engine has no
  // property store.
  std::optional<std::string> AppId() const;
  void ApplyLocked();
  void ReportReadFailure();

  const std::shared_ptr<nbr::NBRConfigDispatcherImpl> dispatcher_;
  EngineContextRef engine_;
  // Set for a store of no engine.
  const std::optional<std::string> fixed_app_id_;
  std::atomic<bool> has_persisted_config_{false};
  std::mutex mutex_;
  std::string config_text_;
  std::optional<std::string> scene_text_;
  std::unique_ptr<Json::Value> scene_doc_;
  // Whether scene_doc_ holds the parse of scene_text_.
  bool scene_parsed_ = false;
};

// Earlier name of the store, kept for its callers.
using EngineVpaasConfig = NBRVpaasConfig;

// Component steps, run by the component manager on the worker queue.
// Makes the store in slot 10 unless the slot is set.
void CreateEngineVpaasConfig(const EngineContextRef& engine);
// Starts the store in slot 10, when set.
void StartEngineVpaasConfig(const EngineContextRef& engine);
// Empties slot 10, when set.
void DestroyEngineVpaasConfig(const EngineContextRef& engine);
// The store in slot 10; empty when the slot is empty, which every caller
// takes as the absence of a configuration.
std::shared_ptr<NBRVpaasConfig> GetEngineVpaasConfig(
    const EngineContextRef& engine);

// Earlier names of the steps, kept for their callers.
inline void CreateEngineVpaasConfigComponent(const EngineContextRef& engine) {
  CreateEngineVpaasConfig(engine);
}
inline void StartEngineVpaasConfigComponent(const EngineContextRef& engine) {
  StartEngineVpaasConfig(engine);
}
inline void DestroyEngineVpaasConfigComponent(const EngineContextRef& engine) {
  DestroyEngineVpaasConfig(engine);
}

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_NBR_VPAAS_CONFIG_H_
