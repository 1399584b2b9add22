// A statistics cache clock for tests: it keeps the repeating tasks it is
// given and runs them only when the test advances it, on the test's thread,
// in the order of their due times.
#ifndef TESTS_SUPPORT_MANUAL_STATS_CACHE_CLOCK_H_
#define TESTS_SUPPORT_MANUAL_STATS_CACHE_CLOCK_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "stats/stream_stats/stats_cache_clock.h"

namespace vexo {

class ManualStatsCacheClock : public StatsCacheClock {
 public:
  void StartRepeating(const std::shared_ptr<TaskQueue>& /*queue*/,
                      int interval_ms,
                      Task task) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (interval_ms > 0 && task)
      entries_.push_back({interval_ms, now_ms_ + interval_ms,
                          std::make_shared<Task>(std::move(task))});
  }
  void StopAll() override {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

  // Moves the time on by `ms`, running every task that falls due on the way
  // (a task due twice runs twice).
  void Advance(int64_t ms) {
    int64_t target = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      target = now_ms_ + ms;
    }
    for (;;) {
      std::shared_ptr<Task> task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry* next = nullptr;
        for (Entry& entry : entries_) {
          if (entry.due_ms <= target && (!next || entry.due_ms < next->due_ms))
            next = &entry;
        }
        if (!next) {
          now_ms_ = target;
          return;
        }
        now_ms_ = next->due_ms;
        next->due_ms += next->interval_ms;
        task = next->task;
      }
      (*task)();
    }
  }
  int64_t now_ms() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_ms_;
  }
  size_t task_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    int64_t interval_ms;
    int64_t due_ms;
    std::shared_ptr<Task> task;
  };
  std::mutex mutex_;
  int64_t now_ms_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace vexo

#endif  // TESTS_SUPPORT_MANUAL_STATS_CACHE_CLOCK_H_
