// Acknowledgement and event bodies of the room's signaling: the JSON parse
// and every acknowledgement and event class reading the same body, plus the
// room core's user and stream records.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  Json::Value body;
  if (!vexo::ParseJsonObject(text, size, &body))
    return 0;
  for (int32_t kind = 0; kind <= 34; ++kind) {
    if (std::shared_ptr<vexo::SignalingAck> ack = vexo::MakeSignalingAck(kind))
      ack->Parse(body);
    if (std::shared_ptr<vexo::SignalingEvent> event =
            vexo::MakeSignalingEvent(kind))
      event->Parse(body);
  }
  vexo::ParseUserRecord(body);
  vexo::ParseStreamRecord(body);
  const Json::Value& list = vexo::JsonMember(body, "streams");
  if (list.isArray()) {
    for (const Json::Value& item : list)
      vexo::ParseStreamRecord(item);
  }
  return 0;
}
