// Feeds arbitrary octets to the module-1 reader of the server configuration.
#include <cstddef>
#include <cstdint>

#include "rtc/util/logsdk/vpaas_module_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexo::VpaasModule1Config config =
      vexo::ParseVpaasModule1(reinterpret_cast<const char*>(data), size);
  (void)config;
  return 0;
}
