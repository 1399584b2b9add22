#include "rtc/util/logsdk/nbr_vpaas_config.h"

#include <json/json.h>

#include <exception>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {
namespace nbr_vpaas_config {

constexpr char kConfigCacheSuffix[] = "VexoRtcEngine_VexoVpassConfig";
constexpr char kSceneCacheSuffix[] = "VexoRtcEngine_VexoVpassConfig_Scene";
constexpr char kReadFailedMessage[] = "read vpass config failed";

// Whether the JSON reader (comments allowed) accepts `text` as a document,
// with the document in `root`. The reader throws on documents nested beyond
// its depth limit; that is a refusal too.
bool ParseConfigDocument(const std::string& text, Json::Value* root) {
  try {
    Json::Reader reader;
    return reader.parse(text, *root, true);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace nbr_vpaas_config

NBRVpaasConfig::NBRVpaasConfig(const EngineContextRef& engine)
    : dispatcher_(std::make_shared<nbr::NBRConfigDispatcherImpl>(nullptr)),
      engine_(engine),
      scene_doc_(std::make_unique<Json::Value>()) {}

NBRVpaasConfig::NBRVpaasConfig(std::string app_id)
    : dispatcher_(std::make_shared<nbr::NBRConfigDispatcherImpl>(nullptr)),
      engine_(-1),
      fixed_app_id_(std::move(app_id)),
      scene_doc_(std::make_unique<Json::Value>()) {}

NBRVpaasConfig::~NBRVpaasConfig() = default;

std::optional<std::string> NBRVpaasConfig::AppId() const {
  if (fixed_app_id_)
    return fixed_app_id_;
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(engine_))
    return properties->GetAppId();
  return std::nullopt;
}

void NBRVpaasConfig::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::optional<std::string> app_id = AppId()) {
    config_text_ = persistentcache_get_value(
        *app_id + nbr_vpaas_config::kConfigCacheSuffix);
    has_persisted_config_.store(!config_text_.empty());
  }
  // Also without a stored text, so that a first start records the event.
  ApplyLocked();
}

void NBRVpaasConfig::SetConfigText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  config_text_ = text;
  ApplyLocked();
}

void NBRVpaasConfig::ApplyLocked() {
  Json::Value root;
  if (!config_text_.empty() &&
      nbr_vpaas_config::ParseConfigDocument(config_text_, &root)) {
    dispatcher_->Dispatch(config_text_);
    return;
  }
  // The maps of the last text that parsed stay in force.
  VEXO_ENGINE_LOG(kEngineLogError, "Talv")
      << nbr_vpaas_config::kReadFailedMessage << " (" << config_text_.size()
      << " octets" << (config_text_.empty() ? ", empty" : ", not JSON") << ")";
  ReportReadFailure();
}

void NBRVpaasConfig::ReportReadFailure() {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine_);
  if (!report)
    return;
  std::shared_ptr<TelemetryEventWriter> writer = report->GetEventWriter();
  if (!writer)
    return;
  std::string room_key;
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(engine_))
    room_key = properties->GetRoomKey();
  writer->WriteRtcInvokeStatus(room_key, nbr_vpaas_config::kReadFailedMessage,
                               0, "NBRVpaasConfig::NBRVpaasConfig", "", 0);
}

std::string NBRVpaasConfig::GetConfigText() {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_text_;
}

void NBRVpaasConfig::SetSceneConfigText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  scene_text_ = text;
  *scene_doc_ = Json::Value();
  scene_parsed_ = false;
}

bool NBRVpaasConfig::GetSceneConfig(const std::string& scene_key,
                                    Json::Value* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!scene_text_) {
    // Kept even when empty: the cache is read once.
    scene_text_ = persistentcache_get_value(
        AppId().value_or(std::string()) + nbr_vpaas_config::kSceneCacheSuffix);
  }
  if (scene_text_->empty())
    return false;
  if (!scene_parsed_) {
    scene_parsed_ = true;
    if (!nbr_vpaas_config::ParseConfigDocument(*scene_text_,
                                               scene_doc_.get())) {
      // A partial document answers nothing.
      *scene_doc_ = Json::Value();
      VEXO_ENGINE_LOG(kEngineLogError, "Talv")
          << "scene config is not JSON (" << scene_text_->size() << " octets)";
      return false;
    }
  }
  if (!scene_doc_->isObject())
    return false;
  const Json::Value* member =
      scene_doc_->find(scene_key.data(), scene_key.data() + scene_key.size());
  if (!member)
    return false;
  if (out)
    *out = *member;
  return true;
}

nbr::NBRMessageFieldMap NBRVpaasConfig::GetParsedConfig(int32_t observer_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return dispatcher_->GetLastConfig(observer_id);
}

void NBRVpaasConfig::AddKeyObserver(
    std::shared_ptr<nbr::NBRConfigObserver> observer) {
  if (!observer)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  dispatcher_->AddObserver(std::move(observer));
}

void NBRVpaasConfig::RemoveKeyObserver(
    const std::shared_ptr<nbr::NBRConfigObserver>& observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  dispatcher_->RemoveObserver(observer);
}

void NBRVpaasConfig::AddListener(int32_t observer_id,
                                 nbr::NBRConfigListener* listener) {
  if (!listener)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  dispatcher_->AddListener(observer_id, listener);
}

void NBRVpaasConfig::RemoveListener(int32_t observer_id,
                                    nbr::NBRConfigListener* listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  dispatcher_->RemoveListener(observer_id, listener);
}

void CreateEngineVpaasConfig(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotEngineConfig))
    engine.SetComponent(kSlotEngineConfig,
                        std::make_shared<NBRVpaasConfig>(engine));
}

void StartEngineVpaasConfig(const EngineContextRef& engine) {
  if (std::shared_ptr<NBRVpaasConfig> config = GetEngineVpaasConfig(engine))
    config->Start();
}

void DestroyEngineVpaasConfig(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotEngineConfig))
    engine.RemoveComponent(kSlotEngineConfig);
}

std::shared_ptr<NBRVpaasConfig> GetEngineVpaasConfig(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<NBRVpaasConfig>(kSlotEngineConfig);
}

}  // namespace vexo
