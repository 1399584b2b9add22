// Helpers of the RTCP packet tests: build a packet into octets and parse
// octets back through the common header.
#ifndef TESTS_MEDIA_ENGINE_RTP_RTCP_RTCP_TEST_UTIL_H_
#define TESTS_MEDIA_ENGINE_RTP_RTCP_RTCP_TEST_UTIL_H_

#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {
namespace rtcp_test {

inline std::vector<uint8_t> BuildOctets(const RtcpPacket& packet) {
  rtc::CopyOnWriteBuffer buffer = packet.BuildBuffer();
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

// Parses the first packet of `octets` into `out`; false when the common
// header or the packet does not parse.
template <typename T>
bool ParseOctets(const std::vector<uint8_t>& octets, T* out) {
  CommonHeader header;
  if (!header.Parse(octets.data(), octets.size()))
    return false;
  return out->Parse(header);
}

// Every datagram handed to the build callback.
struct Datagrams {
  std::vector<std::vector<uint8_t>> list;
  static void Collect(void* context, const uint8_t* data, size_t length) {
    static_cast<Datagrams*>(context)->list.emplace_back(data, data + length);
  }
};

}  // namespace rtcp_test
}  // namespace nbr

#endif  // TESTS_MEDIA_ENGINE_RTP_RTCP_RTCP_TEST_UTIL_H_
