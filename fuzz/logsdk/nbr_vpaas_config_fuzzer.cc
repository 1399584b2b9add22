// Server configuration texts as the configuration store takes them: every
// text goes through both key tables (engine and video) to a listener of
// each observer id, and serves as scene configuration for a few lookups.
// A refused text keeps the maps of the last accepted one.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media_engine/config/nbr_config_dispatcher_impl.h"
#include "rtc/util/logsdk/engine_config_keys.h"
#include "rtc/util/logsdk/nbr_vpaas_config.h"
#include "rtc/util/logsdk/video_config_keys.h"

namespace {

class FuzzConfigListener : public nbr::NBRConfigListener {
 public:
  void OnConfig(const nbr::NBRMessageFieldMap& config) override {
    calls += 1;
    // Touch every typed value the way readers do.
    for (const auto& entry : config.values())
      (void)entry.second.ToText();
  }
  size_t calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16))
    return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  vexo::NBRVpaasConfig store("fuzz_app");
  store.AddKeyObserver(std::make_shared<vexo::EngineConfigKeyObserver>());
  store.AddKeyObserver(std::make_shared<vexo::VideoConfigKeyObserver>());
  FuzzConfigListener engine_listener;
  FuzzConfigListener video_listener;
  store.AddListener(1, &engine_listener);
  store.AddListener(0, &video_listener);

  store.SetConfigText(R"({"vexoLogLevel": {"stats_freq": 1}})");
  store.SetConfigText(text);
  const nbr::NBRMessageFieldMap engine_map = store.GetParsedConfig(1);
  // Two deliveries when the text was accepted, one otherwise; a refused
  // text leaves the first map in force.
  if (engine_listener.calls != video_listener.calls)
    __builtin_trap();
  if (engine_listener.calls == 1 &&
      engine_map.get_uint32(vexo::kEngineKeyStatsFreq) != 1u)
    __builtin_trap();
  (void)vexo::VpaasModule1FromMap(engine_map);

  store.SetSceneConfigText(text);
  Json::Value scene;
  for (const char* key : {"", "FeedShare", "night"})
    (void)store.GetSceneConfig(key, &scene);

  store.RemoveListener(1, &engine_listener);
  store.RemoveListener(0, &video_listener);
  return 0;
}
