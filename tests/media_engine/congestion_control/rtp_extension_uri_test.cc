#include "media_engine/congestion_control/rtp_extension_uri.h"

#include <set>
#include <string>

#include "gtest/gtest.h"

namespace nbr {
namespace rtp_extension_uri_test {

TEST(RtpExtensionUriTest, EveryTypeRoundTrips) {
  std::set<std::string> uris;
  int rows = 0;
  for (int type = 0; type < 256; ++type) {
    const std::string uri = RtpExtensionUriFromType(type);
    if (uri.empty())
      continue;
    ++rows;
    uris.insert(uri);
    EXPECT_EQ(RtpExtensionTypeFromUri(uri), type) << uri;
  }
  // One URI per row, none shared.
  EXPECT_EQ(rows, 23);
  EXPECT_EQ(uris.size(), 23u);
}

TEST(RtpExtensionUriTest, LookupTable) {
  struct Case {
    const char* uri;
    RtpExtensionType type;
  } cases[] = {
      {"http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time",
       kRtpExtensionAbsoluteSendTime},
      {"http://www.ietf.org/id/"
       "draft-holmer-rmcat-transport-wide-cc-extensions-01",
       kRtpExtensionTransportSequenceNumber},
      {"urn:ietf:params:rtp-hdrext:sdes:mid", kRtpExtensionMid},
      {"urn:nimbra:frame-descriptor-01", kRtpExtensionFrameDescriptor},
      // Exact, case-sensitive, untrimmed.
      {"URN:IETF:PARAMS:RTP-HDREXT:SDES:MID", kRtpExtensionNone},
      {"urn:ietf:params:rtp-hdrext:sdes:mid ", kRtpExtensionNone},
      {"urn:ietf:params:rtp-hdrext:sdes:mi", kRtpExtensionNone},
      {"", kRtpExtensionNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RtpExtensionTypeFromUri(c.uri), c.type) << c.uri;
  // An embedded zero octet does not end the comparison early.
  EXPECT_EQ(RtpExtensionTypeFromUri(std::string("urn:nimbra:tarsi\0x", 18)),
            kRtpExtensionNone);
}

TEST(RtpExtensionUriTest, TypesWithoutUri) {
  for (int type : {0, 15, 17, 24, 60, 255})
    EXPECT_EQ(RtpExtensionUriFromType(type), "") << type;
  EXPECT_EQ(RtpExtensionUriFromType(256 + 3),
            "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time");
}

}  // namespace rtp_extension_uri_test
}  // namespace nbr
