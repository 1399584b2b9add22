// The engine's resource manager: makes the downloaders of named resources
// (the media engine's models among them).
#ifndef BASE_ENGINE_RESOURCE_MANAGER_H_
#define BASE_ENGINE_RESOURCE_MANAGER_H_

#include <memory>
#include <mutex>
#include <string>

#include "base/engine/resource_downloader.h"

namespace vexo {

// The engine's resource manager. Without a resource service it serves the
// files of a local directory (empty: nothing is found).
class ResourceManager {
 public:
  virtual ~ResourceManager() = default;
  // A new downloader, owned by the caller.
  virtual std::unique_ptr<ResourceDownloader> CreateDownloader() {
    std::lock_guard<std::mutex> lock(directory_mutex_);
    return std::make_unique<ResourceDownloader>(local_directory_);
  }
  void set_local_directory(const std::string& directory) {
    std::lock_guard<std::mutex> lock(directory_mutex_);
    local_directory_ = directory;
  }
  // The local directory (empty when none is set).
  std::string local_directory() {
    std::lock_guard<std::mutex> lock(directory_mutex_);
    return local_directory_;
  }

 private:
  std::mutex directory_mutex_;
  std::string local_directory_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_RESOURCE_MANAGER_H_
