#ifndef BASE_ENGINE_STOP_WATCH_H_
#define BASE_ENGINE_STOP_WATCH_H_

#include <cstdint>
#include <string>

namespace vexo {

// Measures the phases of long start-up sequences and logs each duration to
// the engine-layer log ("StopWatch, <name>, elapse: <ms> ms", tag "Talv").
class StopWatch {
 public:
  StopWatch();

  void Restart();
  // Logs the time since the start; the next phase counts from now.
  void LogSinceStart(const std::string& name);
  // Logs the time since the previous phase mark and sets the mark to now.
  void LogSinceLastPhase(const std::string& name);

  // Milliseconds with three decimals: whole microseconds (truncated) / 1000.
  static double ElapsedMs(int64_t earlier_ns, int64_t later_ns);

 private:
  int64_t start_ns_;
  int64_t last_phase_ns_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_STOP_WATCH_H_
