#include "stats/message_parser.h"

#include <utility>

#include "base/rtc/json.h"
#include "base/rtc/logging.h"

namespace vexo {

namespace {
constexpr char kMessageParserFile[] = "message_parser";
constexpr char kMessageParserJsonType[] = "application/json";
}  // namespace

bool ParseConfigJson(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  Json::Value value;
  bool ok = false;
  try {
    ok = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  } catch (const std::exception&) {
    ok = false;
  }
  if (ok && out)
    *out = std::move(value);
  return ok;
}

std::unique_ptr<JoinRoomConfig> JoinRoomMessage::config() const {
  auto config = std::make_unique<JoinRoomConfig>();
  rtc::GetStringFromJsonObject(document(), "targetCodec",
                               &config->target_codec);
  rtc::GetStringFromJsonObject(document(), "targetAudioCodec",
                               &config->target_audio_codec);
  return config;
}

void* JoinRoomMessage::payload() const {
  return config().release();
}

std::unique_ptr<ChangeCodecConfig> ChangeCodecMessage::config() const {
  auto config = std::make_unique<ChangeCodecConfig>();
  Json::Value body;
  if (rtc::GetValueFromJsonObject(document(), "body", &body) &&
      body.isObject()) {
    rtc::GetStringFromJsonObject(body, "codec", &config->codec);
    rtc::GetStringFromJsonObject(body, "media", &config->media);
  }
  return config;
}

void* ChangeCodecMessage::payload() const {
  return config().release();
}

std::unique_ptr<ParsedConfigMessage> MessageParser::Parse(
    const ConfigMessage& message) const {
  if (message.content_type != kMessageParserJsonType)
    return nullptr;
  return ParseJson(message);
}

std::string MessageParser::Describe(const ConfigMessage& message) const {
  if (message.content_type != kMessageParserJsonType)
    return std::string();
  return DescribeJson(message);
}

std::unique_ptr<ParsedConfigMessage> MessageParser::ParseJson(
    const ConfigMessage& message) const {
  if (message.body.empty()) {
    RTC_LOG_FILE_LINE_M(::rtc::LM_ENGINE, ::rtc::LS_INFO, kMessageParserFile,
                        19)
        << "empty message";
    return nullptr;
  }
  Json::Value document;
  if (!ParseConfigJson(message.body, &document)) {
    RTC_LOG_FILE_LINE_M(::rtc::LM_ENGINE, ::rtc::LS_ERROR, kMessageParserFile,
                        25)
        << "Parse json message failed: " << message.body;
    return nullptr;
  }
  if (message.name == "joinRoom")
    return std::make_unique<JoinRoomMessage>(std::move(document));
  std::string type;
  rtc::GetStringFromJsonObject(document, "type", &type);
  if (type == "changeCodec")
    return std::make_unique<ChangeCodecMessage>(std::move(document));
  return nullptr;
}

std::string MessageParser::DescribeJson(const ConfigMessage& message) const {
  return "Json msg from: " + message.source + ", " + message.body;
}

}  // namespace vexo
