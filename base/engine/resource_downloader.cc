#include "base/engine/resource_downloader.h"

#include <sys/stat.h>

#include <future>
#include <utility>

#include "base/rtc/logging.h"

namespace vexo {

namespace resource_downloader {

// A resource name names one file of the directory: no separators, no "..".
bool IsSafeResourceName(const std::string& name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  return name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace resource_downloader

ResourceDownloader::ResourceDownloader(std::string local_directory)
    : local_directory_(std::move(local_directory)) {}

namespace resource_downloader {

// Waits for a finished or finishing fetch thread. From a completion on that
// thread itself (a completion that starts the next fetch or destroys its
// downloader) it cannot be joined: it is detached, and after its completion
// it touches nothing of the downloader.
void EndFetchThread(std::thread* thread) {
  if (!thread->joinable())
    return;
  if (thread->get_id() == std::this_thread::get_id())
    thread->detach();
  else
    thread->join();
}

}  // namespace resource_downloader

ResourceDownloader::~ResourceDownloader() {
  resource_downloader::EndFetchThread(&fetch_thread_);
}

int32_t ResourceDownloader::Init(
    const std::string& resource_name,
    int32_t flags,
    std::unique_ptr<ResourceResultListener> listener,
    bool test_environment) {
  (void)flags;
  if (!resource_downloader::IsSafeResourceName(resource_name)) {
    RTC_LOG(LS_ERROR) << "invalid resource name: " << resource_name;
    return -1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  resource_name_ = resource_name;
  listener_ = std::move(listener);
  test_environment_ = test_environment;
  initialised_ = true;
  return 0;
}

int32_t ResourceDownloader::Fetch(
    const ResourceFetchOptions& options,
    const std::map<std::string, std::string>& parameters,
    Completion completion,
    int32_t timeout_ms) {
  (void)options;
  (void)parameters;
  (void)timeout_ms;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialised_)
      return -1;
    if (!local_directory_.empty())
      path = local_directory_ + "/" + resource_name_;
  }
  // One fetch at a time: a new fetch waits for the previous one (which,
  // when this is called from its completion, has delivered its result).
  resource_downloader::EndFetchThread(&fetch_thread_);
  // The thread waits until it is stored: its completion may start the next
  // fetch (which looks at fetch_thread_) or destroy this downloader.
  std::promise<void> stored;
  fetch_thread_ = std::thread(
      [path, completion = std::move(completion), stored = stored.get_future()] {
        stored.wait();
        struct stat info;
        const bool found = !path.empty() && stat(path.c_str(), &info) == 0 &&
                           S_ISREG(info.st_mode);
        if (completion)
          completion(found ? path : std::string(), found ? 0 : -1);
      });
  // Nothing of this object is touched after the thread may run on.
  stored.set_value();
  return 0;
}

}  // namespace vexo
