// The direct messages a peer sends over the P2P path ("p2pDirectMessage":
// ping, pong, change notices, connectivity checks with link statistics,
// probe starts) as the session reads them. A record that reads writes a
// document that reads back to the same record.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "room/p2p/p2p_session.h"

namespace {

std::string Written(const vexo::P2PDirectMessage& message) {
  Json::Value value;
  message.ToJson(&value);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value value;
  Json::Reader reader;
  if (!reader.parse(text, value) || !value.isObject())
    return 0;
  const int32_t type = vexo::ReadDirectMessageType(value);
  if (type > vexo::kP2PDirectInvalid)
    __builtin_trap();
  std::unique_ptr<vexo::P2PDirectMessage> message =
      vexo::MakeDirectMessage(value);
  if (!message)
    return 0;
  if (message->messageType < 0 ||
      message->messageType >= vexo::kP2PDirectInvalid)
    __builtin_trap();
  // The unsigned members are read as signed 32-bit numbers (what peers
  // send), so a record's own text may read back with a default once; from
  // then on writing and reading changes nothing.
  Json::Value again_value;
  message->ToJson(&again_value);
  std::unique_ptr<vexo::P2PDirectMessage> again =
      vexo::MakeDirectMessage(again_value);
  if (!again)
    __builtin_trap();
  Json::Value third_value;
  again->ToJson(&third_value);
  std::unique_ptr<vexo::P2PDirectMessage> third =
      vexo::MakeDirectMessage(third_value);
  if (!third || Written(*third) != Written(*again))
    __builtin_trap();
  return 0;
}
