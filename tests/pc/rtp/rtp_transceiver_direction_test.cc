#include "pc/rtp/rtp_transceiver_direction.h"

#include <gtest/gtest.h>

namespace vexo {
namespace rtp_transceiver_direction_test {

constexpr RtpTransceiverDirection kAll[] = {MD_SENDRECV, MD_SENDONLY,
                                            MD_RECVONLY, MD_INACTIVE};

TEST(RtpTransceiverDirectionTest, PerDirection) {
  struct Case {
    RtpTransceiverDirection d;
    bool send, recv;
    RtpTransceiverDirection reversed;
    const char* text;
  } cases[] = {
      {MD_SENDRECV, true, true, MD_SENDRECV, "kSendRecv"},
      {MD_SENDONLY, true, false, MD_RECVONLY, "kSendOnly"},
      {MD_RECVONLY, false, true, MD_SENDONLY, "kRecvOnly"},
      {MD_INACTIVE, false, false, MD_INACTIVE, "kInactive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.send, RtpTransceiverDirectionHasSend(c.d));
    EXPECT_EQ(c.recv, RtpTransceiverDirectionHasRecv(c.d));
    EXPECT_EQ(c.d, RtpTransceiverDirectionFromSendRecv(c.send, c.recv));
    EXPECT_EQ(c.reversed, RtpTransceiverDirectionReversed(c.d));
    EXPECT_EQ(c.text, RtpTransceiverDirectionToString(c.d));
    for (bool flag : {false, true}) {
      EXPECT_EQ(RtpTransceiverDirectionFromSendRecv(flag, c.recv),
                RtpTransceiverDirectionWithSendSet(c.d, flag));
      EXPECT_EQ(RtpTransceiverDirectionFromSendRecv(c.send, flag),
                RtpTransceiverDirectionWithRecvSet(c.d, flag));
    }
  }
  EXPECT_EQ("", RtpTransceiverDirectionToString(
                    static_cast<RtpTransceiverDirection>(7)));
  EXPECT_EQ("", RtpTransceiverDirectionToString(
                    static_cast<RtpTransceiverDirection>(-1)));
}

TEST(RtpTransceiverDirectionTest, Intersection) {
  // Rows a, columns b, in the order sendrecv, sendonly, recvonly, inactive.
  const RtpTransceiverDirection expected[4][4] = {
      {MD_SENDRECV, MD_SENDONLY, MD_RECVONLY, MD_INACTIVE},
      {MD_SENDONLY, MD_SENDONLY, MD_INACTIVE, MD_INACTIVE},
      {MD_RECVONLY, MD_INACTIVE, MD_RECVONLY, MD_INACTIVE},
      {MD_INACTIVE, MD_INACTIVE, MD_INACTIVE, MD_INACTIVE},
  };
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(expected[a][b],
                RtpTransceiverDirectionIntersection(kAll[a], kAll[b]))
          << a << " " << b;
    }
  }
}

}  // namespace rtp_transceiver_direction_test
}  // namespace vexo
