// The telemetry envelope and the event messages: the byte examples of the
// schema and the rules of the event oneof when records are parsed and
// merged (last member wins, a repeated member is merged, unused numbers and
// wrong wire types are kept as unknown fields).
#include "rtc/util/logsdk/proto/log_wrapper.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace log_wrapper_test {

std::string Bytes(std::initializer_list<int> octets) {
  std::string out;
  for (int o : octets)
    out.push_back(static_cast<char>(o));
  return out;
}

TEST(LogWrapperTest, ByteExamplesOfTheSchema) {
  LogWrapper empty;
  EXPECT_EQ(empty.SerializeAsString(), "");
  ASSERT_TRUE(empty.ParseFromString(""));
  EXPECT_FALSE(empty.has_common());
  EXPECT_EQ(empty.event_case(), LogWrapper::EVENT_NOT_SET);

  LogWrapper header_only;
  header_only.mutable_common();
  EXPECT_EQ(header_only.SerializeAsString(), Bytes({0x0A, 0x00}));
  LogWrapper back;
  ASSERT_TRUE(back.ParseFromString(Bytes({0x0A, 0x00})));
  EXPECT_TRUE(back.has_common());
  EXPECT_EQ(back.event_case(), LogWrapper::EVENT_NOT_SET);

  RtcSdkApiCallMessage call;
  call.set_sdk_api_name("JoinRoom");
  EXPECT_EQ(call.SerializeAsString(), Bytes({0xCA, 0x1F, 0x08}) + "JoinRoom");

  // Key 0 is written: tag 0x48, then 0x00.
  Common common;
  common.set_event_key(COMMON_EVENTKEY_RTC_SDK_API_CALL);
  EXPECT_EQ(common.SerializeAsString(), Bytes({0x48, 0x00}));

  // A float of 1.0 after its tag (field 768: 0x85 0x30).
  RtcMediaStatisticsMessage media;
  media.set_cpu_app_usage(1.0f);
  EXPECT_EQ(media.SerializeAsString(),
            Bytes({0x85, 0x30, 0x00, 0x00, 0x80, 0x3F}));

  // Field 28 takes two tag octets.
  LogWrapper publish;
  publish.mutable_rtc_publish();
  EXPECT_EQ(publish.SerializeAsString(), Bytes({0xE2, 0x01, 0x00}));
}

TEST(LogWrapperTest, EveryMemberIsItsEventKeyPlusTwo) {
  int members = 0;
  for (int number = 2; number <= 80; ++number) {
    // A member with an empty body at `number`.
    const std::string bytes =
        (number < 16 ? Bytes({number << 3 | 2})
                     : Bytes({(number << 3 | 2) & 0x7F | 0x80,
                              (number << 3 | 2) >> 7})) +
        Bytes({0x00});
    LogWrapper envelope;
    ASSERT_TRUE(envelope.ParseFromString(bytes)) << number;
    if (envelope.event_case() == LogWrapper::EVENT_NOT_SET)
      continue;
    ++members;
    EXPECT_EQ(envelope.event_case(), number);
    EXPECT_TRUE(EventKey_IsValid(number - 2)) << number;
  }
  EXPECT_EQ(members, 70);
  for (int unused : {6, 7, 18, 33, 34, 40, 41, 50, 58})
    EXPECT_FALSE(EventKey_IsValid(unused - 2)) << unused;
}

TEST(LogWrapperTest, ParsingFollowsTheOneofRules) {
  RtcPublishMessage publish;
  publish.set_stream_id("a");
  publish.set_elapsed(1);
  RtcSubscribeMessage subscribe;
  subscribe.set_stream_id("b");
  const std::string p = Bytes({0xE2, 0x01}) +
                        Bytes({static_cast<int>(publish.ByteSizeLong())}) +
                        publish.SerializeAsString();
  const std::string s = Bytes({0xEA, 0x01}) +
                        Bytes({static_cast<int>(subscribe.ByteSizeLong())}) +
                        subscribe.SerializeAsString();

  struct Case {
    const char* what;
    std::string bytes;
    int expected_case;
  };
  RtcPublishMessage later;
  later.set_elapsed(2);
  later.set_message("m");
  const std::string p2 = Bytes({0xE2, 0x01}) +
                         Bytes({static_cast<int>(later.ByteSizeLong())}) +
                         later.SerializeAsString();
  const Case cases[] = {
      {"publish then subscribe", p + s, 29},
      {"subscribe then publish", s + p, 28},
      {"publish twice", p + p2, 28},
      // Unused number 6, length-delimited: an unknown field.
      {"unused number", Bytes({0x32, 0x01, 0x08}), 0},
      // Member 28 with wire type 0: unknown, the member stays unset.
      {"wire type 0", Bytes({0xE0, 0x01, 0x05}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogWrapper envelope;
    ASSERT_TRUE(envelope.ParseFromString(c.bytes));
    EXPECT_EQ(envelope.event_case(), c.expected_case);
  }
  LogWrapper twice;
  ASSERT_TRUE(twice.ParseFromString(p + p2));
  // Merged: the later singular values win, the others stay.
  EXPECT_EQ(twice.rtc_publish().stream_id(), "a");
  EXPECT_EQ(twice.rtc_publish().elapsed(), 2);
  EXPECT_EQ(twice.rtc_publish().message(), "m");

  // Unknown fields are written back after the known ones.
  LogWrapper unknown;
  ASSERT_TRUE(unknown.ParseFromString(Bytes({0x32, 0x01, 0x08, 0x0A, 0x00})));
  EXPECT_EQ(unknown.SerializeAsString(), Bytes({0x0A, 0x00, 0x32, 0x01, 0x08}));

  // A text that is not UTF-8 fails the whole parse.
  RtcErrorMessage bad;
  bad.set_message(std::string("\xC3\x28", 2));
  LogWrapper holder;
  *holder.mutable_rtc_error() = bad;
  const std::string written = holder.SerializeAsString();
  EXPECT_NE(written.find(std::string("\xC3\x28", 2)), std::string::npos);
  LogWrapper reparsed;
  EXPECT_FALSE(reparsed.ParseFromString(written));
}

TEST(LogWrapperTest, MergingReplacesADifferentMember) {
  LogWrapper target;
  target.mutable_rtc_publish()->set_stream_id("p");
  LogWrapper error;
  error.mutable_rtc_error()->set_message("e");
  target.MergeFrom(error);
  EXPECT_EQ(target.event_case(), LogWrapper::kRtcError);
  EXPECT_EQ(target.rtc_error().message(), "e");

  LogWrapper no_member;
  no_member.mutable_common()->set_device_id("d");
  target.MergeFrom(no_member);
  EXPECT_EQ(target.event_case(), LogWrapper::kRtcError);
  EXPECT_EQ(target.common().device_id(), "d");

  LogWrapper same;
  same.mutable_rtc_error()->set_error_code(3);
  target.MergeFrom(same);
  EXPECT_EQ(target.rtc_error().message(), "e");
  EXPECT_EQ(target.rtc_error().error_code(), 3);

  target.CopyFrom(target);
  EXPECT_EQ(target.rtc_error().error_code(), 3);
  target.Clear();
  EXPECT_FALSE(target.has_common());
  EXPECT_EQ(target.event_case(), LogWrapper::EVENT_NOT_SET);
}

}  // namespace log_wrapper_test
}  // namespace vexo
