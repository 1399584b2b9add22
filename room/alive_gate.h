// The lifetime gate of objects that post tasks to themselves: a task made
// with GuardTask runs its body under the read side of the gate and only
// while the owner lives. The owner's destructor calls Invalidate() first,
// which waits until no task body runs, so a task that runs afterwards does
// nothing.
#ifndef ROOM_ALIVE_GATE_H_
#define ROOM_ALIVE_GATE_H_

#include <functional>
#include <utility>

#include "base/engine/lifetime_guard.h"

namespace vexo {

class AliveGate : public LifetimeGuard {
 public:
  template <typename F>
  std::function<void()> GuardTask(F f) const {
    return Wrap(std::move(f));
  }
};

}  // namespace vexo

#endif  // ROOM_ALIVE_GATE_H_
