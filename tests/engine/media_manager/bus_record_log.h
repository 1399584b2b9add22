// Records the messages of some bus types of a test engine as texts:
// "<type hex>|name=text|name=text...", in publication order.
#ifndef TESTS_ENGINE_MEDIA_MANAGER_BUS_RECORD_LOG_H_
#define TESTS_ENGINE_MEDIA_MANAGER_BUS_RECORD_LOG_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace media_manager_test {

class BusRecordLog {
 public:
  // Runs the engine's runtime and subscribes to each type.
  explicit BusRecordLog(const std::vector<int32_t>& types) {
    engine_.InitRuntime();
    for (int32_t type : types) {
      MessageBus::SubscribeAnonymous(
          type, [this](const BusMessage& m) { Record(m); }, engine_);
    }
  }
  ~BusRecordLog() {
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  BusRecordLog(const BusRecordLog&) = delete;
  BusRecordLog& operator=(const BusRecordLog&) = delete;

  const EngineContextRef& engine() const { return engine_; }
  std::vector<std::string> records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(records_);
    return taken;
  }
  // The value of parameter `name` of the last message that has it.
  template <typename T>
  std::shared_ptr<T> LastValue(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
      if (it->first == name)
        return std::static_pointer_cast<T>(it->second);
    }
    return nullptr;
  }

 private:
  void Record(const BusMessage& m) {
    char type[16];
    std::snprintf(type, sizeof(type), "%x", m.type_id());
    std::string text = type;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& param : m.params()) {
      text += "|" + param.first + "=";
      if (param.second && param.second->text)
        text += *param.second->text;
      if (param.second)
        values_.emplace_back(param.first, param.second->value);
    }
    records_.push_back(text);
  }

  EngineContextRef engine_;
  std::mutex mutex_;
  std::vector<std::string> records_;
  std::vector<std::pair<std::string, std::shared_ptr<void>>> values_;
};

}  // namespace media_manager_test
}  // namespace vexo

#endif  // TESTS_ENGINE_MEDIA_MANAGER_BUS_RECORD_LOG_H_
