#include "stats/stream_stats/stats_cache_clock.h"

#include <mutex>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_timer.h"

namespace vexo {
namespace stats_cache_clock {

// Arms one RepeatingTimer per task on the task's queue.
class QueueClock : public StatsCacheClock {
 public:
  // Destroys the timers; each destruction waits for its running task.
  ~QueueClock() override { StopAll(); }

  void StartRepeating(const std::shared_ptr<TaskQueue>& queue,
                      int interval_ms,
                      Task task) override {
    if (interval_ms <= 0 || !queue || !task) {
      VEXO_ENGINE_LOG(kEngineLogError, "RtcUtil")
          << "statistics timer refused, interval: " << interval_ms;
      return;
    }
    auto timer = std::make_unique<RepeatingTimer>();
    timer->SetTaskQueue(queue);
    timer->Start(std::move(task), interval_ms, false);
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.push_back(std::move(timer));
  }

  // The timers stay (stopped) until the clock goes, so that the cache can
  // stop its queue before they are destroyed.
  void StopAll() override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::unique_ptr<RepeatingTimer>& timer : timers_)
      timer->Stop();
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<RepeatingTimer>> timers_;
};

}  // namespace stats_cache_clock

std::shared_ptr<StatsCacheClock> MakeQueueStatsCacheClock() {
  return std::make_shared<stats_cache_clock::QueueClock>();
}

}  // namespace vexo
