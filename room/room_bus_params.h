// Makers of the BusParam values that the room layer puts into its bus
// messages (callback records, requests, notices). Each value is a shared typed
// value with a shared text form; readers take a value back as the type it was
// built with (enumerations travel as int32_t).
#ifndef ROOM_ROOM_BUS_PARAMS_H_
#define ROOM_ROOM_BUS_PARAMS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/engine/bus_param.h"

namespace vexo {
namespace roomparam {

// Bus message types of the room layer.
enum RoomBusType : int32_t {
  // An engine API call the room layer asks for ("api_name" and its values).
  kEngineApiType = 0x10001,
  kEngineCallbackType = 0x10002,
  kRoomCallbackType = 0x10005,
  kHandlerUpdateType = 0x10006,
  kRoomDataCallbackType = 0x10007,
  kRequestObjectType = 0x1000c,
  kAckMessageType = 0x1000d,
  kPushMessageType = 0x1000f,
  kInternalNotifyType = 0x10012,
  kTranscoderEventType = 0x10015,
  kUserMessageType = 0x1001e,
  kMediaBridgeEnableType = 0x10022,
  kMediaBridgeNotifyType = 0x10026,
  kRoomNoticeType = 0x10027,
  kRoomReleasedType = 0x10029,
  kConnectRequestType = 0x1002a,
};

// The callback id with the callback name as its text.
std::shared_ptr<BusParam> MakeCallbackNameParam(int32_t callback_id);
std::shared_ptr<BusParam> MakeIntParam(int32_t value);
// The value of an int parameter of a callback record: the int with its
// decimal text (as MakeIntParam).
std::shared_ptr<BusParam> MakeIntMessageValue(int32_t value);
std::shared_ptr<BusParam> MakeInt64Param(int64_t value);
// An unsigned int with its decimal text.
std::shared_ptr<BusParam> MakeUIntParam(uint32_t value);
// A bool with the text "1" or "0".
std::shared_ptr<BusParam> MakeBoolParam(bool value);
// A string; value and text are the same shared string.
std::shared_ptr<BusParam> MakeTextParam(const std::string& value);
// An int whose text is "unknow_conversion" (enumeration values).
std::shared_ptr<BusParam> MakeOpaqueIntParam(int32_t value);
// The stream index with the text "Main" for 0, "Screen" otherwise.
std::shared_ptr<BusParam> MakeStreamIndexParam(int32_t index);

template <typename T>
std::shared_ptr<BusParam> MakeValueParam(T value, const std::string& text) {
  return std::make_shared<BusParam>(std::make_shared<T>(std::move(value)),
                                    std::make_shared<std::string>(text));
}

// "0x%016lx" of a pointer: bus subscriber names and pointer texts.
std::string PointerText(const void* pointer);

// A raw pointer of its own type with the text "0x" and 16 lower-case
// hexadecimal digits.
template <typename T>
std::shared_ptr<BusParam> MakePointerParam(T* pointer) {
  return MakeValueParam<T*>(pointer, PointerText(pointer));
}

}  // namespace roomparam
}  // namespace vexo

#endif  // ROOM_ROOM_BUS_PARAMS_H_
