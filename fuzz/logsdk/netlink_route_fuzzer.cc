// Buffers of rtnetlink messages as the network status monitor reads them
// (route dumps and link, address and route notifications).
#include <cstddef>
#include <cstdint>

#include "rtc/util/logsdk/mac_net_reachability.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexo::NetlinkParseResult result;
  vexo::ParseNetlinkRouteMessages(data, size, &result);
  for (const vexo::NetDefaultRoute& route : result.default_routes) {
    if (route.ifindex <= 0)
      __builtin_trap();
  }
  return 0;
}
