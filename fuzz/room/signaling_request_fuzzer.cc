// Texts of outside origin that the signaling requests embed: the control
// message of a join (the application's or the server's configuration), a
// transcoding control message body, and the text of a custom message. Every
// request writes a body that parses back as a JSON object (or, for a control
// message that is not an object, as what it was).
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "room/signaling/signaling_request.h"

namespace {

bool ParsesBack(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vexo::JoinRoomRequest join;
  join.roomId = "room";
  join.controlMessage = text;
  if (!ParsesBack(join.ToJsonText()))
    __builtin_trap();

  vexo::ControlMessageRequest control(text);
  control.roomId = "room";
  control.taskId = "task";
  const std::string written = control.ToJsonText();
  if (!ParsesBack(written))
    __builtin_trap();

  vexo::CustomMessageRequest custom;
  custom.message = text;
  if (!ParsesBack(custom.ToJsonText()))
    __builtin_trap();
  return 0;
}
