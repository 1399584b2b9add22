#ifndef BASE_ENGINE_TASK_THREAD_H_
#define BASE_ENGINE_TASK_THREAD_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/rtc/location.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/thread.h"

namespace vexo {

class TaskQueue;

// A real-time Thread that takes plain function objects as tasks. Standalone
// it runs them on its own loop. Attached to a TaskQueue, tasks still arrive
// through its own loop but each one runs synchronously on the queue's thread
// (the task thread waits), and the queue's thread is registered as this
// Thread, so code on the engine queue sees itself on this Thread.
// A task must not wait for its own TaskThread.
class TaskThread : public rtc::Thread, public rtc::MessageHandler {
 public:
  using Task = std::function<void()>;

  TaskThread();
  // Attached; only a weak reference to the queue is held.
  explicit TaskThread(const std::shared_ptr<TaskQueue>& queue);
  ~TaskThread() override;

  // Posts a task that applies the scheduling level (1 to 5) to the thread
  // the task runs on (the queue's thread when attached). Returns true.
  bool SetPriority(int level) override;

  virtual void PostTask(Task task, uint32_t message_id = 0);
  virtual void PostTaskFrom(const rtc::Location& location,
                            Task task,
                            uint32_t message_id = 0);
  virtual void PostDelayedTask(Task task,
                               int64_t delay_ms,
                               uint32_t message_id = 0);
  // Drops the pending tasks with that id (MQID_ANY: all) without running.
  virtual void ClearTasks(uint32_t message_id = rtc::MQID_ANY);
  // Names and starts the thread. False when the start failed.
  virtual bool Start(const std::string& name,
                     rtc::Runnable* runnable = nullptr);
  // On an attached thread: whether the caller is on the queue's thread.
  virtual bool IsCurrent() const;

  void OnMessage(rtc::Message* message) override;

  const std::string& thread_name() const { return name_; }

 private:
  std::mutex post_mutex_;
  std::string name_;
  std::weak_ptr<TaskQueue> queue_;
  bool attached_ = false;
};

}  // namespace vexo

#endif  // BASE_ENGINE_TASK_THREAD_H_
