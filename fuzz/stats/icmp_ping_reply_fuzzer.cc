// Arbitrary octets as a datagram read from the pinger's socket, with and
// without the IPv4 header: the check reads only inside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/engine/icmp_pinger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3)
    return 0;
  const uint16_t identifier = static_cast<uint16_t>((data[0] << 8) | data[1]);
  const bool with_header = (data[2] & 1) != 0;
  std::vector<uint8_t> datagram(data + 3, data + size);
  uint16_t sequence = 0;
  int64_t sent_ms = 0;
  vexo::IcmpPinger::CheckEchoReply(datagram.data(), datagram.size(),
                                   with_header, identifier, &sequence,
                                   &sent_ms);
  return 0;
}
