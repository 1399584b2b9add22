#include "pc/data_channel/sctp_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace sctp_utils_test {

rtc::CopyOnWriteBuffer Octets(const std::vector<uint8_t>& octets) {
  return rtc::CopyOnWriteBuffer(octets.data(), octets.size());
}

std::vector<uint8_t> ToVector(const rtc::CopyOnWriteBuffer& buffer) {
  return std::vector<uint8_t>(buffer.cdata(), buffer.cdata() + buffer.size());
}

TEST(SctpUtilsTest, ChatLabelGivesTheSixteenOctetOpen) {
  DataChannelInit config;
  rtc::CopyOnWriteBuffer out;
  ASSERT_TRUE(WriteOpenMessage("chat", config, &out));
  EXPECT_EQ(
      (std::vector<uint8_t>{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x04, 0x00, 0x00, 0x63, 0x68, 0x61, 0x74}),
      ToVector(out));
}

TEST(SctpUtilsTest, ChannelTypeAndParameterFollowTheConfiguration) {
  struct Case {
    bool ordered;
    int32_t max_retransmits;
    int32_t max_retransmit_time;
    uint8_t channel_type;
    uint32_t param;
  };
  const Case cases[] = {
      {true, -1, -1, 0x00, 0},    {false, -1, -1, 0x80, 0},
      {true, 3, -1, 0x01, 3},     {false, 3, -1, 0x81, 3},
      {true, -1, 500, 0x02, 500}, {false, -1, 500, 0x82, 500},
      {true, 2, 100, 0x01, 2},    {true, 0, -1, 0x01, 0},
      {true, -1, 0, 0x02, 0},     {false, 65536, -1, 0x81, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "ordered " << c.ordered << " rtx " << c.max_retransmits
                 << " time " << c.max_retransmit_time);
    DataChannelInit config;
    config.ordered = c.ordered;
    config.maxRetransmits = c.max_retransmits;
    config.maxRetransmitTime = c.max_retransmit_time;
    config.protocol = "proto";
    rtc::CopyOnWriteBuffer out;
    ASSERT_TRUE(WriteOpenMessage("lbl", config, &out));
    std::vector<uint8_t> octets = ToVector(out);
    ASSERT_EQ(12u + 3 + 5, octets.size());
    EXPECT_EQ(0x03, octets[0]);
    EXPECT_EQ(c.channel_type, octets[1]);
    EXPECT_EQ(0, octets[2]);
    EXPECT_EQ(0, octets[3]);
    uint32_t param = (uint32_t{octets[4]} << 24) | (uint32_t{octets[5]} << 16) |
                     (uint32_t{octets[6]} << 8) | octets[7];
    EXPECT_EQ(c.param, param);
    EXPECT_EQ("lblproto", std::string(octets.begin() + 12, octets.end()));

    // And back: the parser restores what the writer chose.
    std::string label;
    DataChannelInit parsed;
    parsed.id = 7;
    ASSERT_TRUE(ParseOpenMessage(out, &label, &parsed));
    EXPECT_EQ("lbl", label);
    EXPECT_EQ("proto", parsed.protocol);
    EXPECT_EQ(c.ordered, parsed.ordered);
    EXPECT_EQ(7, parsed.id);  // Not the parser's field.
    if (c.max_retransmits >= 0) {
      EXPECT_EQ(c.max_retransmits, parsed.maxRetransmits);
      EXPECT_EQ(-1, parsed.maxRetransmitTime);
    } else {
      EXPECT_EQ(-1, parsed.maxRetransmits);
      EXPECT_EQ(c.max_retransmit_time, parsed.maxRetransmitTime);
    }
  }
}

TEST(SctpUtilsTest, ParsedChannelTypesAndParameters) {
  struct Case {
    uint8_t channel_type;
    uint32_t param;
    bool ordered;
    int32_t max_retransmits;
    int32_t max_retransmit_time;
  };
  const Case cases[] = {
      {0x00, 9, true, -1, -1},
      {0x80, 9, false, -1, -1},
      {0x01, 4, true, 4, -1},
      {0x81, 4, false, 4, -1},
      {0x02, 250, true, -1, 250},
      {0x82, 250, false, -1, 250},
      // Unknown types are ordered and reliable.
      {0x05, 9, true, -1, -1},
      {0x90, 9, true, -1, -1},
      {0x83, 9, true, -1, -1},
      // The parameter is kept bit for bit.
      {0x01, 0xFFFFFFFF, true, -1, -1},
      {0x01, 0x80000000, true, INT32_MIN, -1},
      {0x02, 0xFFFFFFFE, true, -1, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.channel_type));
    rtc::CopyOnWriteBuffer message = Octets(
        {0x03, c.channel_type, 0x12, 0x34, static_cast<uint8_t>(c.param >> 24),
         static_cast<uint8_t>(c.param >> 16),
         static_cast<uint8_t>(c.param >> 8), static_cast<uint8_t>(c.param),
         0x00, 0x01, 0x00, 0x00, 'a'});
    std::string label;
    DataChannelInit config;
    config.maxRetransmits = 77;
    config.maxRetransmitTime = 77;
    ASSERT_TRUE(ParseOpenMessage(message, &label, &config));
    EXPECT_EQ("a", label);
    EXPECT_EQ(c.ordered, config.ordered);
    EXPECT_EQ(c.max_retransmits, config.maxRetransmits);
    EXPECT_EQ(c.max_retransmit_time, config.maxRetransmitTime);
  }
}

TEST(SctpUtilsTest, TruncatedOpenMessagesFailWithTheirLogLine) {
  const std::vector<uint8_t> full = {0x03, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x02,
                                     0x00, 0x01, 'h',  'i',  'p'};
  struct Case {
    size_t length;
    const char* log;
  };
  const Case cases[] = {
      {0, "Could not read OPEN message type."},
      {1, "Could not read OPEN message channel type."},
      {2, "Could not read OPEN message reliabilility prioirty."},
      {3, "Could not read OPEN message reliabilility prioirty."},
      {4, "Could not read OPEN message reliabilility param."},
      {7, "Could not read OPEN message reliabilility param."},
      {8, "Could not read OPEN message label length."},
      {9, "Could not read OPEN message label length."},
      {10, "Could not read OPEN message protocol length."},
      {11, "Could not read OPEN message protocol length."},
      {12, "Could not read OPEN message label"},
      {13, "Could not read OPEN message label"},
      {14, "Could not read OPEN message protocol."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    rtc::test::CapturingLogSink log;
    std::string label = "keep";
    DataChannelInit config;
    config.protocol = "keep";
    EXPECT_FALSE(ParseOpenMessage(rtc::CopyOnWriteBuffer(full.data(), c.length),
                                  &label, &config));
    EXPECT_TRUE(log.Contains(c.log));
    EXPECT_TRUE(log.Contains("sctp_utils"));
    // A failed parse leaves the outputs alone.
    EXPECT_EQ("keep", label);
    EXPECT_EQ("keep", config.protocol);
  }
  // The whole message, and the same with trailing octets, parse.
  std::vector<uint8_t> longer = full;
  longer.push_back(0xEE);
  for (const std::vector<uint8_t>& octets : {full, longer}) {
    std::string label;
    DataChannelInit config;
    ASSERT_TRUE(ParseOpenMessage(Octets(octets), &label, &config));
    EXPECT_EQ("hi", label);
    EXPECT_EQ("p", config.protocol);
  }
}

TEST(SctpUtilsTest, WrongMessageTypes) {
  {
    rtc::test::CapturingLogSink log;
    EXPECT_FALSE(ParseOpenMessage(
        Octets({0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), nullptr, nullptr));
    EXPECT_TRUE(
        log.Contains("Data Channel OPEN message of unexpected type: 2"));
  }
  {
    rtc::test::CapturingLogSink log;
    EXPECT_FALSE(ParseOpenAckMessage(Octets({0x03})));
    EXPECT_TRUE(
        log.Contains("Data Channel OPEN_ACK message of unexpected type: 3"));
  }
  {
    rtc::test::CapturingLogSink log;
    EXPECT_FALSE(ParseOpenAckMessage(rtc::CopyOnWriteBuffer()));
    EXPECT_TRUE(log.Contains("Could not read OPEN_ACK message type."));
  }
  EXPECT_TRUE(ParseOpenAckMessage(Octets({0x02, 0xFF})));
}

TEST(SctpUtilsTest, IsOpenMessage) {
  {
    rtc::test::CapturingLogSink log;
    EXPECT_FALSE(IsOpenMessage(Octets({0x02})));
    EXPECT_FALSE(log.Contains("Could not read"));
  }
  {
    rtc::test::CapturingLogSink log;
    EXPECT_FALSE(IsOpenMessage(rtc::CopyOnWriteBuffer()));
    EXPECT_TRUE(log.Contains("Could not read OPEN message type."));
  }
  EXPECT_TRUE(IsOpenMessage(Octets({0x03})));
}

TEST(SctpUtilsTest, OpenAckIsOneOctetReplacingTheBuffer) {
  rtc::CopyOnWriteBuffer out = Octets({9, 9, 9});
  WriteOpenAckMessage(&out);
  EXPECT_EQ(std::vector<uint8_t>{0x02}, ToVector(out));
}

TEST(SctpUtilsTest, OverlongLabelOrProtocolIsRefusedBeforeWriting) {
  const std::string longest(kMaxOpenFieldLength, 'x');
  const std::string too_long(kMaxOpenFieldLength + 1, 'x');
  DataChannelInit config;
  rtc::CopyOnWriteBuffer out = Octets({1});
  EXPECT_FALSE(WriteOpenMessage(too_long, config, &out));
  EXPECT_EQ(std::vector<uint8_t>{1}, ToVector(out));
  config.protocol = too_long;
  EXPECT_FALSE(WriteOpenMessage("a", config, &out));

  config.protocol = longest;
  ASSERT_TRUE(WriteOpenMessage(longest, config, &out));
  ASSERT_EQ(12 + 2 * kMaxOpenFieldLength, out.size());
  std::string label;
  DataChannelInit parsed;
  ASSERT_TRUE(ParseOpenMessage(out, &label, &parsed));
  EXPECT_EQ(longest, label);
  EXPECT_EQ(longest, parsed.protocol);
}

}  // namespace sctp_utils_test
}  // namespace vexo
