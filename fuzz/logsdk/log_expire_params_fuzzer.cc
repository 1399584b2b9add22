// The log report's reading of the server's log expiry parameters
// ({"log_expire_time": seconds, "log_expire_nums": count}) of any content.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtc/util/logsdk/log_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexo::ApplyLogExpireParams(
      std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
