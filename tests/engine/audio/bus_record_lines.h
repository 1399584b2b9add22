// Test helper: the engine bus records of some message types as one line
// each, "<type> name=text name=text ...", in arrival order.
#ifndef TESTS_ENGINE_AUDIO_BUS_RECORD_LINES_H_
#define TESTS_ENGINE_AUDIO_BUS_RECORD_LINES_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class BusRecordLines {
 public:
  void Subscribe(const EngineContextRef& context,
                 std::initializer_list<int32_t> types) {
    for (int32_t type : types) {
      MessageBus::SubscribeAnonymous(
          type,
          [this, type](const BusMessage& m) {
            std::string line = std::to_string(type);
            for (const auto& param : m.params()) {
              line += " " + param.first + "=";
              if (param.second && param.second->text)
                line += *param.second->text;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
          },
          context);
    }
  }
  // The lines so far, taken away.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(lines_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace vexo

#endif  // TESTS_ENGINE_AUDIO_BUS_RECORD_LINES_H_
