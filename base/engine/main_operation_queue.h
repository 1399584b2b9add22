// The process's main operation queue: a core-runtime task queue standing in
// for the platform's main dispatch queue, where view and device work that
// the platform confines to its main thread runs. Started on first use and
// kept for the life of the process.
#ifndef BASE_ENGINE_MAIN_OPERATION_QUEUE_H_
#define BASE_ENGINE_MAIN_OPERATION_QUEUE_H_

#include <memory>

#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {

std::shared_ptr<TaskQueue> MainOperationQueue();

}  // namespace vexo

#endif  // BASE_ENGINE_MAIN_OPERATION_QUEUE_H_
