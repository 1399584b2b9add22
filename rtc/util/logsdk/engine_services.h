// Engine components of the log report and resource layer, with the steps the
// component manager runs for them, and the platform monitors of the engine.
#ifndef RTC_UTIL_LOGSDK_ENGINE_SERVICES_H_
#define RTC_UTIL_LOGSDK_ENGINE_SERVICES_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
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
#include "rtc/util/logsdk/device_status_monitor.h"
#include "rtc/util/logsdk/nbr_file_system.h"
#include "rtc/util/logsdk/nbr_vpaas_config.h"
#include "rtc/util/logsdk/network_status_monitor.h"
#include "rtc/util/logsdk/vpaas_config_dispatcher.h"

namespace Json {
class Value;
}  // namespace Json

namespace vexo {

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
  // thread of its own, joined once done (at a later answer) or at the
  // latest by the destructor. Runs on the request's I/O thread.
  void FeedbackCallBack(int request_id, int code, const std::string& data);
  // The POST body of a report (for the request and its tests).
  std::string BuildFeedbackBody(int type,
                                const std::string& problem_desc,
                                const std::string& network_type,
                                int64_t now_ms);
  // Requests not yet released.
  size_t pending_requests();
  // Release threads not joined yet (tests).
  size_t release_threads();

 private:
  // A thread that releases one answered request; `done` is set as its last
  // step, so joining it then waits for nothing but its exit.
  struct ReleaseThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  static void ReleaseRequest(GuardedRef guard, int request_id);
  // Joins the release threads that are done, or all of them when `all`.
  void JoinReleaseThreads(bool all);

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
  // Guards release_threads_ only; never held with mutex_.
  std::mutex release_mutex_;
  std::list<ReleaseThread> release_threads_;
};

// Component steps.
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
