#include "rtc/util/logsdk/engine_services.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_utils.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/network_thread_component.h"
#include "rtc/util/logsdk/system_info.h"

namespace vexo {
namespace {

template <typename T, typename... Args>
void CreateInSlot(const EngineContextRef& engine,
                  int32_t slot,
                  Args&&... args) {
  if (!engine.HasComponent(slot))
    engine.SetComponent(slot, std::make_shared<T>(std::forward<Args>(args)...));
}

void RemoveSlot(const EngineContextRef& engine, int32_t slot) {
  if (engine.HasComponent(slot))
    engine.RemoveComponent(slot);
}

}  // namespace

FeedbackClient::FeedbackClient(std::string app_id, std::string device_id)
    : app_id_(std::move(app_id)),
      device_id_(std::move(device_id)),
      http_factory_(std::make_unique<AsyncHttpClientFactory>()) {}

FeedbackClient::FeedbackClient(const EngineContextRef& engine,
                               std::string device_id,
                               std::string sdk_version,
                               std::unique_ptr<AsyncHttpClientFactory> factory)
    : engine_(engine),
      app_id_(engine.app_id()),
      device_id_(std::move(device_id)),
      sdk_version_(std::move(sdk_version)),
      http_factory_(factory ? std::move(factory)
                            : std::make_unique<AsyncHttpClientFactory>()) {}

FeedbackClient::~FeedbackClient() {
  // Release threads that start later find the client gone; one under way
  // ends first. The client outlives every release thread's work, so each
  // is joined here rather than left running past it. (None of them can run
  // this destructor: they hold the client by guarded reference only.)
  Close();
  JoinReleaseThreads(true);
  std::map<int, std::unique_ptr<AsyncHttpClient>> pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending.swap(pending_);
  }
}

void FeedbackClient::JoinReleaseThreads(bool all) {
  std::list<ReleaseThread> joined;
  {
    std::lock_guard<std::mutex> lock(release_mutex_);
    for (auto it = release_threads_.begin(); it != release_threads_.end();) {
      auto next = std::next(it);
      if (all || it->done->load())
        joined.splice(joined.end(), release_threads_, it);
      it = next;
    }
  }
  for (ReleaseThread& release : joined) {
    if (release.thread.joinable())
      release.thread.join();
  }
}

size_t FeedbackClient::release_threads() {
  std::lock_guard<std::mutex> lock(release_mutex_);
  return release_threads_.size();
}

void FeedbackClient::AddRoomInfo(const FeedbackRoomInfo& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const FeedbackRoomInfo& present : room_infos_) {
    if (present.session_id == info.session_id)
      return;
  }
  room_infos_.push_back(info);
}

void FeedbackClient::RemoveRoomInfo(const std::string& session_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = room_infos_.begin(); it != room_infos_.end(); ++it) {
    if (it->session_id == session_id) {
      room_infos_.erase(it);
      return;
    }
  }
}

std::vector<FeedbackRoomInfo> FeedbackClient::room_infos() {
  std::lock_guard<std::mutex> lock(mutex_);
  return room_infos_;
}

void FeedbackClient::ClearRoomInfos() {
  std::lock_guard<std::mutex> lock(mutex_);
  room_infos_.clear();
}

size_t FeedbackClient::room_info_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return room_infos_.size();
}

void FeedbackClient::SetBusinessId(const std::string& business_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  business_id_ = business_id;
}

size_t FeedbackClient::pending_requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

std::string FeedbackClient::BuildFeedbackBody(int type,
                                              const std::string& problem_desc,
                                              const std::string& network_type,
                                              int64_t now_ms) {
  // Called with the mutex held by Feedback, or alone by tests.
  Json::Value rooms;
  for (const FeedbackRoomInfo& info : room_infos_) {
    Json::Value room(Json::objectValue);
    room["user_id"] = info.user_id;
    room["roomid"] = info.room_id;
    room["rtc_session_id"] = info.session_id;
    rooms.append(room);
  }
  std::string engine_session_id;
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine_)) {
    if (std::shared_ptr<TelemetryEventWriter> writer = report->GetEventWriter())
      engine_session_id = writer->GetEngineSessionId();
  }
  Json::Value data(Json::objectValue);
  data["event_key"] = "rtc_rate";
  data["type"] = type;
  data["problem_desc"] = problem_desc;
  data["os_type"] = "linux";
  data["os_version"] = GetOsVersion();
  data["device_id"] = device_id_;
  data["manufacturer"] = GetDeviceBrand();
  data["device_model"] = GetDeviceModel();
  data["network_type"] = network_type;
  data["sdk_version"] = sdk_version_;
  data["app_id"] = app_id_;
  data["room_info_lists"] = Json::StyledWriter().write(rooms);
  data["timestamp"] = static_cast<Json::Int64>(now_ms);
  data["business_id"] = business_id_;
  data["engine_session_id"] = engine_session_id;
  Json::Value document(Json::objectValue);
  document["data"].append(data);
  document["version"] = "1";
  document["header"]["product_line"] = "rtc";
  document["header"]["project_key"] = "RtcEngine";
  return JsonToText(document);
}

int FeedbackClient::Feedback(const int* types,
                             int count,
                             const std::string& problem_desc,
                             const std::string& network_type) {
  std::lock_guard<std::mutex> lock(mutex_);
  feedback_url_ = persistentcache_get_value(app_id_ + "engine_feedback_url");
  if (feedback_url_.empty())
    return -1;
  if ((!types || count <= 0) && problem_desc.empty())
    return -3;
  int type = 0;
  for (int i = 0; types && i < count; ++i)
    type |= types[i];
  const std::string body =
      BuildFeedbackBody(type, problem_desc, network_type,
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
  const int request_id = ++request_counter_;
  std::unique_ptr<AsyncHttpClient> client = http_factory_->Create(false);
  if (!client)
    return 0;
  AsyncHttpClient* raw = client.get();
  pending_[request_id] = std::move(client);
  raw->Post(
      feedback_url_, body,
      [guard = GetGuardedRef(), request_id](int32_t code,
                                            const std::string& data) {
        // I/O thread: only while the feedback client lives.
        GuardedRef::Access access = guard.Lock();
        if (access)
          access.As<FeedbackClient>()->FeedbackCallBack(request_id, code, data);
      },
      5000);
  return 0;
}

void FeedbackClient::FeedbackCallBack(int request_id,
                                      int code,
                                      const std::string& data) {
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine_)) {
    if (std::shared_ptr<TelemetryEventWriter> writer =
            report->GetEventWriter()) {
      std::string room_key;
      if (std::shared_ptr<EngineProperties> properties =
              GetEngineProperties(engine_))
        room_key = properties->GetRoomKey();
      writer->WriteRtcInvokeStatus(room_key, data, code == 200 ? 0 : code,
                                   "FeedbackClient::FeedbackCallBack", "", 0);
    }
  }
  // The HTTP client is not destroyed inside its own callback.
  JoinReleaseThreads(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> lock(release_mutex_);
  try {
    std::thread thread([guard = GetGuardedRef(), request_id, done] {
      ReleaseRequest(guard, request_id);
      done->store(true);
    });
    release_threads_.push_back(ReleaseThread{std::move(thread), done});
  } catch (const std::system_error&) {
    // No thread: the request stays until the client goes.
  }
}

void FeedbackClient::ReleaseRequest(GuardedRef guard, int request_id) {
  GuardedRef::Access access = guard.Lock();
  if (!access)
    return;
  auto* client = access.As<FeedbackClient>();
  std::unique_ptr<AsyncHttpClient> released;
  {
    std::lock_guard<std::mutex> lock(client->mutex_);
    auto it = client->pending_.find(request_id);
    if (it == client->pending_.end())
      return;
    released = std::move(it->second);
    client->pending_.erase(it);
  }
}

void CreateFeedbackClientComponent(const EngineContextRef& engine,
                                   const std::string& device_id,
                                   const std::string& sdk_version) {
  CreateInSlot<FeedbackClient>(engine, kSlotFeedbackClient, engine, device_id,
                               sdk_version,
                               std::unique_ptr<AsyncHttpClientFactory>());
}

void DestroyFeedbackClientComponent(const EngineContextRef& engine) {
  RemoveSlot(engine, kSlotFeedbackClient);
}

std::shared_ptr<FeedbackClient> GetFeedbackClientComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<FeedbackClient>(kSlotFeedbackClient);
}

void CreateNetworkThreadComponent(const EngineContextRef& engine) {
  CreateNetworkThread(engine);
}

void DestroyNetworkThreadComponent(const EngineContextRef& engine) {
  DestroyNetworkThread(engine);
}

int32_t SecondsSinceBootFromProcStat(const std::string& proc_stat,
                                     int64_t now_s) {
  std::istringstream lines(proc_stat);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 6, "btime ") != 0)
      continue;
    const char* digits = line.c_str() + 6;
    while (*digits == ' ')
      ++digits;
    char* end = nullptr;
    errno = 0;
    const long long boot_s = std::strtoll(digits, &end, 10);
    if (end == digits || errno != 0 || boot_s <= 0)
      return -1;
    while (*end == ' ' || *end == '\r')
      ++end;
    if (*end != '\0' || boot_s > now_s)
      return -1;
    const int64_t uptime = now_s - boot_s;
    return uptime > INT32_MAX ? -1 : static_cast<int32_t>(uptime);
  }
  return -1;
}

int32_t GetSecondsSinceBoot() {
  struct timeval now;
  if (gettimeofday(&now, nullptr) != 0)
    return -1;
  std::ifstream file("/proc/stat");
  if (!file)
    return -1;
  std::ostringstream text;
  text << file.rdbuf();
  return SecondsSinceBootFromProcStat(text.str(), now.tv_sec);
}

}  // namespace vexo
