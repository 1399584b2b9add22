// The timer seam of the statistics cache: the two repeating checks (the
// 5 s task-queue check and the 10 s data-channel flush) are started through
// a StatsCacheClock. The cache's default clock arms repeating timers on the
// cache's own queue; tests inject a clock of their own and advance it by
// hand, so that no test sleeps for a timer.
#ifndef STATS_STREAM_STATS_STATS_CACHE_CLOCK_H_
#define STATS_STREAM_STATS_STATS_CACHE_CLOCK_H_

#include <functional>
#include <memory>

namespace vexo {

class TaskQueue;

class StatsCacheClock {
 public:
  using Task = std::function<void()>;
  virtual ~StatsCacheClock() = default;

  // Runs `task` every `interval_ms` (> 0) milliseconds, the first time one
  // interval after the call, until StopAll. The default clock runs it on
  // `queue`; an interval of 0 or less is refused with an error line.
  virtual void StartRepeating(const std::shared_ptr<TaskQueue>& queue,
                              int interval_ms,
                              Task task) = 0;
  // Stops every task started so far; none of them starts a run afterwards.
  // A run already in progress on another thread finishes first.
  virtual void StopAll() = 0;
};

// The clock of the engine: one repeating timer on the given queue per task.
std::shared_ptr<StatsCacheClock> MakeQueueStatsCacheClock();

}  // namespace vexo

#endif  // STATS_STREAM_STATS_STATS_CACHE_CLOCK_H_
