// A base part for objects that post tasks to a task queue: tasks wrapped by
// the guard become no-ops once the owner has been destroyed.
//
// A wrapped task holds the read side of a shared writer-preferring gate while
// it runs; Invalidate (called by the owner's destructor) takes the write side,
// so the destructor waits for a wrapped task that is already running on
// another thread and every wrapped task that runs later does nothing. An
// owner destroyed from inside one of its own wrapped tasks (for example by an
// observer the task calls) does not wait for itself: the task simply finds
// the owner gone once it returns.
#ifndef STATS_TASK_LIVENESS_GUARD_H_
#define STATS_TASK_LIVENESS_GUARD_H_

#include <atomic>
#include <functional>
#include <memory>

#include "base/engine/reader_writer_gate.h"

namespace vexo {

class TaskLivenessGuard {
 public:
  explicit TaskLivenessGuard(const void* owner);
  virtual ~TaskLivenessGuard();
  TaskLivenessGuard(const TaskLivenessGuard&) = delete;
  TaskLivenessGuard& operator=(const TaskLivenessGuard&) = delete;

  // A task that runs `task` only while the owner is alive.
  std::function<void()> Wrap(std::function<void()> task) const;
  // Marks the owner gone. Waits while a wrapped task runs on another thread.
  // Idempotent.
  void Invalidate();

  bool alive() const { return alive_->load(); }
  const void* owner() const { return owner_; }

 private:
  std::shared_ptr<ReaderWriterGate> gate_;
  std::shared_ptr<std::atomic<bool>> alive_;
  const void* owner_;
};

}  // namespace vexo

#endif  // STATS_TASK_LIVENESS_GUARD_H_
