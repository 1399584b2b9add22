// Reports of publish and subscribe results that never completed.
#ifndef STATS_TRACES_FAIL_REPORT_MANAGER_H_
#define STATS_TRACES_FAIL_REPORT_MANAGER_H_

#include <atomic>
#include <cstdint>

namespace vexo {

class EngineContextRef;

class FailReportManager {
 public:
  // Starts the periodic reports of the engine; called once at start-up.
  void Start(const EngineContextRef& engine);
  // Reports every pending publish and subscribe result.
  void ReportPendingStreamResults();

  bool started() const { return started_.load(); }
  int32_t pending_reports_flushed() const { return flushed_.load(); }

 private:
  std::atomic<bool> started_{false};
  std::atomic<int32_t> flushed_{0};
};

}  // namespace vexo

#endif  // STATS_TRACES_FAIL_REPORT_MANAGER_H_
