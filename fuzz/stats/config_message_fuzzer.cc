// Configuration message bodies of any content through the parser, under both
// message names that select a different path; payloads are read out too.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "stats/message_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  vexo::MessageParser parser;
  for (const char* name : {"joinRoom", "updateAudioConfig"}) {
    vexo::ConfigMessage message(name, body, "signalserver");
    parser.Describe(message);
    std::unique_ptr<vexo::ParsedConfigMessage> parsed = parser.Parse(message);
    if (!parsed)
      continue;
    if (parsed->msg_id() == vexo::ParsedConfigMessage::kJoinRoom) {
      std::unique_ptr<vexo::JoinRoomConfig> config(
          static_cast<vexo::JoinRoomConfig*>(parsed->payload()));
    } else {
      std::unique_ptr<vexo::ChangeCodecConfig> config(
          static_cast<vexo::ChangeCodecConfig*>(parsed->payload()));
    }
  }
  return 0;
}
