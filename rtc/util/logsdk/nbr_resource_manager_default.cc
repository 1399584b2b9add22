#include "rtc/util/logsdk/nbr_resource_manager_default.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/guarded_post_task.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "rtc/util/logsdk/nbr_resource_file_name.h"
#include "rtc/util/logsdk/src/log_directories.h"

namespace vexo {

namespace {

#define NBR_RM_LOG(severity, function) \
  EngineLogMessage(severity, VEXO_FROM_HERE, function, "Talv")

bool IsHttpsUrl(const std::string& url) {
  return url.compare(0, 8, "https://") == 0;
}

void RemoveDownloadLeftovers(const std::string& tmp_path) {
  logsdk::RemoveFile(tmp_path);
  logsdk::RemoveFile(tmp_path + ".tmp");
}

void CallWaiters(const std::vector<ResourceReadyCallback>& waiters,
                 const std::string& path,
                 const std::string& message,
                 int32_t code) {
  for (const ResourceReadyCallback& waiter : waiters) {
    if (waiter)
      waiter(path, message, code);
  }
}

}  // namespace

namespace nbr_resource_manager {

// The model downloader's storage policy: keeps every version until the
// budget is short, then frees the least recently changed files first.
class OldestFirstPolicy : public IResourceStoragePolicy {
 public:
  std::vector<std::string> SelectForSpace(const std::vector<std::string>& files,
                                          int64_t needed,
                                          int64_t free) override {
    std::vector<std::pair<int64_t, std::string>> by_age;
    for (const std::string& file : files) {
      struct stat info {};
      if (::stat(file.c_str(), &info) == 0)
        by_age.emplace_back(static_cast<int64_t>(info.st_mtime), file);
    }
    std::sort(by_age.begin(), by_age.end());
    std::vector<std::string> chosen;
    for (const auto& [mtime, file] : by_age) {
      if (free >= needed)
        break;
      struct stat info {};
      if (::stat(file.c_str(), &info) != 0)
        continue;
      free += static_cast<int64_t>(info.st_size);
      chosen.push_back(file);
    }
    return chosen;
  }
  std::vector<std::string> SelectAfterAdd(const std::vector<std::string>&,
                                          const std::string&) override {
    return {};
  }
  std::string GetDirectory() override { return directory_; }
  void SetDirectory(const std::string& directory) override {
    directory_ = directory;
  }

 private:
  std::string directory_;
};

}  // namespace nbr_resource_manager

const char NBRResourceManagerDefault::kTestBaseUrl[] =
    "https://rtc-resource-test.vexortc.com";
const char NBRResourceManagerFactory::kDefaultBaseUrl[] =
    "https://rtc-resource.vexortc.com";

const char* ResourceResultDescription(int32_t code) {
  switch (code) {
    case kResourceOk:
      return "success";
    case kResourceServiceFailed:
      return "the resource service failed four attempts in a row";
    case kResourceListRejected:
      return "the resource list answer was not accepted";
    case kResourceBadFileName:
      return "a stored resource file name could not be read back";
    case kResourceNoEntry:
      return "the resource list has no matching entry";
    case kResourceCancelled:
      return "cancelled";
    case kResourcePending:
      return "accepted; the result follows through the callback";
    case kResourceNotRegistered:
      return "the resource could not be registered";
    case kResourceNoResult:
      return "no result was recorded since the previous blocking get";
    case kResourceNoStoredFile:
      return "no matching stored file";
    case kResourceNoSpace:
      return "the file does not fit into the resource's budget";
    case kResourceRenameFailed:
      return "the downloaded file could not be moved into place";
    default:
      return "unknown resource result";
  }
}

ResourceRequestRegistry* ResourceRequestRegistry::Instance() {
  static ResourceRequestRegistry* const registry =
      new ResourceRequestRegistry();
  return registry;
}

NBRResourceManagerDefault::NBRResourceManagerDefault(
    const EngineContextRef& engine,
    const std::string& base_url)
    : engine_(engine),
      file_system_(GetFileSystemComponent(engine).lock()),
      http_factory_(std::make_unique<AsyncHttpClientFactory>()),
      base_url_(base_url),
      list_url_(base_url + kResourceListPath),
      registry_(ResourceRequestRegistry::Instance()),
      outcome_(std::make_shared<Outcome>()) {}

NBRResourceManagerDefault::~NBRResourceManagerDefault() {
  // Queued and later tasks of this manager do nothing from here on.
  Close();
  // The manager's outstanding clients (also those Cancel stopped) would
  // otherwise keep their threads to the end of the process: they go with
  // it, outside the registry mutex (a client joins its thread).
  std::vector<std::unique_ptr<AsyncHttpClient>> outstanding;
  {
    std::lock_guard<std::mutex> registry_lock(registry_->mutex);
    std::lock_guard<std::mutex> lock(mutex_);
    for (int32_t id : outstanding_) {
      auto it = registry_->clients.find(id);
      if (it == registry_->clients.end())
        continue;
      outstanding.push_back(std::move(it->second));
      registry_->clients.erase(it);
    }
    outstanding_.clear();
  }
  outstanding.clear();
}

std::string NBRResourceManagerDefault::message() {
  std::lock_guard<std::mutex> lock(outcome_->mutex);
  return outcome_->message;
}

void NBRResourceManagerDefault::SetMessage(const std::string& message) {
  std::lock_guard<std::mutex> lock(outcome_->mutex);
  outcome_->message = message;
}

void NBRResourceManagerDefault::SetOutcome(int32_t code,
                                           const std::string& message,
                                           bool signal) {
  std::lock_guard<std::mutex> lock(outcome_->mutex);
  outcome_->message = message;
  outcome_->result_code = code;
  if (signal) {
    outcome_->signalled = true;
    outcome_->cond.notify_all();
  }
}

void NBRResourceManagerDefault::Signal() {
  std::lock_guard<std::mutex> lock(outcome_->mutex);
  outcome_->signalled = true;
  outcome_->cond.notify_all();
}

bool NBRResourceManagerDefault::PostToWorker(std::function<void()> task) {
  return GuardedPostTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                         std::move(task));
}

int32_t NBRResourceManagerDefault::Init(
    const std::string& name,
    uint8_t type,
    std::unique_ptr<IResourceStoragePolicy>* policy_holder,
    bool test_endpoint) {
  if (test_endpoint)
    list_url_ = std::string(kTestBaseUrl) + kResourceListPath;
  state_ = 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
    type_ = type;
  }
  if (!file_system_ || !file_system_->RegisterResource(
                           name, ResourceTypeName(type), policy_holder))
    return kResourceNotRegistered;
  RequestResourceList(std::string(), {}, 0);
  return kResourceOk;
}

void NBRResourceManagerDefault::RequestResourceList(
    const std::string& version,
    const std::map<std::string, std::string>& headers,
    int32_t attempt) {
  std::string name;
  uint8_t type;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name = name_;
    type = type_;
  }
  std::string device_id;
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(engine_))
    device_id = properties->GetDefaultDeviceId();
  std::lock_guard<std::mutex> registry_lock(registry_->mutex);
  std::unique_ptr<AsyncHttpClient> client = http_factory_->Create(false);
  if (!client)
    return;
  const int32_t id = registry_->next_id++;
  for (const auto& header :
       BuildResourceListHeaders(device_id, engine_.app_id(), version, headers))
    client->SetHeader(header.first, header.second);
  AsyncHttpClient* raw = client.get();
  registry_->clients[id] = std::move(client);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outstanding_.insert(id);
  }
  GuardedRef self = GetGuardedRef();
  std::weak_ptr<TaskQueue> worker = engine_.GetWorkerQueue();
  raw->Post(
      list_url_, BuildResourceListBody(name, type),
      [self, worker, id, version, headers, attempt](int32_t code,
                                                    const std::string& body) {
        // HTTP thread (or this thread for a refusal): log and hand over.
        NBR_RM_LOG(kEngineLogInfo, "ResourceInitCallback")
            << " report id: " << id << " code: " << code << "data: " << body;
        GuardedRef::Access access = self.Lock();
        if (!access)
          return;
        auto* manager = access.As<NBRResourceManagerDefault>();
        manager->PostToWorker(
            [manager, id, version, headers, attempt, code, body] {
              manager->OnListResult(id, version, headers, attempt, code, body);
            });
      },
      kResourceListTimeoutMs);
}

void NBRResourceManagerDefault::OnListResult(
    int32_t id,
    const std::string& version,
    const std::map<std::string, std::string>& headers,
    int32_t attempt,
    int32_t code,
    const std::string& body) {
  std::unique_ptr<AsyncHttpClient> client;
  {
    std::lock_guard<std::mutex> registry_lock(registry_->mutex);
    auto it = registry_->clients.find(id);
    if (it == registry_->clients.end()) {
      std::lock_guard<std::mutex> lock(outcome_->mutex);
      outcome_->message = "not found http client";
      outcome_->signalled = true;
      outcome_->cond.notify_all();
      return;
    }
    client = std::move(it->second);
    registry_->clients.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outstanding_.erase(id);
  }
  client.reset();
  if (code == 200) {
    ResourceList list;
    if (!ParseResourceList(body, &list)) {
      NBR_RM_LOG(kEngineLogError, "ResourceInitCallback")
          << " resource list not accepted, report id: " << id;
      SetOutcome(kResourceListRejected, "parse result failed, data is: " + body,
                 true);
      return;
    }
    std::function<int32_t()> pending;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      list_ = std::move(list);
      int32_t idle = 1;
      if (state_.compare_exchange_strong(idle, 2)) {
        pending = std::move(pending_get_);
        pending_get_ = nullptr;
      }
    }
    if (pending) {
      const int32_t result = pending();
      std::lock_guard<std::mutex> lock(outcome_->mutex);
      outcome_->result_code = result;
    }
    return;
  }
  if (attempt > 2) {
    SetOutcome(kResourceServiceFailed,
               "network error, retry failed, last retry response is: " + body,
               true);
    return;
  }
  RequestResourceList(version, headers, attempt + 1);
}

int32_t NBRResourceManagerDefault::GetResource(
    const ResourceVersion& version,
    const std::map<std::string, std::string>& params,
    ResourceReadyCallback callback,
    int32_t timeout_ms) {
  std::function<int32_t()> run_now;
  {
    // Idle again after a download while the list stays loaded: no list will
    // arrive to run this get, so the manager counts as having just loaded
    // it and the get runs now. Otherwise the get waits for the list. Both
    // are decided under the lock the list's arrival takes, so a list that
    // arrives meanwhile either finds the get waiting or is not waited for.
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t idle = 1;
    if (!list_.name.empty())
      state_.compare_exchange_strong(idle, 2);
    const int32_t noted_state = state_.load();
    std::function<int32_t()> get = [this, version, params, callback, timeout_ms,
                                    noted_state] {
      return RunGet(version, params, callback, timeout_ms, noted_state);
    };
    if (noted_state == 2) {
      run_now = std::move(get);
      pending_get_ = nullptr;
    } else {
      pending_get_ = std::move(get);
    }
  }
  if (after_get_noted_)
    after_get_noted_();
  if (run_now) {
    const int32_t result = run_now();
    std::lock_guard<std::mutex> lock(outcome_->mutex);
    outcome_->result_code = result;
  }
  return kResourcePending;
}

const ResourceFileEntry* NBRResourceManagerDefault::ChooseEntry(
    const ResourceList& list,
    const ResourceVersion& version,
    const std::map<std::string, std::string>& params) const {
  const ResourceFileEntry* chosen = nullptr;
  for (const ResourceFileEntry& entry : list.files) {
    if (entry.params != params)
      continue;
    bool fits = false;
    if (version.Count() == 1) {
      // A major number only: the entry whose versions hold a two-part
      // version of that major.
      fits = version.SelectFrom(entry.versions).IsValid();
    } else {
      for (const std::string& text : entry.versions) {
        if (version == ResourceVersion(text)) {
          fits = true;
          break;
        }
      }
    }
    if (fits)
      chosen = &entry;  // the last match in list order
  }
  return chosen;
}

int32_t NBRResourceManagerDefault::RunGet(
    const ResourceVersion& version,
    const std::map<std::string, std::string>& params,
    const ResourceReadyCallback& callback,
    int32_t timeout_ms,
    int32_t noted_state) {
  bool found_entry = false;
  ResourceFileEntry entry;
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name = name_;
    if (const ResourceFileEntry* chosen = ChooseEntry(list_, version, params)) {
      entry = *chosen;
      found_entry = true;
    }
  }
  if (found_entry) {
    const std::string stored = FindLocalFile(file_system_.get(), name, entry);
    if (!stored.empty()) {
      SetMessage("file exits");
      if (callback)
        callback(stored, "file exits", 0);
      return kResourceOk;
    }
    return DownloadEntry(entry, callback, timeout_ms);
  }
  if (noted_state == 2)
    RequestResourceList(version.ToString(), params, 0);
  {
    // The result goes with the signal: a blocking get woken by it must not
    // read what was recorded before this get (once 0, success) ahead of
    // the caller storing this result.
    std::lock_guard<std::mutex> lock(outcome_->mutex);
    outcome_->message = "not found remote file";
    outcome_->result_code = kResourceNoEntry;
    outcome_->signalled = true;
    outcome_->cond.notify_all();
  }
  return kResourceNoEntry;
}

int32_t NBRResourceManagerDefault::DownloadEntry(
    const ResourceFileEntry& entry,
    const ResourceReadyCallback& callback,
    int32_t timeout_ms) {
  std::string name;
  uint8_t type;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name = name_;
    type = type_;
  }
  if (!file_system_ || !file_system_->ExistEnoughSpace(name, entry.size_byte)) {
    // The caller hears of it: no download will end this get.
    Signal();
    if (callback)
      callback(std::string(), std::string(), kResourceNoSpace);
    return kResourceNoSpace;
  }
  // A file that cannot be checked against a digest is taken only from a
  // server whose certificate was checked.
  if (entry.hash.empty() && !IsHttpsUrl(entry.url)) {
    NBR_RM_LOG(kEngineLogError, "DownloadEntry")
        << " refused: no digest and not https: " << entry.url;
    SetOutcome(kResourceServiceFailed, "no digest, https required", true);
    if (callback)
      callback(std::string(), "no digest, https required",
               kResourceServiceFailed);
    return kResourceServiceFailed;
  }
  const std::string tmp_dir = file_system_->GetTmpPath(name);
  if (tmp_dir.empty())
    return kResourceNotRegistered;
  const std::string tmp_path =
      tmp_dir + BuildResourceFileName(name, ResourceTypeName(type),
                                      entry.versions, entry.params);
  std::lock_guard<std::mutex> registry_lock(registry_->mutex);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    download_path_ = tmp_path;
  }
  auto it = registry_->waiters.find(tmp_path);
  if (it == registry_->waiters.end()) {
    std::vector<ResourceReadyCallback>& waiters = registry_->waiters[tmp_path];
    if (callback)
      waiters.push_back(callback);
    StartDownload(entry, tmp_path, 0, timeout_ms);
  } else {
    if (callback)
      it->second.push_back(callback);
    SetMessage(name + " is downloading");
    state_ = 4;
  }
  return kResourcePending;
}

void NBRResourceManagerDefault::StartDownload(const ResourceFileEntry& entry,
                                              const std::string& tmp_path,
                                              int32_t attempt,
                                              int32_t timeout_ms) {
  state_ = 3;
  std::unique_ptr<AsyncHttpClient> client = http_factory_->Create(false);
  if (!client)
    return;
  const int32_t id = registry_->next_id++;
  client->SetHeader("referer", "rtc.resource.sdk");
  AsyncHttpClient* raw = client.get();
  registry_->clients[id] = std::move(client);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outstanding_.insert(id);
  }
  GuardedRef self = GetGuardedRef();
  raw->Download(
      entry.url, tmp_path,
      [self, id, attempt, tmp_path, entry, timeout_ms](
          int32_t code, const std::string& body) {
        NBR_RM_LOG(kEngineLogInfo, "ResourceDownloadCallback")
            << " report id: " << id << " code: " << code << "data: " << body;
        GuardedRef::Access access = self.Lock();
        if (!access)
          return;
        auto* manager = access.As<NBRResourceManagerDefault>();
        manager->PostToWorker(
            [manager, id, attempt, tmp_path, entry, timeout_ms, code, body] {
              manager->OnDownloadResult(id, attempt, tmp_path, entry,
                                        timeout_ms, code, body);
            });
      },
      timeout_ms);
}

void NBRResourceManagerDefault::OnDownloadResult(int32_t id,
                                                 int32_t attempt,
                                                 const std::string& tmp_path,
                                                 const ResourceFileEntry& entry,
                                                 int32_t timeout_ms,
                                                 int32_t code,
                                                 const std::string& body) {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name = name_;
  }
  std::vector<ResourceReadyCallback> waiters;
  std::string final_path;
  int32_t result = kResourceOk;
  std::string message;
  std::unique_ptr<AsyncHttpClient> client;
  {
    std::lock_guard<std::mutex> registry_lock(registry_->mutex);
    auto it = registry_->clients.find(id);
    if (it == registry_->clients.end()) {
      NBR_RM_LOG(kEngineLogError, "operator()")
          << " report id: " << id << " code: " << code << " data: " << body;
      return;
    }
    client = std::move(it->second);
    registry_->clients.erase(it);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outstanding_.erase(id);
    }
    bool failed_attempt = code != 200;
    std::string failure = "retry error, code is: " + std::to_string(code);
    // The file is checked where it landed, before it can be found as a
    // stored resource.
    if (!failed_attempt && !entry.hash.empty() &&
        !VerifyFileDigest(tmp_path, entry.sha256, entry.hash)) {
      NBR_RM_LOG(kEngineLogError, "ResourceDownloadCallback")
          << " report id: " << id << " digest mismatch";
      failed_attempt = true;
      failure = "digest mismatch";
    }
    if (!failed_attempt) {
      final_path = file_system_ ? file_system_->GetResorucePath(name) +
                                      logsdk::BaseName(tmp_path)
                                : std::string();
      if (final_path.empty() ||
          ::rename(tmp_path.c_str(), final_path.c_str()) != 0) {
        result = kResourceRenameFailed;
        message = "rename error";
      }
    } else if (attempt > 2) {
      result = kResourceServiceFailed;
      message = failure;
    } else {
      RemoveDownloadLeftovers(tmp_path);
      StartDownload(entry, tmp_path, attempt + 1, timeout_ms);
      return;
    }
    auto waiting = registry_->waiters.find(tmp_path);
    if (waiting != registry_->waiters.end()) {
      waiters = std::move(waiting->second);
      registry_->waiters.erase(waiting);
    }
  }
  client.reset();
  state_ = 1;
  if (result == kResourceOk) {
    SetOutcome(kResourceOk, std::string(), false);
    CallWaiters(waiters, final_path, std::string(), kResourceOk);
    if (file_system_)
      file_system_->AddFile(name, final_path);
  } else {
    RemoveDownloadLeftovers(tmp_path);
    {
      std::lock_guard<std::mutex> lock(outcome_->mutex);
      outcome_->result_code = result;
      outcome_->message = message;
    }
    CallWaiters(waiters, std::string(), message, result);
  }
}

int32_t NBRResourceManagerDefault::GetResourceSync(
    const ResourceVersion& version,
    const std::map<std::string, std::string>& params,
    std::string* path,
    std::string* message,
    int32_t timeout_ms) {
  uint64_t call;
  {
    std::lock_guard<std::mutex> lock(outcome_->mutex);
    call = ++next_sync_call_;
    outcome_->call = call;
    outcome_->signalled = false;
    outcome_->path.clear();
  }
  std::shared_ptr<Outcome> outcome = outcome_;
  ResourceReadyCallback hook = [outcome, call](const std::string& ready_path,
                                               const std::string& ready_message,
                                               int32_t code) {
    std::lock_guard<std::mutex> lock(outcome->mutex);
    outcome->result_code = code;
    if (!ready_message.empty())
      outcome->message = ready_message;
    if (outcome->call != call)
      return;  // that call has returned
    outcome->path = ready_path;
    outcome->signalled = true;
    outcome->cond.notify_all();
  };
  GetResource(version, params, hook, timeout_ms);
  int32_t result;
  {
    std::unique_lock<std::mutex> lock(outcome->mutex);
    if (timeout_ms > 0) {
      outcome->cond.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&outcome] { return outcome->signalled; });
    }
    outcome->call = 0;
    if (path)
      *path = outcome->path;
    if (message)
      *message = outcome->message;
    outcome->message.clear();
    result = outcome->result_code;
    outcome->result_code = kResourceNoResult;
  }
  const int32_t state = state_.load();
  if (state != 1 && state != 4)
    Cancel();
  return result;
}

int32_t NBRResourceManagerDefault::QueryLocalResource(
    const ResourceVersion& version,
    const std::map<std::string, std::string>& params,
    std::string* path,
    std::string* message) {
  ResourceFileEntry entry;
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name = name_;
    if (!list_.name.empty()) {
      const ResourceFileEntry* chosen = ChooseEntry(list_, version, params);
      if (!chosen)
        return kResourceNoEntry;
      entry = *chosen;
    } else {
      // No list yet: a stored file is taken by version and parameters.
      entry.versions = {version.ToString()};
      entry.params = params;
    }
  }
  const std::string found = FindLocalFile(file_system_.get(), name, entry);
  if (path)
    *path = found;
  if (message)
    *message = this->message();
  return found.empty() ? kResourceNoStoredFile : kResourceOk;
}

int32_t NBRResourceManagerDefault::ParseResourceFileName(
    const std::string& path,
    std::map<std::string, std::string>* params,
    std::vector<std::string>* versions) {
  return vexo::ParseResourceFileName(path, params, versions)
             ? kResourceOk
             : kResourceBadFileName;
}

int32_t NBRResourceManagerDefault::Cancel() {
  {
    std::lock_guard<std::mutex> registry_lock(registry_->mutex);
    std::set<int32_t> outstanding;
    std::string download_path;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outstanding = outstanding_;
      download_path = download_path_;
    }
    for (int32_t id : outstanding) {
      auto it = registry_->clients.find(id);
      if (it != registry_->clients.end() && it->second)
        it->second->Stop();
    }
    auto waiting = registry_->waiters.find(download_path);
    if (waiting != registry_->waiters.end() && waiting->second.size() == 1)
      registry_->waiters.erase(waiting);
  }
  Signal();
  return kResourceCancelled;
}

NBRResourceManagerFactory::NBRResourceManagerFactory(
    const EngineContextRef& engine)
    : engine_(engine), base_url_(kDefaultBaseUrl) {
  // Only https:// bases are taken: the list names the files to download.
  std::string configured;
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(engine_))
    configured = properties->GetResourceManagerUrl();
  if (!configured.empty()) {
    if (IsHttpsUrl(configured)) {
      base_url_ = configured;
      host_configured_ = true;
    } else {
      NBR_RM_LOG(kEngineLogError, "NBRResourceManagerFactory")
          << " resource manager url ignored: not https";
    }
  }
  const std::string cached =
      persistentcache_get_value(engine_.app_id() + "resource_manager_url");
  if (!cached.empty()) {
    if (IsHttpsUrl(cached)) {
      base_url_ = cached;
      host_configured_ = true;
    } else {
      NBR_RM_LOG(kEngineLogError, "NBRResourceManagerFactory")
          << " cached resource manager url ignored: not https";
    }
  }
}

std::unique_ptr<NBRResourceManager> NBRResourceManagerFactory::Create() {
  return std::make_unique<NBRResourceManagerDefault>(engine_, base_url_);
}

std::unique_ptr<ResourceDownloader>
NBRResourceManagerFactory::CreateDownloader() {
  if (!host_configured_ || !local_directory().empty())
    return ResourceManager::CreateDownloader();
  return std::make_unique<NBRServiceResourceDownloader>(Create());
}

NBRServiceResourceDownloader::NBRServiceResourceDownloader(
    std::unique_ptr<NBRResourceManager> manager)
    : ResourceDownloader(std::string()), manager_(std::move(manager)) {}

NBRServiceResourceDownloader::~NBRServiceResourceDownloader() {
  std::unique_lock<std::mutex> lock(mutex_);
  closing_ = true;
  waiting_.clear();
  // Cancel wakes a blocking get that is waiting; a fetch thread that was
  // just entering its get misses that wake-up, so cancel again until the
  // thread reports its end. Its result is dropped.
  while (running_) {
    lock.unlock();
    manager_->Cancel();
    lock.lock();
    done_cv_.wait_for(lock, std::chrono::milliseconds(20),
                      [this] { return !running_; });
  }
  std::thread thread = std::move(thread_);
  lock.unlock();
  if (thread.joinable()) {
    // Destroyed from a completion on the fetch thread: joining would wait
    // for itself. The thread is detached; after its completions it touches
    // nothing of this object (they run from its own copy, outside the
    // mutex), so it ends on its own.
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }
}

int32_t NBRServiceResourceDownloader::Init(
    const std::string& resource_name,
    int32_t flags,
    std::unique_ptr<ResourceResultListener> listener,
    bool test_environment) {
  // The base checks the name (it names directories of the store too).
  const int32_t checked = ResourceDownloader::Init(
      resource_name, flags, std::move(listener), test_environment);
  if (checked != 0)
    return checked;
  std::unique_ptr<IResourceStoragePolicy> policy =
      std::make_unique<nbr_resource_manager::OldestFirstPolicy>();
  const int32_t code =
      manager_->Init(resource_name, 0, &policy, test_environment);
  if (code != kResourceOk) {
    NBR_RM_LOG(kEngineLogError, "Init")
        << resource_name << " " << ResourceResultDescription(code);
    return code;
  }
  initialised_ = true;
  return 0;
}

int32_t NBRServiceResourceDownloader::Fetch(
    const ResourceFetchOptions& options,
    const std::map<std::string, std::string>& parameters,
    Completion completion,
    int32_t timeout_ms) {
  if (!initialised_)
    return -1;
  const ResourceVersion version =
      options.version < 0
          ? ResourceVersion(static_cast<int16_t>(options.kind))
          : ResourceVersion(static_cast<int16_t>(options.kind),
                            static_cast<int16_t>(options.version));
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_)
      return -1;
    waiting_.push_back(std::move(completion));
    if (running_)
      return 0;  // answered by the running fetch
    running_ = true;
    finished = std::move(thread_);
    thread_ = std::thread(&NBRServiceResourceDownloader::RunFetch, this,
                          version, parameters, timeout_ms);
  }
  // The previous fetch has delivered its result and is ending.
  if (finished.joinable()) {
    // Fetch from that fetch's own completion cannot join its own thread: it
    // is detached, and touches nothing of this object after its completions
    // (see RunFetch), so the downloader may go before it ends.
    if (finished.get_id() == std::this_thread::get_id())
      finished.detach();
    else
      finished.join();
  }
  return 0;
}

void NBRServiceResourceDownloader::RunFetch(
    ResourceVersion version,
    std::map<std::string, std::string> parameters,
    int32_t timeout_ms) {
  std::string path;
  std::string message;
  int32_t code = kResourceCancelled;
  bool closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing = closing_;
  }
  if (!closing) {
    code = manager_->GetResourceSync(version, parameters, &path, &message,
                                     timeout_ms);
  }
  std::vector<Completion> completions;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    done_cv_.notify_all();
    if (closing_)
      return;
    completions.swap(waiting_);
  }
  if (code != kResourceOk) {
    NBR_RM_LOG(kEngineLogError, "Fetch")
        << " " << ResourceResultDescription(code) << ": " << message;
  }
  // From here on only locals: a completion may destroy the downloader or
  // start the next fetch (either detaches this thread).
  for (const Completion& done : completions) {
    if (done)
      done(code == kResourceOk ? path : std::string(), code);
  }
}

void CreateResourceManagerComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotResourceManager))
    return;
  engine.SetComponent(kSlotResourceManager,
                      std::make_shared<NBRResourceManagerFactory>(engine));
}

void DestroyResourceManagerComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotResourceManager))
    engine.RemoveComponent(kSlotResourceManager);
}

std::weak_ptr<NBRResourceManagerFactory> GetResourceManagerComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<NBRResourceManagerFactory>(kSlotResourceManager);
}

#undef NBR_RM_LOG

}  // namespace vexo
