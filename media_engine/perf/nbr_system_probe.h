/*
 * NBRSystemProbe: one measurement per operation of the process and the
 * machine, read from the Linux /proc and /sys trees under a root directory
 * ("/" on a running system; a fixture tree in tests).
 *
 * Units: CPU usages are fractions of all CPUs, memory in MiB, percentages
 * 0-100. A figure the machine cannot give reads as its sentinel (-1, -1.0,
 * 0 for memory, 4 for the thermal state) and the first failure of each kind
 * writes one warning; probes never throw.
 *
 * Threads: one thread at a time (the collector's); no lock.
 */
#ifndef MEDIA_ENGINE_PERF_NBR_SYSTEM_PROBE_H_
#define MEDIA_ENGINE_PERF_NBR_SYSTEM_PROBE_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nbr {

class NbrClock;

class NBRSystemProbe {
 public:
  // `root` is the directory holding "proc" and "sys"; `clock` is not owned
  // (null: the steady clock). The CPU count comes from sysconf, the
  // physical memory from proc/meminfo, and the threads' CPU times are taken
  // here so that the first process probe measures from construction.
  explicit NBRSystemProbe(const std::string& root = "/",
                          NbrClock* clock = nullptr);
  virtual ~NBRSystemProbe();

  NBRSystemProbe(const NBRSystemProbe&) = delete;
  NBRSystemProbe& operator=(const NBRSystemProbe&) = delete;

  // Threads seen by the last process_cpu_usage; 0 before the first.
  virtual int32_t thread_count();
  // Online processors; 1 when the query gives 0.
  virtual int32_t cpu_count();
  // CPU time of the process's threads since the previous probe over the
  // steady time between, a fraction of all CPUs; the double epsilon for an
  // idle process; -1.0 when the thread list cannot be read.
  virtual double process_cpu_usage();
  // Busy share of the "cpu" line of proc/stat since the previous probe
  // (since boot the first time); the previous result when no tick passed;
  // -1.0 when the line cannot be read.
  virtual double system_cpu_usage();
  // The five busiest threads of the last process probe, "name:12.50;".
  virtual std::string top_threads();
  virtual double device_time_cpu_app_usage();
  virtual double device_time_cpu_total_usage();
  // VmRSS of proc/self/status in MiB; 0.0 when unknown.
  virtual double process_memory_mb();
  // MemTotal - MemAvailable of proc/meminfo; 0 when unknown.
  virtual uint64_t used_memory_mb();
  virtual uint64_t physical_memory_mb();
  virtual uint64_t free_memory_mb();
  virtual double process_memory_percent();
  virtual double system_memory_percent();
  // Capacity (percent) of a power supply of type Battery; -1 without one.
  virtual int32_t battery_level();
  // 1 with a Mains or USB supply online, 0 with supplies but none online,
  // -1 with no supply listed.
  virtual int32_t on_external_power();
  virtual int32_t battery_save_status();
  // Degrees of a Battery supply's "temp" (tenths); -1 without one.
  virtual int32_t battery_temperature();
  // 0 below every trip point, 1 from an active, 2 from a passive, 3 from a
  // hot or critical trip; 4 ("cannot tell") without thermal zones.
  virtual int32_t thermal_state();
  virtual double process_gpu_usage();
  virtual double gpu_utilization();
  // Percent of the first backlight's maximum; -1 without a backlight.
  virtual int32_t display_brightness();
  virtual int64_t cpu_cur_frequency();

  const std::string& root() const { return root_; }

 private:
  struct ThreadTimes {
    std::string name;
    uint64_t ticks = 0;
  };
  // The task directory's threads and their CPU ticks; false when the list
  // cannot be read.
  bool ReadThreads(std::map<int64_t, ThreadTimes>* threads);
  std::string Path(const std::string& relative) const;
  // One warning per kind of failure for the probe's life.
  void WarnOnce(const std::string& kind, const std::string& detail);
  int64_t NowNs();

  const std::string root_;
  NbrClock* const clock_;
  std::unique_ptr<NbrClock> own_clock_;
  const int64_t ticks_per_second_;
  int32_t cpu_count_ = 1;
  int32_t thread_count_ = 0;
  uint64_t physical_memory_mb_ = 0;
  std::map<int64_t, ThreadTimes> previous_threads_;
  int64_t previous_threads_ns_ = 0;
  std::vector<std::pair<std::string, double>> thread_usages_;
  // The host counters of the previous system probe (32-bit, as the
  // platform's host statistics) and its result.
  uint32_t previous_busy_ = 0;
  uint32_t previous_idle_ = 0;
  double last_system_cpu_ = 0.0;
  std::set<std::string> warned_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PERF_NBR_SYSTEM_PROBE_H_
