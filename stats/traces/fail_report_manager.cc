#include "stats/traces/fail_report_manager.h"

namespace vexo {

void FailReportManager::Start(const EngineContextRef& engine) {
  (void)engine;
  started_.store(true);
}

void FailReportManager::ReportPendingStreamResults() {
  flushed_.fetch_add(1);
}

}  // namespace vexo
