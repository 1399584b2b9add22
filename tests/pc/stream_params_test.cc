#include "media_engine/session/stream_params.h"

#include <gtest/gtest.h>

#include "media_engine/session/simulcast_description.h"

namespace vexo {
namespace {

TEST(StreamParamsTest, PrimarySsrcs) {
  StreamParams empty;
  std::vector<uint32_t> out;
  empty.CollectPrimarySsrcs(&out);
  EXPECT_EQ((std::vector<uint32_t>{0}), out);

  StreamParams sp;
  sp.ssrcs = {1, 2, 3};
  sp.ssrc_groups = {SsrcGroup("SIM", {}), SsrcGroup("SIM", {2, 3})};
  out.clear();
  sp.CollectPrimarySsrcs(&out);
  EXPECT_EQ((std::vector<uint32_t>{2, 3}), out);
  sp.ssrc_groups = {SsrcGroup("SIM", {})};
  out.clear();
  sp.CollectPrimarySsrcs(&out);
  EXPECT_EQ((std::vector<uint32_t>{1}), out);
}

TEST(StreamParamsTest, SecondarySsrcs) {
  StreamParams sp;
  sp.ssrcs = {1};
  EXPECT_FALSE(sp.AddSecondarySsrc("FID", 5, 6));
  EXPECT_EQ(1u, sp.ssrcs.size());
  sp.ssrcs = {5};
  EXPECT_TRUE(sp.AddSecondarySsrc("FID", 5, 6));
  EXPECT_EQ((std::vector<uint32_t>{5, 6}), sp.ssrcs);
  EXPECT_EQ(SsrcGroup("FID", {5, 6}), sp.ssrc_groups.back());

  StreamParams groups;
  groups.ssrc_groups = {SsrcGroup("FID", {2, 5}), SsrcGroup("FID", {1, 4})};
  uint32_t secondary = 0;
  EXPECT_TRUE(groups.FindSecondarySsrc("FID", 1, &secondary));
  EXPECT_EQ(4u, secondary);
  groups.ssrc_groups = {SsrcGroup("FID", {1})};
  EXPECT_FALSE(groups.FindSecondarySsrc("FID", 1, &secondary));
}

TEST(StreamParamsTest, EqualityTreatsRidsAsMultiset) {
  StreamParams a;
  a.ssrcs = {1, 2};
  a.set_stream_ids({"s1", "s2"});
  a.rids = {RidDescription("1", RidDirection::kSend),
            RidDescription("2", RidDirection::kSend),
            RidDescription("3", RidDirection::kSend)};
  StreamParams b = a;
  b.rids = {a.rids[2], a.rids[0], a.rids[1]};
  b.content_type = 2;
  EXPECT_EQ(a, b);
  // Same size, different multiset.
  b.rids = {a.rids[0], a.rids[0], a.rids[1]};
  EXPECT_NE(a, b);
  // One unequal pair left after the common prefix.
  b.rids = {a.rids[0], a.rids[1], RidDescription("4", RidDirection::kSend)};
  EXPECT_NE(a, b);
  b = a;
  b.ssrcs = {2, 1};
  EXPECT_NE(a, b);
  b = a;
  b.set_stream_ids({"s2", "s1"});
  EXPECT_NE(a, b);
}

// RFC 8853 and RFC 8851 values.
TEST(SimulcastDescriptionTest, SimulcastValues) {
  auto spec = ParseSimulcastSpec("send 1,2;3");
  ASSERT_TRUE(spec.ok());
  EXPECT_EQ(2u, spec.value().send.size());
  EXPECT_TRUE(spec.value().receive.IsEmpty());
  EXPECT_EQ("send 1,2;3", SerializeSimulcastSpec(spec.value()));

  spec = ParseSimulcastSpec("recv 4 send 5");
  ASSERT_TRUE(spec.ok());
  EXPECT_EQ("send 5 recv 4", SerializeSimulcastSpec(spec.value()));

  spec = ParseSimulcastSpec("send   ~~a");
  ASSERT_TRUE(spec.ok());
  EXPECT_EQ("~a", spec.value().send.At(0)[0].rid);
  EXPECT_TRUE(spec.value().send.At(0)[0].paused);

  // RFC 8853 section 5.1 example.
  spec = ParseSimulcastSpec("send 1;~4;5 recv 2;3");
  ASSERT_TRUE(spec.ok());
  EXPECT_EQ(3u, spec.value().send.size());
  EXPECT_EQ(2u, spec.value().receive.size());

  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {
      {"send 1 send 2", "Valid values: send / recv."},
      {"SEND 1", "Valid values: send / recv."},
      {"send", "Must have one or two <direction, streams> pairs."},
      {"send 1 recv", "Must have one or two <direction, streams> pairs."},
      {"send 1;;2", "Simulcast alternative layer list is empty."},
      {"send ;1", "Simulcast alternative layer list is empty."},
      {"send 1,,2", "Rid must not be empty."},
      {"send ~", "Rid must not be empty."},
  };
  for (const auto& b : bad) {
    auto r = ParseSimulcastSpec(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_EQ(RTCErrorType::SYNTAX_ERROR, r.error().type());
    EXPECT_STREQ(b.message, r.error().message()) << b.text;
  }
}

TEST(SimulcastDescriptionTest, RidValues) {
  auto rid = ParseRidDescription("f send");
  ASSERT_TRUE(rid.ok());
  EXPECT_EQ("f send", SerializeRidDescription(rid.value()));

  // RFC 8851 example.
  rid = ParseRidDescription("5 send pt=99,102;max-br=64000;max-width=1280");
  ASSERT_TRUE(rid.ok());
  EXPECT_EQ((std::vector<int>{99, 102}), rid.value().payload_types);
  EXPECT_EQ("1280", rid.value().restrictions["max-width"]);

  rid = ParseRidDescription("h recv pt=97,96;max-width=640;depend");
  ASSERT_TRUE(rid.ok());
  EXPECT_EQ("h recv pt=97,96;depend;max-width=640",
            SerializeRidDescription(rid.value()));
  rid = ParseRidDescription("a send max-width=10");
  ASSERT_TRUE(rid.ok());
  EXPECT_EQ("a send max-width=10", SerializeRidDescription(rid.value()));
  rid = ParseRidDescription("a send =5");
  ASSERT_TRUE(rid.ok());
  EXPECT_EQ("", rid.value().restrictions["5"]);
  rid = ParseRidDescription("a send pt=-1");
  ASSERT_TRUE(rid.ok());

  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {
      {"a", "RID Description must contain <RID> <direction>."},
      {"a send b c", "Invalid RID Description format. Too many arguments."},
      {"a sendrecv", "Invalid RID direction. Supported values: send / recv."},
      {"a send ;;", "Invalid RID restriction list: ;;"},
      {"a send x=1=2", "Invalid format for restriction: x=1=2"},
      {"a send max-width=1;pt=96",
       "Payload list must appear first in the restrictions."},
      {"a send pt=96;pt=97", "Multiple pt= found in RID Description."},
      {"a send pt=", "Payload list must have at least one value."},
      {"a send pt=,,", "Payload list must have at least one value."},
      {"a send pt=x", "Invalid payload type: x"},
      {"a send pt=96,96", "Duplicate payload type in list: 96"},
      {"a send max-width=1;max-width=2",
       "Duplicate restriction specified: max-width"},
  };
  for (const auto& b : bad) {
    auto r = ParseRidDescription(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_STREQ(b.message, r.error().message()) << b.text;
  }
}

}  // namespace
}  // namespace vexo
