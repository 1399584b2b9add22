#include "stats/message_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtc/logging.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace message_parser_test {

using ParserLogLines = rtc::test::CapturingLogSink;

ConfigMessage Json(const std::string& name, const std::string& body) {
  return ConfigMessage(name, body, "application/json", "signalserver");
}

TEST(MessageParserTest, JoinRoomReadsTopLevelCodecs) {
  MessageParser parser;
  auto parsed = parser.Parse(
      Json("joinRoom", R"({"targetCodec":"h264","type":"changeCodec"})"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(2001, parsed->msg_id());
  std::unique_ptr<JoinRoomConfig> config(
      static_cast<JoinRoomConfig*>(parsed->payload()));
  EXPECT_EQ("h264", config->target_codec);
  EXPECT_EQ("", config->target_audio_codec);
}

TEST(MessageParserTest, ChangeCodecPayloadTable) {
  struct Case {
    const char* body;
    const char* codec;
    const char* media;
  };
  const Case cases[] = {
      {R"({"type":"changeCodec","body":{"codec":"h264","media":"video"}})",
       "h264", "video"},
      {R"({"type":"changeCodec"})", "", ""},
      {R"({"type":"changeCodec","body":"text"})", "", ""},
      {R"({"type":"changeCodec","body":{"codec":96,"media":"audio"}})", "96",
       "audio"},
  };
  MessageParser parser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto parsed = parser.Parse(Json("updateAudioConfig", c.body));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(2002, parsed->msg_id());
    std::unique_ptr<ChangeCodecConfig> config(
        static_cast<ChangeCodecConfig*>(parsed->payload()));
    EXPECT_EQ(c.codec, config->codec);
    EXPECT_EQ(c.media, config->media);
  }
}

TEST(MessageParserTest, RefusalsAndTheirLogLines) {
  MessageParser parser;
  {
    ParserLogLines log;
    EXPECT_FALSE(parser.Parse(Json("x", R"({"type":"other"})")));
    EXPECT_EQ(0u, log.lines().size());
  }
  {
    ParserLogLines log;
    EXPECT_FALSE(parser.Parse(Json("x", "")));
    EXPECT_TRUE(log.Contains("empty message"));
  }
  {
    ParserLogLines log;
    EXPECT_FALSE(parser.Parse(Json("joinRoom", "{")));
    EXPECT_TRUE(log.Contains("Parse json message failed: {"));
  }
  {
    ParserLogLines log;
    ConfigMessage charset("joinRoom", "{}", "application/json; charset=utf-8",
                          "signalserver");
    EXPECT_FALSE(parser.Parse(charset));
    EXPECT_EQ("", parser.Describe(charset));
    EXPECT_EQ(0u, log.lines().size());
  }
}

TEST(MessageParserTest, DescribeJoinsSourceAndBody) {
  MessageParser parser;
  EXPECT_EQ("Json msg from: signalserver, {\"a\":1}",
            parser.Describe(Json("joinRoom", "{\"a\":1}")));
}

TEST(MessageParserTest, PayloadOutlivesMessage) {
  MessageParser parser;
  std::unique_ptr<JoinRoomConfig> config;
  {
    auto parsed =
        parser.Parse(Json("joinRoom", R"({"targetAudioCodec":"opus"})"));
    ASSERT_TRUE(parsed);
    config.reset(static_cast<JoinRoomConfig*>(parsed->payload()));
  }
  EXPECT_EQ("opus", config->target_audio_codec);
}

}  // namespace message_parser_test
}  // namespace vexo
