// Acknowledgement and event bodies of the room's signaling: the JSON parse,
// the join acknowledgement and the user and stream records read from it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "room/signaling_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  auto message = vexo::ParseSignalingMessage(1, text, size);
  vexo::JoinRoomAck ack = vexo::ParseJoinRoomAck(*message, "me");
  (void)ack;
  vexo::ParseUserRecord(message->body);
  vexo::ParseStreamRecord(message->body);
  const Json::Value& list = vexo::JsonMember(message->body, "streams");
  if (list.isArray()) {
    for (const Json::Value& item : list)
      vexo::ParseStreamRecord(item);
  }
  return 0;
}
