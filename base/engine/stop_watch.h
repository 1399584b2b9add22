#ifndef BASE_ENGINE_STOP_WATCH_H_
#define BASE_ENGINE_STOP_WATCH_H_

#include <cstdint>
#include <string>

namespace vexo {

// Times the phases of long start-up sequences (component creation, engine
// creation, the peer-connection factory set-up, video effects). Lives on the
// stack of the step it times; the constructor starts it and the destructor
// does nothing (no log line). Not thread-safe: one thread uses it.
//
// Every phase operation moves the last-phase mark to now, so a later
// LogSinceLastPhase / ElapsedSinceLastPhaseUs counts from that point.
class StopWatch {
 public:
  // Start and last-phase marks become the current steady-clock time.
  StopWatch();

  // Both marks back to now.
  void Restart();
  // Logs "StopWatch, <name>, elapse: <ms> ms" (info, tag "Talv") with the
  // time since the start; the next phase counts from now.
  void LogSinceStart(const std::string& name);
  // Logs the time since the previous phase mark in the same form and sets
  // the mark to now.
  void LogSinceLastPhase(const std::string& name);

  // Microseconds since the start (nanoseconds / 1000, toward zero); moves
  // the last-phase mark to now. Never negative on a steady clock.
  int64_t ElapsedSinceStartUs();
  // Microseconds since the last-phase mark, computed the same way; then
  // moves the mark to now.
  int64_t ElapsedSinceLastPhaseUs();

  // Milliseconds with three decimals: whole microseconds (truncated) / 1000.
  static double ElapsedMs(int64_t earlier_ns, int64_t later_ns);

 private:
  int64_t start_ns_;
  int64_t last_phase_ns_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_STOP_WATCH_H_
