// Texts of the kernel's wireless table as the Wi-Fi monitor reads them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtc/util/logsdk/wlan_monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int dbm = 0;
  if (vexo::WlanMonitor::ParseWirelessSignal(text, &dbm) &&
      (dbm < -256 || dbm > 0))
    __builtin_trap();
  return 0;
}
