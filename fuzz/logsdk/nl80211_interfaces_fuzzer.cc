// Buffers of generic netlink replies as the Wi-Fi monitor reads them (the
// controller's family reply and nl80211's interface dump).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtc/util/logsdk/wlan_monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint16_t family_id = 0;
  bool done = false;
  vexo::MacWlanMonitor::ParseFamilyReply(data, size, &family_id, &done);
  std::vector<vexo::WlanInterfaceFrequency> interfaces;
  int error = 0;
  vexo::MacWlanMonitor::ParseInterfaceDump(data, size, 0x1c, &interfaces, &done,
                                           &error);
  for (const vexo::WlanInterfaceFrequency& entry : interfaces) {
    if (entry.ifindex <= 0)
      __builtin_trap();
  }
  return 0;
}
