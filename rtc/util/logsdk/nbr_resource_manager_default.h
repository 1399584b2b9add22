// The resource manager: obtains versioned resource files (models,
// components) from the resource service and keeps them in the local store
// (NBRFileSystem).
//
// A manager is initialised with a resource name and type: it registers the
// resource with the store and asks the service for the resource list. A
// caller then asks for a version with parameters; the manager picks the
// matching list entry, answers with a verified stored file when there is
// one, and otherwise downloads the file into the resource's temporary
// directory (up to four attempts), checks it against the entry's digest,
// moves it into the resource directory and reports the path, through a
// callback or a blocking call with a time-out.
//
// Threads: the operations run on the caller's thread; HTTP completions only
// log and post to the engine's worker queue ("rtc_worker_queue"), where the
// list and download tasks run; callbacks run on the worker queue (or on the
// caller's thread when GetResource finds the list loaded) with no lock of
// the manager or the process-wide request registry held. Callbacks must not
// destroy their manager. Destroying a manager waits for a running task of
// it, ends its outstanding requests and drops their results; requests of
// other managers go on.
#ifndef RTC_UTIL_LOGSDK_NBR_RESOURCE_MANAGER_DEFAULT_H_
#define RTC_UTIL_LOGSDK_NBR_RESOURCE_MANAGER_DEFAULT_H_

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/resource_manager.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/media/nbr_resource_version.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/nbr_file_system.h"
#include "rtc/util/logsdk/nbr_resource_list.h"

namespace vexo {

using ResourceVersion = nbr::NbrResourceVersion;
// (path, message, code): code 0 with the file's full path on success, a
// negative code with an empty path on failure.
using ResourceReadyCallback = std::function<
    void(const std::string& path, const std::string& message, int32_t code)>;

// Result codes of the resource manager.
enum ResourceResultCode : int32_t {
  kResourceOk = 0,
  kResourceServiceFailed = -1,   // four failed attempts (list or download)
  kResourceListRejected = -2,    // the list answer was not accepted
  kResourceBadFileName = -3,     // a stored name could not be read back
  kResourceNoEntry = -4,         // the list has no matching entry
  kResourceCancelled = -5,       // result of Cancel
  kResourcePending = -10,        // the result follows through the callback
  kResourceNotRegistered = -11,  // the resource could not be registered
  kResourceNoResult = -12,       // nothing recorded since the last sync get
  kResourceNoStoredFile = -13,   // no matching stored file
  kResourceNoSpace = -14,        // the file does not fit into the budget
  kResourceRenameFailed = -21,   // the download could not be moved in place
};

// Text of a result code ("unknown resource result" for others).
const char* ResourceResultDescription(int32_t code);

// The interface callers of the resource manager use.
class NBRResourceManager {
 public:
  virtual ~NBRResourceManager() = default;
  // Registers `name` of `type` (0 model, 1 compent, 2 testresource) with
  // the store and requests the list (from the test endpoint when
  // `test_endpoint`). 0, or -11 when registration fails.
  virtual int32_t Init(const std::string& name,
                       uint8_t type,
                       std::unique_ptr<IResourceStoragePolicy>* policy_holder,
                       bool test_endpoint) = 0;
  // Gets the file and waits up to `timeout_ms` (0: no wait) for the result:
  // 0 with `*path`, or a negative code; -12 when nothing was recorded. A
  // download still running when the wait ends is cancelled.
  virtual int32_t GetResourceSync(
      const ResourceVersion& version,
      const std::map<std::string, std::string>& params,
      std::string* path,
      std::string* message,
      int32_t timeout_ms) = 0;
  // Gets the file; `callback` (may be empty) receives the result, on the
  // worker queue or, with the list loaded and a stored file, before the
  // call returns. Replaces a get still waiting for the list (whose callback
  // is then never called). Always -10. `timeout_ms` bounds each download
  // attempt.
  virtual int32_t GetResource(const ResourceVersion& version,
                              const std::map<std::string, std::string>& params,
                              ResourceReadyCallback callback,
                              int32_t timeout_ms) = 0;
  // The stored file for the version and parameters: 0 with `*path`, -13
  // when none, -4 when the loaded list has no such entry. Before a list
  // arrived, stored files are matched without digest check.
  virtual int32_t QueryLocalResource(
      const ResourceVersion& version,
      const std::map<std::string, std::string>& params,
      std::string* path,
      std::string* message) = 0;
  // Reads parameters and versions back from a stored name: 0 or -3.
  virtual int32_t ParseResourceFileName(
      const std::string& path,
      std::map<std::string, std::string>* params,
      std::vector<std::string>* versions) = 0;
  // Stops the manager's requests (no result follows), drops a download
  // waited for only by this manager and wakes a blocking get. Always -5.
  virtual int32_t Cancel() = 0;
};

// Process-wide registry of the managers' HTTP requests and of the waiters
// of each running download; created on first use, never destroyed.
struct ResourceRequestRegistry {
  static ResourceRequestRegistry* Instance();
  std::mutex mutex;
  int32_t next_id = 0;
  std::map<int32_t, std::unique_ptr<AsyncHttpClient>> clients;
  std::map<std::string, std::vector<ResourceReadyCallback>> waiters;
};

class NBRResourceManagerDefault : public NBRResourceManager,
                                  public LifetimeGuard {
 public:
  NBRResourceManagerDefault(const EngineContextRef& engine,
                            const std::string& base_url);
  ~NBRResourceManagerDefault() override;

  int32_t Init(const std::string& name,
               uint8_t type,
               std::unique_ptr<IResourceStoragePolicy>* policy_holder,
               bool test_endpoint) override;
  int32_t GetResourceSync(const ResourceVersion& version,
                          const std::map<std::string, std::string>& params,
                          std::string* path,
                          std::string* message,
                          int32_t timeout_ms) override;
  int32_t GetResource(const ResourceVersion& version,
                      const std::map<std::string, std::string>& params,
                      ResourceReadyCallback callback,
                      int32_t timeout_ms) override;
  int32_t QueryLocalResource(const ResourceVersion& version,
                             const std::map<std::string, std::string>& params,
                             std::string* path,
                             std::string* message) override;
  int32_t ParseResourceFileName(const std::string& path,
                                std::map<std::string, std::string>* params,
                                std::vector<std::string>* versions) override;
  int32_t Cancel() override;

  // 0 created, 1 idle, 2 list loaded, 3 downloading, 4 joined.
  int32_t state() const { return state_.load(); }
  const std::string& list_url() const { return list_url_; }
  std::string message();
  // Tests only: called on GetResource's thread once the get is noted (run
  // at once or left for the list), before it runs; the list may arrive
  // inside it. Set before any GetResource.
  void SetAfterGetNotedForTesting(std::function<void()> hook) {
    after_get_noted_ = std::move(hook);
  }
  // Test endpoint of the resource service.
  static const char kTestBaseUrl[];

 private:
  // The last outcome and what a blocking get waits on; shared with the
  // get's hook, which may run after the call returned or the manager went
  // (from another manager's download): it then writes no call's output.
  struct Outcome {
    std::mutex mutex;
    std::condition_variable cond;
    std::string message;
    // What the last get recorded; nothing yet: kResourceNoResult.
    int32_t result_code = kResourceNoResult;
    uint64_t call = 0;  // the running GetResourceSync, 0 when none
    bool signalled = false;
    std::string path;  // written by the hook of `call`
  };

  void RequestResourceList(const std::string& version,
                           const std::map<std::string, std::string>& headers,
                           int32_t attempt);
  void OnListResult(int32_t id,
                    const std::string& version,
                    const std::map<std::string, std::string>& headers,
                    int32_t attempt,
                    int32_t code,
                    const std::string& body);
  int32_t RunGet(const ResourceVersion& version,
                 const std::map<std::string, std::string>& params,
                 const ResourceReadyCallback& callback,
                 int32_t timeout_ms,
                 int32_t noted_state);
  const ResourceFileEntry* ChooseEntry(
      const ResourceList& list,
      const ResourceVersion& version,
      const std::map<std::string, std::string>& params) const;
  int32_t DownloadEntry(const ResourceFileEntry& entry,
                        const ResourceReadyCallback& callback,
                        int32_t timeout_ms);
  // With the registry mutex held.
  void StartDownload(const ResourceFileEntry& entry,
                     const std::string& tmp_path,
                     int32_t attempt,
                     int32_t timeout_ms);
  void OnDownloadResult(int32_t id,
                        int32_t attempt,
                        const std::string& tmp_path,
                        const ResourceFileEntry& entry,
                        int32_t timeout_ms,
                        int32_t code,
                        const std::string& body);
  void SetOutcome(int32_t code, const std::string& message, bool signal);
  void SetMessage(const std::string& message);
  void Signal();
  bool PostToWorker(std::function<void()> task);

  EngineContextRef engine_;
  std::shared_ptr<NBRFileSystem> file_system_;
  std::unique_ptr<AsyncHttpClientFactory> http_factory_;
  std::string base_url_;
  std::string list_url_;
  ResourceRequestRegistry* const registry_;
  std::atomic<int32_t> state_{0};

  // Guards what the caller's thread and the worker queue share below.
  std::mutex mutex_;
  std::string name_;
  uint8_t type_ = 0;
  std::string download_path_;
  ResourceList list_;
  // The get waiting for the list; whoever runs it takes it out (under
  // mutex_), so a get runs once.
  std::function<int32_t()> pending_get_;
  std::function<void()> after_get_noted_;
  std::set<int32_t> outstanding_;
  uint64_t next_sync_call_ = 0;
  const std::shared_ptr<Outcome> outcome_;
};

// The media engine's model downloader in download mode: one resource
// manager of the engine over the resource service. `Init` registers the
// model (type 0) with the store and asks for the resource list; `Fetch`
// gets the file whose list entry has exactly the given parameters and a
// version of major `kind` (the largest minor when `version` is negative,
// else kind.version), from the store when a verified copy is there, else
// downloaded, waiting up to the time-out for the list and the download.
//
// A fetch runs on the downloader's own thread, where its completion is
// called once with the path and 0, or an empty path and the manager's
// negative result code (ResourceResultCode). A fetch asked for while one
// runs gets that one's result. Destroying the downloader cancels a running
// fetch and waits for its thread; completions not yet called are dropped.
// Completions must not destroy their downloader.
class NBRServiceResourceDownloader : public ResourceDownloader {
 public:
  explicit NBRServiceResourceDownloader(
      std::unique_ptr<NBRResourceManager> manager);
  ~NBRServiceResourceDownloader() override;

  // 0, or -1 for an empty or unsafe name (a name of one file, no "/" or
  // ".."), or kResourceNotRegistered (-11) when the store refuses it.
  int32_t Init(const std::string& resource_name,
               int32_t flags,
               std::unique_ptr<ResourceResultListener> listener,
               bool test_environment) override;
  // 0 when the fetch was started or joined (the completion follows), -1
  // before a successful Init.
  int32_t Fetch(const ResourceFetchOptions& options,
                const std::map<std::string, std::string>& parameters,
                Completion completion,
                int32_t timeout_ms) override;

 private:
  void RunFetch(ResourceVersion version,
                std::map<std::string, std::string> parameters,
                int32_t timeout_ms);

  const std::unique_ptr<NBRResourceManager> manager_;
  std::atomic<bool> initialised_{false};
  std::mutex mutex_;                 // guards what follows
  std::condition_variable done_cv_;  // a fetch thread ended its get
  std::vector<Completion> waiting_;
  bool running_ = false;
  bool closing_ = false;
  std::thread thread_;
};

// Engine-context component 34: makes the resource managers of its engine.
// It is also the engine's resource manager for the media engine's model
// downloaders: with a local directory set they serve its files (tests,
// offline use); otherwise, when a resource host is configured
// ("rtc.resource_manager_url" or the server's cached value, https:// only),
// they download over the resource service; with neither they find nothing.
class NBRResourceManagerFactory : public ResourceManager {
 public:
  explicit NBRResourceManagerFactory(const EngineContextRef& engine);
  // A new manager for this engine and base URL, owned by the caller.
  std::unique_ptr<NBRResourceManager> Create();
  // A new model downloader in the mode described above, owned by the
  // caller; never null.
  std::unique_ptr<ResourceDownloader> CreateDownloader() override;
  // The built-in HTTPS base URL, replaced by "rtc.resource_manager_url"
  // and then by the cached server value when those are https:// URLs.
  const std::string& base_url() const { return base_url_; }
  // Whether one of those replaced the built-in base URL.
  bool resource_host_configured() const { return host_configured_; }
  static const char kDefaultBaseUrl[];

 private:
  EngineContextRef engine_;
  std::string base_url_;
  bool host_configured_ = false;
};

void CreateResourceManagerComponent(const EngineContextRef& engine);
void DestroyResourceManagerComponent(const EngineContextRef& engine);
// Empty when slot 34 is empty.
std::weak_ptr<NBRResourceManagerFactory> GetResourceManagerComponent(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_NBR_RESOURCE_MANAGER_DEFAULT_H_
