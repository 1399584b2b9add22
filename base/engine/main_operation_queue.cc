#include "base/engine/main_operation_queue.h"

#include <mutex>

namespace vexo {

std::shared_ptr<TaskQueue> MainOperationQueue() {
  static std::mutex* mutex = new std::mutex();
  static std::shared_ptr<TaskQueue>* queue = nullptr;
  std::lock_guard<std::mutex> lock(*mutex);
  if (!queue) {
    queue = new std::shared_ptr<TaskQueue>(
        std::make_shared<TaskQueue>(-1, "main_operation_queue"));
    (*queue)->Start();
  }
  return *queue;
}

}  // namespace vexo
