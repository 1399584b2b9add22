/*
 * NBRPerformanceCollector: at every run of the media engine's performance
 * update task it calls the system probe and writes the figures into the
 * global context's performance record (and the CPU and memory figures the
 * perf controllers and the RTCP feedback read). On a slow machine it
 * collects at most once per 10 s: once the last collection took 2001 ms or
 * more, or the last three averaged over 500 ms, until they average under
 * 200 ms.
 *
 * Threads: update runs on the thread of the performance task; the record
 * is written under the global context's record mutex, so the report
 * thread may copy it at any time.
 */
#ifndef MEDIA_ENGINE_PERF_NBR_PERFORMANCE_COLLECTOR_H_
#define MEDIA_ENGINE_PERF_NBR_PERFORMANCE_COLLECTOR_H_

#include <stdint.h>

#include <deque>
#include <memory>

namespace nbr {

class NbrClock;
class NBRGlobalContext;
class NBRSystemProbe;

class NBRPerformanceCollector {
 public:
  // Owns `probe` (null: a probe of the running system); `clock` is not
  // owned (null: the steady clock).
  NBRPerformanceCollector(std::unique_ptr<NBRSystemProbe> probe,
                          NBRGlobalContext* context,
                          NbrClock* clock = nullptr);
  ~NBRPerformanceCollector();

  NBRPerformanceCollector(const NBRPerformanceCollector&) = delete;
  NBRPerformanceCollector& operator=(const NBRPerformanceCollector&) = delete;

  // One collection (or only the 20-second step while skipping).
  void update();
  // Whether update would collect now.
  bool collection_due();

  bool slow() const { return slow_; }
  NBRSystemProbe* probe() const { return probe_.get(); }
  int64_t collections() const { return collections_; }

 private:
  int64_t NowMs();

  std::unique_ptr<NBRSystemProbe> probe_;
  NBRGlobalContext* const context_;
  NbrClock* const clock_;
  std::unique_ptr<NbrClock> own_clock_;
  std::deque<int64_t> durations_ms_;
  bool slow_ = false;
  bool twenty_second_taken_ = false;
  int64_t last_start_ms_ = 0;
  int64_t last_twenty_second_ms_ = 0;
  int64_t collections_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PERF_NBR_PERFORMANCE_COLLECTOR_H_
