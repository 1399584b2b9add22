// The parser of the configuration messages that the server sends to the
// peer connection factory. A message whose body is JSON becomes a typed
// control message: a join-room message (2001) carrying the target codecs, or
// a codec change (2002) carrying a codec and a media kind. Anything else
// gives null.
//
// The parser keeps no state and takes no lock: any thread may call it, each
// call working on its own document. It never throws.
#ifndef STATS_MESSAGE_PARSER_H_
#define STATS_MESSAGE_PARSER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <json/json.h>

namespace vexo {

// A configuration message: its kind ("joinRoom", "updateAudioConfig"), its
// body, the body's content type ("application/json") and who sent it
// ("signalserver").
struct ConfigMessage {
  ConfigMessage() = default;
  // A JSON message.
  ConfigMessage(std::string name, std::string body, std::string source)
      : name(std::move(name)),
        body(std::move(body)),
        content_type("application/json"),
        source(std::move(source)) {}
  ConfigMessage(std::string name,
                std::string body,
                std::string content_type,
                std::string source)
      : name(std::move(name)),
        body(std::move(body)),
        content_type(std::move(content_type)),
        source(std::move(source)) {}

  std::string name;
  std::string body;
  std::string content_type;
  std::string source;
};

// Payload of a join-room message; a missing key leaves its text empty.
class JoinRoomConfig {
 public:
  virtual ~JoinRoomConfig() = default;
  std::string target_codec;
  std::string target_audio_codec;
};

// Payload of a codec change, read from the object "body" of the document.
class ChangeCodecConfig {
 public:
  virtual ~ChangeCodecConfig() = default;
  std::string codec;
  std::string media;
};

// A parsed message; owns the JSON document its body was parsed into.
class ParsedConfigMessage {
 public:
  static constexpr int32_t kJoinRoom = 2001;
  static constexpr int32_t kChangeCodec = 2002;

  virtual ~ParsedConfigMessage() = default;
  virtual int32_t msg_id() const = 0;
  // A new payload owned by the caller (JoinRoomConfig or ChangeCodecConfig
  // after msg_id), independent of this message.
  virtual void* payload() const = 0;

 protected:
  explicit ParsedConfigMessage(Json::Value document)
      : document_(std::move(document)) {}
  const Json::Value& document() const { return document_; }

 private:
  Json::Value document_;
};

class JoinRoomMessage : public ParsedConfigMessage {
 public:
  explicit JoinRoomMessage(Json::Value document)
      : ParsedConfigMessage(std::move(document)) {}
  int32_t msg_id() const override { return kJoinRoom; }
  void* payload() const override;
  // The typed form of payload.
  std::unique_ptr<JoinRoomConfig> config() const;
};

class ChangeCodecMessage : public ParsedConfigMessage {
 public:
  explicit ChangeCodecMessage(Json::Value document)
      : ParsedConfigMessage(std::move(document)) {}
  int32_t msg_id() const override { return kChangeCodec; }
  void* payload() const override;
  std::unique_ptr<ChangeCodecConfig> config() const;
};

// The generic parser, through which the factory holds the parser.
class ConfigMessageParserInterface {
 public:
  virtual ~ConfigMessageParserInterface() = default;
  // Null unless the content type is exactly "application/json" and the body
  // is a join-room or codec-change message.
  virtual std::unique_ptr<ParsedConfigMessage> Parse(
      const ConfigMessage& message) const = 0;
  // "Json msg from: <source>, <body>" for JSON content, else empty.
  virtual std::string Describe(const ConfigMessage& message) const = 0;
};

// The parser of messages already known to hold JSON.
class JsonConfigMessageParser {
 public:
  virtual ~JsonConfigMessageParser() = default;
  // Logs "empty message" for an empty body and "Parse json message failed: "
  // with the body for text that is not JSON; both give null.
  virtual std::unique_ptr<ParsedConfigMessage> ParseJson(
      const ConfigMessage& message) const = 0;
  virtual std::string DescribeJson(const ConfigMessage& message) const = 0;
};

class MessageParser : public ConfigMessageParserInterface,
                      public JsonConfigMessageParser {
 public:
  MessageParser() = default;
  std::unique_ptr<ParsedConfigMessage> Parse(
      const ConfigMessage& message) const override;
  std::string Describe(const ConfigMessage& message) const override;
  std::unique_ptr<ParsedConfigMessage> ParseJson(
      const ConfigMessage& message) const override;
  std::string DescribeJson(const ConfigMessage& message) const override;
};

using ConfigMessageParser = MessageParser;

// True when `text` parses as one JSON document (any kind of value) with the
// parser's reader settings. Never throws.
bool ParseConfigJson(const std::string& text, Json::Value* out);

}  // namespace vexo

#endif  // STATS_MESSAGE_PARSER_H_
