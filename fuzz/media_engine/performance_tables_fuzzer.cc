// Feeds the input as an engine configuration to the performance controller:
// its "performance_table" and "video_enhance_perf_table" members are
// matched against a fixed machine, and the input itself is also applied as
// a bare table.
#include <json/json.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/perf/nbr_performance_controller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  nbr::DeviceCapability machine;
  machine.mem_size = 8192;
  machine.cpu_cores = 4;
  machine.hyper_times = 2;
  machine.cpu_freq = 2400;
  nbr::NBRPerformanceController controller(machine);
  controller.ApplyDefaultTables();
  nbr::NBREngineConfigure configure;
  if (configure.Parse(text) == 0)
    controller.UpdateFromConfiguration(&configure);
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value table;
  std::string errors;
  if (reader->parse(text.data(), text.data() + text.size(), &table, &errors)) {
    controller.ApplyPerformanceTable(table);
    controller.ApplyVideoEnhanceTable(table);
  }
  (void)controller.GetMaxVideoProfiles();
  (void)controller.GetScreenSubscribeLimitation();
  return 0;
}
