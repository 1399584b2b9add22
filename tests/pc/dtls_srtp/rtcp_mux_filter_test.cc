#include "pc/dtls_srtp/rtcp_mux_filter.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace rtcp_mux_filter_test {

enum Op { kOffer, kPrAnswer, kAnswer };

struct Step {
  Op op;
  bool flag;
  ContentSource source;
  bool ok;
  int32_t state;
};

bool Apply(RtcpMuxFilter* f, const Step& s) {
  switch (s.op) {
    case kOffer:
      return f->SetOffer(s.flag, s.source);
    case kPrAnswer:
      return f->SetProvisionalAnswer(s.flag, s.source);
    case kAnswer:
      return f->SetAnswer(s.flag, s.source);
  }
  return false;
}

TEST(RtcpMuxFilterTest, NewAndSetActive) {
  RtcpMuxFilter f;
  EXPECT_FALSE(f.IsActive());
  EXPECT_FALSE(f.IsFullyActive());
  EXPECT_FALSE(f.IsProvisionallyActive());
  f.SetActive();
  EXPECT_TRUE(f.IsActive());
  EXPECT_TRUE(f.IsFullyActive());
  EXPECT_FALSE(f.IsProvisionallyActive());
  EXPECT_FALSE(f.offer_enabled());
  // Never left: every apply answers the flag and changes nothing.
  EXPECT_TRUE(f.SetOffer(true, CS_REMOTE));
  EXPECT_FALSE(f.SetAnswer(false, CS_LOCAL));
  EXPECT_EQ(RtcpMuxFilter::ST_ACTIVE, f.state());
}

TEST(RtcpMuxFilterTest, Sequences) {
  struct Sequence {
    const char* name;
    std::vector<Step> steps;
  } sequences[] = {
      {"local offer, remote answer with mux",
       {{kOffer, true, CS_LOCAL, true, 2},
        {kAnswer, true, CS_REMOTE, true, 5}}},
      {"remote offer, local answer without mux",
       {{kOffer, true, CS_REMOTE, true, 1},
        {kAnswer, false, CS_LOCAL, true, 0}}},
      {"answer with mux to an offer without",
       {{kOffer, false, CS_LOCAL, true, 2},
        {kAnswer, true, CS_REMOTE, false, 2}}},
      {"provisional then final",
       {{kOffer, true, CS_LOCAL, true, 2},
        {kPrAnswer, true, CS_REMOTE, true, 4},
        {kPrAnswer, false, CS_REMOTE, true, 2},
        {kPrAnswer, true, CS_REMOTE, true, 4},
        {kAnswer, true, CS_REMOTE, true, 5}}},
      {"local provisional",
       {{kOffer, true, CS_REMOTE, true, 1},
        {kPrAnswer, true, CS_LOCAL, true, 3},
        {kAnswer, true, CS_LOCAL, true, 5}}},
      {"provisional with mux to an offer without",
       {{kOffer, false, CS_REMOTE, true, 1},
        {kPrAnswer, true, CS_LOCAL, false, 1},
        {kPrAnswer, false, CS_LOCAL, true, 1}}},
      {"wrong side answers",
       {{kOffer, true, CS_LOCAL, true, 2},
        {kAnswer, true, CS_LOCAL, false, 2},
        {kOffer, true, CS_REMOTE, false, 2},
        {kOffer, false, CS_LOCAL, true, 2}}},
      {"answer without offer", {{kAnswer, true, CS_REMOTE, false, 0}}},
      {"no mux on either side, then a new offer starts over",
       {{kOffer, false, CS_LOCAL, true, 2},
        {kPrAnswer, false, CS_REMOTE, true, 2},
        {kAnswer, false, CS_REMOTE, true, 0},
        {kOffer, true, CS_REMOTE, true, 1},
        {kAnswer, true, CS_LOCAL, true, 5}}},
      {"active: offers answer their flag",
       {{kOffer, true, CS_LOCAL, true, 2},
        {kAnswer, true, CS_REMOTE, true, 5},
        {kOffer, false, CS_LOCAL, false, 5},
        {kOffer, true, CS_LOCAL, true, 5},
        {kPrAnswer, false, CS_REMOTE, false, 5},
        {kAnswer, true, CS_LOCAL, true, 5}}},
  };
  for (const Sequence& seq : sequences) {
    SCOPED_TRACE(seq.name);
    RtcpMuxFilter f;
    for (const Step& s : seq.steps) {
      EXPECT_EQ(s.ok, Apply(&f, s));
      EXPECT_EQ(s.state, f.state());
      EXPECT_EQ(s.state == 3 || s.state == 4, f.IsProvisionallyActive());
      EXPECT_EQ(s.state >= 3, f.IsActive());
    }
  }
}

TEST(RtcpMuxFilterTest, ExpectOfferAndAnswerPerState) {
  // Steps that bring a fresh filter into each state.
  struct Case {
    int32_t state;
    // ExpectOffer(true/false, local/remote), ExpectAnswer(local/remote).
    bool offer_true_local, offer_true_remote, offer_false_local;
    bool answer_local, answer_remote;
  } cases[] = {
      {0, true, true, true, false, false},
      {1, false, true, false, true, false},
      {2, true, false, true, false, true},
      {3, false, false, false, true, false},
      {4, false, false, false, false, true},
      {5, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    RtcpMuxFilter f;
    switch (c.state) {
      case 1:
        ASSERT_TRUE(f.SetOffer(true, CS_REMOTE));
        break;
      case 2:
        ASSERT_TRUE(f.SetOffer(true, CS_LOCAL));
        break;
      case 3:
        ASSERT_TRUE(f.SetOffer(true, CS_REMOTE));
        ASSERT_TRUE(f.SetProvisionalAnswer(true, CS_LOCAL));
        break;
      case 4:
        ASSERT_TRUE(f.SetOffer(true, CS_LOCAL));
        ASSERT_TRUE(f.SetProvisionalAnswer(true, CS_REMOTE));
        break;
      case 5:
        ASSERT_TRUE(f.SetOffer(true, CS_LOCAL));
        ASSERT_TRUE(f.SetAnswer(true, CS_REMOTE));
        break;
      default:
        break;
    }
    ASSERT_EQ(c.state, f.state());
    EXPECT_EQ(c.offer_true_local, f.ExpectOffer(true, CS_LOCAL));
    EXPECT_EQ(c.offer_true_remote, f.ExpectOffer(true, CS_REMOTE));
    EXPECT_EQ(c.offer_false_local, f.ExpectOffer(false, CS_LOCAL));
    EXPECT_EQ(c.answer_local, f.ExpectAnswer(CS_LOCAL));
    EXPECT_EQ(c.answer_remote, f.ExpectAnswer(CS_REMOTE));
  }
}

TEST(RtcpMuxFilterTest, ActiveStepsLogNothing) {
  RtcpMuxFilter f;
  f.SetActive();
  rtc::test::CapturingLogSink sink;
  EXPECT_FALSE(f.SetOffer(false, CS_LOCAL));
  EXPECT_TRUE(f.SetOffer(true, CS_LOCAL));
  EXPECT_TRUE(sink.lines().empty());
}

TEST(RtcpMuxFilterTest, ProvisionalAnswerWithMuxToOfferWithoutWarns) {
  RtcpMuxFilter f;
  ASSERT_TRUE(f.SetOffer(false, CS_LOCAL));
  rtc::test::CapturingLogSink sink;
  EXPECT_FALSE(f.SetProvisionalAnswer(true, CS_REMOTE));
  EXPECT_TRUE(
      sink.Contains("Invalid parameters in RTCP mux provisional answer"));
  EXPECT_EQ(2, f.state());
  EXPECT_FALSE(f.IsActive());
}

TEST(RtcpMuxFilterTest, FailureLogLines) {
  rtc::test::CapturingLogSink sink;
  RtcpMuxFilter f;
  EXPECT_FALSE(f.SetAnswer(true, CS_REMOTE));
  EXPECT_FALSE(f.SetProvisionalAnswer(true, CS_REMOTE));
  ASSERT_TRUE(f.SetOffer(false, CS_LOCAL));
  EXPECT_FALSE(f.SetOffer(true, CS_REMOTE));
  EXPECT_FALSE(f.SetAnswer(true, CS_REMOTE));
  EXPECT_TRUE(sink.Contains("Invalid state for RTCP mux answer"));
  EXPECT_TRUE(sink.Contains("Invalid state for RTCP mux provisional answer"));
  EXPECT_TRUE(sink.Contains("Invalid state for change of RTCP mux offer"));
  EXPECT_TRUE(sink.Contains("Invalid parameters in RTCP mux answer"));
}

}  // namespace rtcp_mux_filter_test
}  // namespace vexo
