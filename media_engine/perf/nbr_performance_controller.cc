#include "media_engine/perf/nbr_performance_controller.h"

#include "base/engine/not_available.h"
#include "base/media/nbr_host_info.h"

namespace nbr {

namespace nbr_performance_controller {

DeviceCapability MeasureHost() {
  DeviceCapability capability;
  int threads_per_core = 0;
  const int cores = NbrGetCpuCores(&threads_per_core);
  const int frequency = NbrGetCpuFrequencyMhz();
  const int memory = NbrGetMemoryMb();
  capability.cpu_freq = frequency > 0 ? static_cast<uint32_t>(frequency) : 0;
  capability.cpu_cores = cores > 0 ? static_cast<uint32_t>(cores) : 0;
  capability.hyper_times =
      threads_per_core > 0 ? static_cast<uint32_t>(threads_per_core) : 0;
  capability.mem_size = memory > 0 ? static_cast<uint32_t>(memory) : 0;
  capability.device_model = NbrGetDeviceModel();
  return capability;
}

}  // namespace nbr_performance_controller

NBRPerformanceController::NBRPerformanceController()
    : capability_(nbr_performance_controller::MeasureHost()) {}

NBRPerformanceController::NBRPerformanceController(
    const DeviceCapability& capability)
    : capability_(capability) {}

bool NBRPerformanceController::ApplyDefaultTables() {
  return vexo::NotAvailable<bool>("performance controller",
                                  "ApplyDefaultTables");
}

MaxVideoProfile* NBRPerformanceController::MutableLimitationForTesting(
    const std::string& name) {
  MaxVideoProfile* const fields[] = {
      &publish_limitation_,
      &subscribe_limitation_,
      &screen_subscribe_limitation_,
      &screen_share_limitation_,
      &screen_share_high_fps_limitation_,
      &screen_cast_relay_limitation_,
      &screen_cast_relay_high_fps_limitation_,
      &screen_cast_p2p_limitation_,
      &screen_cast_p2p_high_fps_limitation_,
  };
  const char* const names[] = {
      "publish_limitation",
      "subscribe_limitation",
      "screen_subscribe_limitation",
      "screen_share_limitation",
      "screen_share_high_fps_limitation",
      "screen_cast_relay_limitation",
      "screen_cast_relay_high_fps_limitation",
      "screen_cast_p2p_limitation",
      "screen_cast_p2p_high_fps_limitation",
  };
  for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
    if (name == names[i])
      return fields[i];
  }
  return nullptr;
}

}  // namespace nbr
