#include "media_engine/engine/nbr_model_provider.h"

#include <utility>

#include "base/engine/not_available.h"

namespace nbr {

NBRModelProvider::NBRModelProvider(
    std::shared_ptr<vexo::ResourceManager> resource_manager)
    : resource_manager_(std::move(resource_manager)) {}

NBRModelProvider::~NBRModelProvider() = default;

void NBRModelProvider::set_callback(DownloaderCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

void NBRModelProvider::set_service_a(std::shared_ptr<void> service) {
  std::lock_guard<std::mutex> lock(mutex_);
  service_a_ = std::move(service);
}

std::shared_ptr<void> NBRModelProvider::service_a() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_a_;
}

void NBRModelProvider::notify(const std::string& model_name,
                              int32_t status,
                              const std::string& path) const {
  DownloaderCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = callback_;
  }
  if (callback)
    callback(model_name, status, path);
}

std::unique_ptr<NBRModelRunner> NBRModelProvider::create_runner() {
  vexo::NotAvailableVoid("model provider", "create_runner");
  return nullptr;
}

}  // namespace nbr
