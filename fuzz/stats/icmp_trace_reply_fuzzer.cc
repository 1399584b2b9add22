// Arbitrary octets as a received IPv4 packet: the classification reads only
// inside them and gives one of its values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "stats/detectors/icmp_traceroute.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4)
    return 0;
  const uint16_t identifier = static_cast<uint16_t>((data[0] << 8) | data[1]);
  const uint16_t sequence = static_cast<uint16_t>((data[2] << 8) | data[3]);
  // An exact-size copy, so that a read past the end is caught.
  std::vector<uint8_t> packet(data + 4, data + size);
  const int32_t kind = vexo::ClassifyIcmpReply(packet.data(), packet.size(),
                                               identifier, sequence);
  if (kind < -2 || kind > 256)
    abort();
  return 0;
}
