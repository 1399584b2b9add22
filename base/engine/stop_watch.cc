#include "base/engine/stop_watch.h"

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"

namespace vexo {

StopWatch::StopWatch() : start_ns_(SteadyNowNs()), last_phase_ns_(start_ns_) {}

void StopWatch::Restart() {
  start_ns_ = SteadyNowNs();
  last_phase_ns_ = start_ns_;
}

int64_t StopWatch::ElapsedSinceStartUs() {
  last_phase_ns_ = SteadyNowNs();
  return (last_phase_ns_ - start_ns_) / 1000;
}

int64_t StopWatch::ElapsedSinceLastPhaseUs() {
  const int64_t now = SteadyNowNs();
  const int64_t elapsed_us = (now - last_phase_ns_) / 1000;
  last_phase_ns_ = now;
  return elapsed_us;
}

double StopWatch::ElapsedMs(int64_t earlier_ns, int64_t later_ns) {
  return static_cast<double>((later_ns - earlier_ns) / 1000) / 1000.0;
}

void StopWatch::LogSinceStart(const std::string& name) {
  last_phase_ns_ = SteadyNowNs();
  EngineLogMessage(kEngineLogInfo, SourceLocation("stop_watch", __LINE__),
                   "LogSinceStart", "Talv")
      << "StopWatch, " << name
      << ", elapse: " << ElapsedMs(start_ns_, last_phase_ns_) << " ms";
}

void StopWatch::LogSinceLastPhase(const std::string& name) {
  const int64_t now = SteadyNowNs();
  const double elapsed = ElapsedMs(last_phase_ns_, now);
  last_phase_ns_ = now;
  EngineLogMessage(kEngineLogInfo, SourceLocation("stop_watch", 52),
                   "LogSinceLastPhase", "Talv")
      << "StopWatch, " << name << ", elapse: " << elapsed << " ms";
}

}  // namespace vexo
