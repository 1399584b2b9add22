/*
 * ResourceDownloader fetches one named resource of the resource list service
 * in the background and reports the local path of the fetched file.
 *
 * This build has no resource service behind it: a downloader serves the
 * files of a local directory (the resource manager's local directory, set by
 * the application or a test). Fetch runs on the downloader's own thread; the
 * completion is called there, once per fetch, with the path and status 0, or
 * with an empty path and -1 when the directory has no such file or no
 * directory is set. Destroying the downloader waits for a running fetch.
 * A completion may start the next fetch or destroy its downloader.
 */
#ifndef BASE_ENGINE_RESOURCE_DOWNLOADER_H_
#define BASE_ENGINE_RESOURCE_DOWNLOADER_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vexo {

struct ResourceFetchOptions {
  int32_t kind = 1;
  int32_t version = -1;
  bool use_cache = true;
};

// Receives the downloader's progress; kept by the downloader.
class ResourceResultListener {
 public:
  virtual ~ResourceResultListener() = default;
};

class ResourceDownloader {
 public:
  using Completion =
      std::function<void(const std::string& path, int32_t status)>;

  explicit ResourceDownloader(std::string local_directory);
  virtual ~ResourceDownloader();
  ResourceDownloader(const ResourceDownloader&) = delete;
  ResourceDownloader& operator=(const ResourceDownloader&) = delete;

  // 0 on success; -1 for an empty or unsafe resource name.
  virtual int32_t Init(const std::string& resource_name,
                       int32_t flags,
                       std::unique_ptr<ResourceResultListener> listener,
                       bool test_environment);
  // Fetches the resource with these options and parameters, waiting up to
  // timeout_ms where a service is asked. 0 when the fetch was started (the
  // completion follows, on the downloader's thread), -1 when the downloader
  // was not initialised.
  virtual int32_t Fetch(const ResourceFetchOptions& options,
                        const std::map<std::string, std::string>& parameters,
                        Completion completion,
                        int32_t timeout_ms);

  bool test_environment() const { return test_environment_; }

 private:
  const std::string local_directory_;
  std::mutex mutex_;
  std::string resource_name_;
  bool initialised_ = false;
  bool test_environment_ = false;
  std::unique_ptr<ResourceResultListener> listener_;
  std::thread fetch_thread_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_RESOURCE_DOWNLOADER_H_
