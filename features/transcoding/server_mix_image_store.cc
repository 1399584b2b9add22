#include "features/transcoding/server_mix_image_store.h"

#include <map>
#include <mutex>
#include <utility>

namespace vexo {
namespace server_mix_image_store {

std::mutex& Mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::map<std::pair<int64_t, std::string>, std::string>& Store() {
  static auto* store =
      new std::map<std::pair<int64_t, std::string>, std::string>;
  return *store;
}

}  // namespace server_mix_image_store

void SetServerMixImageJson(const EngineContextRef& engine,
                           const std::string& task_id,
                           const std::string& json) {
  std::lock_guard<std::mutex> lock(server_mix_image_store::Mutex());
  server_mix_image_store::Store()[{engine.engine_id(), task_id}] = json;
}

std::string ServerMixImageJson(const EngineContextRef& engine,
                               const std::string& task_id,
                               size_t limit) {
  std::lock_guard<std::mutex> lock(server_mix_image_store::Mutex());
  auto it = server_mix_image_store::Store().find({engine.engine_id(), task_id});
  if (it == server_mix_image_store::Store().end() || it->second.size() > limit)
    return std::string();
  return it->second;
}

}  // namespace vexo
