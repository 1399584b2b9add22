// Writes the input, split at NUL bytes, into the files a system probe reads
// (proc/stat, proc/meminfo, proc/self/status, a thread's stat and comm, a
// battery's capacity and temp, a thermal zone's temp and trip point, a
// backlight) under a folder of this process, then runs every probe.
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media_engine/perf/nbr_system_probe.h"

namespace {

const char* const kFuzzProbeFiles[] = {
    "proc/stat",
    "proc/meminfo",
    "proc/self/status",
    "proc/self/task/7/stat",
    "proc/self/task/7/comm",
    "sys/class/power_supply/BAT0/capacity",
    "sys/class/power_supply/BAT0/temp",
    "sys/class/thermal/thermal_zone0/temp",
    "sys/class/thermal/thermal_zone0/trip_point_0_temp",
    "sys/class/backlight/b/brightness",
    "sys/class/backlight/b/max_brightness",
};

// The tree of this process, removed when the process ends.
struct FuzzProbeRoot {
  FuzzProbeRoot()
      : path(std::filesystem::temp_directory_path() /
             ("nbr_probe_fuzz_" + std::to_string(getpid()))) {}
  ~FuzzProbeRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path root = fs::temp_directory_path() /
                               ("nbr_probe_fuzz_" + std::to_string(getpid()));
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  size_t index = 0;
  for (const char* file : kFuzzProbeFiles) {
    const fs::path path = root / file;
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream(path) << (index < parts.size() ? parts[index] : "");
    ++index;
  }
  std::ofstream(root / "sys/class/power_supply/BAT0/type") << "Battery\n";
  std::ofstream(root / "sys/class/thermal/thermal_zone0/trip_point_0_type")
      << "passive\n";
  nbr::NBRSystemProbe probe(root.string());
  (void)probe.process_cpu_usage();
  (void)probe.system_cpu_usage();
  (void)probe.system_cpu_usage();
  (void)probe.top_threads();
  (void)probe.process_memory_percent();
  (void)probe.system_memory_percent();
  (void)probe.free_memory_mb();
  (void)probe.battery_level();
  (void)probe.battery_temperature();
  (void)probe.on_external_power();
  (void)probe.thermal_state();
  (void)probe.display_brightness();
  return 0;
}
