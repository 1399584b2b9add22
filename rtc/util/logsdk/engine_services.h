// Engine components of the log report and resource layer, with the steps the
// component manager runs for them, and the platform monitors of the engine.
#ifndef RTC_UTIL_LOGSDK_ENGINE_SERVICES_H_
#define RTC_UTIL_LOGSDK_ENGINE_SERVICES_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/resource_downloader.h"
#include "base/engine/resource_manager.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "media_engine/nbr_config_dispatcher_impl.h"
#include "rtc/util/logsdk/device_status_monitor.h"
#include "rtc/util/logsdk/nbr_file_system.h"
#include "rtc/util/logsdk/network_status_monitor.h"
#include "rtc/util/logsdk/vpaas_module_config.h"

namespace Json {
class Value;
}  // namespace Json

namespace vexo {

// Receives the typed values of one key table of the server configuration,
// one map per configuration text that parses. The map is valid only during
// the call.
class VpaasConfigObserver {
 public:
  virtual ~VpaasConfigObserver() = default;
  virtual void OnConfigUpdated(const nbr::NBRMessageFieldMap& config) = 0;
};

// Engine server configuration (slot 10).
class EngineVpaasConfig {
 public:
  explicit EngineVpaasConfig(std::string app_id)
      : app_id_(std::move(app_id)),
        dispatcher_(std::make_shared<nbr::NBRConfigDispatcherImpl>(nullptr)) {}
  // Loads the configuration cached for the application id and applies it.
  void Start();
  // Registration with the configuration dispatcher, under the store's mutex
  // like every other call into it.
  void AddKeyObserver(std::shared_ptr<nbr::NBRConfigObserver> observer);
  void AddListener(int32_t id, nbr::NBRConfigListener* listener);
  void RemoveListener(int32_t id, nbr::NBRConfigListener* listener);
  const std::string& cached_config() const { return cached_config_; }
  // True when Start found a non-empty stored copy of the configuration.
  bool HasStoredConfig() const { return has_stored_config_.load(); }
  // The configuration text the service sent last, with its module-1 record
  // parsed from it, and the scene configuration text.
  // A text that parses as JSON also goes through the configuration
  // dispatcher; any other is reported as "read vpass config failed".
  void SetConfigText(const std::string& text);
  std::string GetConfigText();
  // The dispatcher's last map of an observer id, under the mutex.
  nbr::NBRMessageFieldMap GetLastConfig(int32_t id);
  // For the components that register observers and listeners.
  const std::shared_ptr<nbr::NBRConfigDispatcherImpl>& config_dispatcher()
      const {
    return dispatcher_;
  }
  VpaasModule1Config GetModule1Config();
  void SetSceneConfigText(const std::string& text);
  std::string GetSceneConfigText();
  // The member of the scene configuration named `scene`, copied into
  // `out`: false when the text is empty, is no JSON object or lacks the
  // member. Before any scene text was set, the first use reads the one the
  // last run cached for the application id. The text is parsed once per
  // text.
  bool GetSceneConfig(const std::string& scene, Json::Value* out);

 private:
  std::string app_id_;
  std::string cached_config_;
  std::atomic<bool> has_stored_config_{false};
  std::mutex mutex_;
  std::string config_text_;
  VpaasModule1Config module1_;
  std::string scene_config_text_;
  bool scene_config_loaded_ = false;
  std::string parsed_scene_text_;
  std::shared_ptr<const Json::Value> parsed_scene_;
  std::shared_ptr<nbr::NBRConfigDispatcherImpl> dispatcher_;
};

// Carries the typed values of one key table (observer id 0: video, 1:
// engine) from the configuration store to the components that registered,
// on the engine's worker queue, in the order the texts were applied. Never
// owns its observers: they remove themselves before they go.
class VpaasConfigDispatcher : public VpaasConfigObserver,
                              public nbr::NBRConfigListener,
                              public LifetimeGuard {
 public:
  ~VpaasConfigDispatcher() override;

  void AddObserver(VpaasConfigObserver* observer);
  void RemoveObserver(VpaasConfigObserver* observer);
  // Posts the delivery of a copy of `config` to the worker queue.
  void OnConfigUpdated(const nbr::NBRMessageFieldMap& config) override;
  // The store's last map of this dispatcher's observer id.
  nbr::NBRMessageFieldMap CurrentConfig();
  int32_t observer_id() const { return observer_id_; }

 protected:
  VpaasConfigDispatcher(const EngineContextRef& engine,
                        int32_t observer_id,
                        const char* source_file,
                        std::shared_ptr<nbr::NBRConfigObserver> key_observer);

 private:
  // NBRConfigListener: the store's dispatcher calls it inside Dispatch.
  void OnConfig(const nbr::NBRMessageFieldMap& config) override {
    OnConfigUpdated(config);
  }
  void Deliver(const nbr::NBRMessageFieldMap& config);

  EngineContextRef engine_;
  const int32_t observer_id_;
  const char* const source_file_;
  ReaderWriterGate gate_;
  std::vector<VpaasConfigObserver*> observers_;
  std::shared_ptr<nbr::NBRConfigObserver> key_observer_;
};

class VideoVpaasDispatcher : public VpaasConfigDispatcher {
 public:
  explicit VideoVpaasDispatcher(const EngineContextRef& engine);
};

class EngineVpaasDispatcher : public VpaasConfigDispatcher {
 public:
  explicit EngineVpaasDispatcher(const EngineContextRef& engine);
};

// The identity of one joined room that feedback reports name.
struct FeedbackRoomInfo {
  std::string room_id;
  std::string user_id;
  std::string session_id;
};

class AsyncHttpClient;
class AsyncHttpClientFactory;

// Feedback client (slot 17): keeps the engine's identity and the rooms it
// joined, and posts the application's problem reports ("rtc_rate") to the
// feedback endpoint stored in the persistent cache under the application id
// followed by "engine_feedback_url". Operations run on their callers'
// threads under one mutex; HTTP results arrive on the request's own I/O
// thread and are only reported as telemetry.
class FeedbackClient : public LifetimeGuard {
 public:
  FeedbackClient(std::string app_id, std::string device_id);
  // A client of `engine`, posting through `factory` (the default factory
  // when null) and naming `sdk_version` in its reports.
  FeedbackClient(const EngineContextRef& engine,
                 std::string device_id,
                 std::string sdk_version,
                 std::unique_ptr<AsyncHttpClientFactory> factory);
  // Drops the requests still pending.
  ~FeedbackClient() override;
  // Appends the record unless one with the same session id is listed.
  void AddRoomInfo(const FeedbackRoomInfo& info);
  // Removes the first record of that session id.
  void RemoveRoomInfo(const std::string& session_id);
  void ClearRoomInfos();
  size_t room_info_count();
  std::vector<FeedbackRoomInfo> room_infos();
  const std::string& device_id() const { return device_id_; }
  void SetBusinessId(const std::string& business_id);

  // Posts a report of the problem types (the first `count` of `types`,
  // combined by OR) and the description, with the network type's name: 0
  // when it was sent off, -1 when no feedback URL is stored, -3 when there
  // are neither types nor a description.
  int Feedback(const int* types,
               int count,
               const std::string& problem_desc,
               const std::string& network_type);
  // The result of feedback request `request_id`: reported as an invoke
  // status (code 0 for 200, else the code); the request is released on a
  // thread of its own. Runs on the request's I/O thread.
  void FeedbackCallBack(int request_id, int code, const std::string& data);
  // The POST body of a report (for the request and its tests).
  std::string BuildFeedbackBody(int type,
                                const std::string& problem_desc,
                                const std::string& network_type,
                                int64_t now_ms);
  // Requests not yet released.
  size_t pending_requests();

 private:
  static void ReleaseRequest(GuardedRef guard, int request_id);

  EngineContextRef engine_;
  std::string app_id_;
  std::string device_id_;
  std::string sdk_version_;
  std::unique_ptr<AsyncHttpClientFactory> http_factory_;
  std::mutex mutex_;
  int request_counter_ = 0;
  std::string feedback_url_;
  std::string business_id_;
  std::vector<FeedbackRoomInfo> room_infos_;
  std::map<int, std::unique_ptr<AsyncHttpClient>> pending_;
};

// Component steps.
void CreateEngineVpaasConfigComponent(const EngineContextRef& engine);
void StartEngineVpaasConfigComponent(const EngineContextRef& engine);
void DestroyEngineVpaasConfigComponent(const EngineContextRef& engine);
std::shared_ptr<EngineVpaasConfig> GetEngineVpaasConfig(
    const EngineContextRef& engine);
void CreateVideoVpaasDispatcherComponent(const EngineContextRef& engine);
void DestroyVideoVpaasDispatcherComponent(const EngineContextRef& engine);
void CreateEngineVpaasDispatcherComponent(const EngineContextRef& engine);
void DestroyEngineVpaasDispatcherComponent(const EngineContextRef& engine);
std::weak_ptr<EngineVpaasDispatcher> GetEngineVpaasDispatcher(
    const EngineContextRef& engine);
std::weak_ptr<VideoVpaasDispatcher> GetVideoVpaasDispatcher(
    const EngineContextRef& engine);
// `sdk_version`: the text getSDKVersion gives, named in feedback reports.
void CreateFeedbackClientComponent(const EngineContextRef& engine,
                                   const std::string& device_id,
                                   const std::string& sdk_version = "");
void DestroyFeedbackClientComponent(const EngineContextRef& engine);
std::shared_ptr<FeedbackClient> GetFeedbackClientComponent(
    const EngineContextRef& engine);
// Network thread "webrtc_network_thread" (slot 26), started: the names the
// component manager calls, for CreateNetworkThread and DestroyNetworkThread.
void CreateNetworkThreadComponent(const EngineContextRef& engine);
void DestroyNetworkThreadComponent(const EngineContextRef& engine);

// The whole seconds since the machine booted: the time of day minus the boot
// time the kernel reports ("btime" of /proc/stat); -1 when either cannot be
// read.
int32_t GetSecondsSinceBoot();
// The same from the text of a /proc/stat file and a time of day in seconds;
// -1 when the text has no usable "btime" line or the boot time lies ahead.
int32_t SecondsSinceBootFromProcStat(const std::string& proc_stat,
                                     int64_t now_s);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_ENGINE_SERVICES_H_
