// NBRPacedQueue: an owned media-engine task queue on a thread of its own,
// made with a name and a priority (0 normal, 1 high, 2 low). Deleting it
// stops the thread and drops the tasks still waiting.
#ifndef BASE_MEDIA_NBR_PACED_QUEUE_H_
#define BASE_MEDIA_NBR_PACED_QUEUE_H_

#include <memory>
#include <string>

#include "base/media/nbr_task_queue.h"

namespace nbr {

class NBRPacedQueue : public NBRTaskQueue {
 public:
  NBRPacedQueue(const char* name, int priority);
  ~NBRPacedQueue() override;

  bool post_task(std::unique_ptr<NBRQueuedTask> task) override;
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                         uint32_t delay_ms) override;
  bool set_priority(int level) override;
  bool is_current() override;
  const std::string& name() const { return name_; }

 private:
  const std::string name_;
  std::unique_ptr<NBRTaskQueue> queue_;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_PACED_QUEUE_H_
