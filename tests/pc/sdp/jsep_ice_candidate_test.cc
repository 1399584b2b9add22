#include "pc/sdp/jsep_ice_candidate.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace jsep_ice_candidate_test {

TEST(JsepIceCandidateTest, CandidateTextRoundTrips) {
  const std::string lines[] = {
      "candidate:1 1 udp 2122260223 192.0.2.3 50000 typ host generation 0 "
      "ufrag uf",
      "candidate:2 1 tcp 1518280447 [2001:db8::7] 9 typ host tcptype active "
      "generation 0 ufrag uf",
      "candidate:3 2 udp 1686052607 198.51.100.9 61000 typ srflx raddr "
      "10.0.0.2 rport 50001 generation 0 ufrag uf",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    SdpParseError error;
    std::unique_ptr<SessionIceCandidate> candidate =
        MakeIceCandidate("audio", 2, line, &error);
    ASSERT_NE(nullptr, candidate) << error.description;
    EXPECT_EQ("audio", candidate->sdp_mid());
    EXPECT_EQ(2, candidate->sdp_mline_index());
    std::string text;
    ASSERT_TRUE(candidate->ToString(&text));
    EXPECT_EQ(line, text);
    EXPECT_FALSE(candidate->ToString(nullptr));
    // The "a=" form reads the same.
    std::unique_ptr<SessionIceCandidate> with_prefix =
        MakeIceCandidate("audio", 2, "a=" + line, nullptr);
    ASSERT_NE(nullptr, with_prefix);
    EXPECT_TRUE(with_prefix->candidate().IsEquivalent(candidate->candidate()));
  }
}

TEST(JsepIceCandidateTest, TextThatIsNoCandidateGivesNullAndTheReason) {
  const char* texts[] = {"", "not a candidate", "candidate:1 1 udp",
                         "candidate:1 1 udp 1 192.0.2.3 99999 typ host"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    SdpParseError error;
    EXPECT_EQ(nullptr, MakeIceCandidate("0", 0, text, &error));
    EXPECT_FALSE(error.description.empty());
    EXPECT_EQ(nullptr, MakeIceCandidate("0", 0, text, nullptr));
  }
}

// The peer connection reads a candidate through its interface; both names
// of each value give the same answer.
TEST(JsepIceCandidateTest, InterfaceNamesAnswerTheHeldValues) {
  Candidate held;
  held.set_url("turn:relay.example.org:3478?transport=udp");
  SessionIceCandidate concrete("video", 1, held);
  const IceCandidateInterface& candidate = concrete;
  EXPECT_EQ("video", candidate.mid());
  EXPECT_EQ(candidate.sdp_mid(), candidate.mid());
  EXPECT_EQ(1, candidate.mline_index());
  EXPECT_EQ("turn:relay.example.org:3478?transport=udp",
            candidate.source_url());
  EXPECT_EQ(candidate.server_url(), candidate.source_url());
  EXPECT_EQ(&concrete.candidate(), &candidate.candidate());
  EXPECT_FALSE(candidate.ToString(nullptr));
}

}  // namespace jsep_ice_candidate_test
}  // namespace vexo
