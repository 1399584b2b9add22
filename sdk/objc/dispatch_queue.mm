#include "sdk/objc/dispatch_queue.h"

#include <Block.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "sdk/objc/objc_bridge_scope.h"

namespace vexo {

class ObjcDispatchQueue {
 public:
  explicit ObjcDispatchQueue(const char* label)
      : label_(label ? label : ""),
        queue_(std::make_shared<TaskQueue>(-1, label_)) {
    queue_->Start();
  }

  const std::string& label() const { return label_; }
  TaskQueue& queue() { return *queue_; }

  void SetSpecific(const void* key, void* value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (value)
      specific_[key] = value;
    else
      specific_.erase(key);
  }
  void* GetSpecific(const void* key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = specific_.find(key);
    return it == specific_.end() ? nullptr : it->second;
  }

 private:
  const std::string label_;
  std::shared_ptr<TaskQueue> queue_;
  std::mutex mutex_;
  std::map<const void*, void*> specific_;
};

namespace {

// The queue whose block runs on this thread.
thread_local ObjcDispatchQueue* objc_current_dispatch_queue = nullptr;

// One copied block; released with the task that holds it, whether the task
// ran or was dropped.
class ObjcBlockHolder {
 public:
  explicit ObjcBlockHolder(ObjcDispatchBlock block)
      : block_(Block_copy(block)) {}
  ~ObjcBlockHolder() { Block_release(block_); }
  ObjcBlockHolder(const ObjcBlockHolder&) = delete;
  ObjcBlockHolder& operator=(const ObjcBlockHolder&) = delete;
  void Run() { block_(); }

 private:
  ObjcDispatchBlock block_;
};

void RunBlockOnQueue(ObjcDispatchQueue* queue, ObjcBlockHolder& holder) {
  ObjcDispatchQueue* outer = objc_current_dispatch_queue;
  objc_current_dispatch_queue = queue;
  {
    ObjcBridgeScope scope;
    holder.Run();
  }
  objc_current_dispatch_queue = outer;
}

TaskQueue::Task MakeBlockTask(ObjcDispatchQueue* queue,
                              ObjcDispatchBlock block) {
  auto holder = std::make_shared<ObjcBlockHolder>(block);
  return [queue, holder] { RunBlockOnQueue(queue, *holder); };
}

}  // namespace

ObjcDispatchQueueRef ObjcDispatchQueueCreate(const char* label) {
  return new ObjcDispatchQueue(label);
}

const char* ObjcDispatchQueueGetLabel(ObjcDispatchQueueRef queue) {
  return queue ? queue->label().c_str() : "";
}

void ObjcDispatchQueueSetSpecific(ObjcDispatchQueueRef queue,
                                  const void* key,
                                  void* value) {
  if (queue)
    queue->SetSpecific(key, value);
}

void* ObjcDispatchGetSpecific(const void* key) {
  ObjcDispatchQueue* queue = objc_current_dispatch_queue;
  return queue ? queue->GetSpecific(key) : nullptr;
}

void ObjcDispatchAsync(ObjcDispatchQueueRef queue, ObjcDispatchBlock block) {
  if (!queue || !block)
    return;
  queue->queue().PostTask(VEXO_FROM_HERE, MakeBlockTask(queue, block));
}

void ObjcDispatchSync(ObjcDispatchQueueRef queue, ObjcDispatchBlock block) {
  if (!queue || !block)
    return;
  if (objc_current_dispatch_queue == queue) {
    block();
    return;
  }
  queue->queue().PostTaskAndWait(VEXO_FROM_HERE, MakeBlockTask(queue, block));
}

void ObjcDispatchAfter(int64_t delay_ns,
                       ObjcDispatchQueueRef queue,
                       ObjcDispatchBlock block) {
  if (!queue || !block)
    return;
  queue->queue().PostDelayedTask(VEXO_FROM_HERE, delay_ns < 0 ? 0 : delay_ns,
                                 MakeBlockTask(queue, block),
                                 TaskQueue::NextTaskId());
}

void ObjcDispatchOnce(ObjcDispatchOnceToken* token, ObjcDispatchBlock block) {
  if (!token || !block)
    return;
  std::call_once(*token, [block] { block(); });
}

}  // namespace vexo
