#include "stats/task_liveness_guard.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vexo {
namespace task_liveness_guard {

// The gates whose wrapped tasks are running on this thread, innermost last.
std::vector<const ReaderWriterGate*>& RunningGates() {
  thread_local std::vector<const ReaderWriterGate*> gates;
  return gates;
}

bool RunningOnThisThread(const ReaderWriterGate* gate) {
  const std::vector<const ReaderWriterGate*>& gates = RunningGates();
  return std::find(gates.begin(), gates.end(), gate) != gates.end();
}

}  // namespace task_liveness_guard

TaskLivenessGuard::TaskLivenessGuard(const void* owner)
    : gate_(std::make_shared<ReaderWriterGate>()),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      owner_(owner) {}

TaskLivenessGuard::~TaskLivenessGuard() = default;

std::function<void()> TaskLivenessGuard::Wrap(
    std::function<void()> task) const {
  std::shared_ptr<ReaderWriterGate> gate = gate_;
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  const void* owner = owner_;
  return [gate, alive, owner, task = std::move(task)]() {
    (void)owner;
    // A wrapped task run from inside another task of the same owner already
    // holds the read side; the gate is not re-entrant.
    if (task_liveness_guard::RunningOnThisThread(gate.get())) {
      if (alive->load() && task)
        task();
      return;
    }
    GateReadScope read(*gate);
    if (!alive->load() || !task)
      return;
    task_liveness_guard::RunningGates().push_back(gate.get());
    task();
    task_liveness_guard::RunningGates().pop_back();
  };
}

void TaskLivenessGuard::Invalidate() {
  if (task_liveness_guard::RunningOnThisThread(gate_.get())) {
    // Called from inside one of the owner's own tasks, which holds the read
    // side: waiting for the write side would wait for itself. The owner's
    // tasks run on one queue, so no other task of it is running.
    alive_->store(false);
    owner_ = nullptr;
    return;
  }
  GateWriteScope write(*gate_);
  alive_->store(false);
  owner_ = nullptr;
}

}  // namespace vexo
