// Makers of BusParam values for the records of the engine's bus, and typed
// readers of record parameters by position or by name. A value's type is
// fixed by its sender per parameter name and callback id; readers use the
// same type. Missing parameters read as the reader's default.
#ifndef ENGINE_BUS_VEXO_RTC_BUS_PARAMS_H_
#define ENGINE_BUS_VEXO_RTC_BUS_PARAMS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/engine/bus_param.h"
#include "base/engine/bus_param_makers.h"
#include "base/engine/message_bus.h"

namespace vexo {

// Message types of the engine's bus that carry callbacks.
enum BusMessageType : int32_t {
  kBusLogReport = 0x1,
  kBusEngineCallback = 0x10002,
  kBusRoomCallback = 0x10005,
  kBusHandlerUpdate = 0x10006,
  kBusRoomDataCallback = 0x10007,
  kBusEngineDataCallback = 0x10008,
  kBusCallbackTask = 0x10014,
  kBusRoomLifecycle = 0x10027,
};

// The callback id with its name text (first parameter of callback records).
std::shared_ptr<BusParam> MakeCallbackNameParam(int32_t callback_id);
// The int 1 ("engine is ending") of the room lifecycle message, with the text
// "unknow_conversion".
std::shared_ptr<BusParam> MakeApiNameParam(int32_t value);
std::shared_ptr<BusParam> MakeIntParam(int32_t value);
std::shared_ptr<BusParam> MakeInt64Param(int64_t value);
std::shared_ptr<BusParam> MakeUint32Param(uint32_t value);
// MakeUInt64Param, MakeDoubleParam (six digits after the point) and
// MakeIntTextParam (the network-type values) are declared in
// base/engine/bus_param_makers.h.
std::shared_ptr<BusParam> MakeBoolParam(bool value);
std::shared_ptr<BusParam> MakeTextParam(const std::string& value);

// Any other value (records, lists, pointers, functions), with a text form.
template <typename T>
std::shared_ptr<BusParam> MakeValueParam(
    T value,
    const std::string& text = std::string()) {
  return std::make_shared<BusParam>(std::make_shared<T>(std::move(value)),
                                    std::make_shared<std::string>(text));
}

// The value of parameter `position` (counting from 1), or null.
template <typename T>
const T* BusParamAt(const BusMessage& message, size_t position) {
  const auto& params = message.params();
  if (position == 0 || position > params.size() || !params[position - 1].second)
    return nullptr;
  return static_cast<const T*>(params[position - 1].second->value.get());
}

template <typename T>
T BusValueAt(const BusMessage& message, size_t position, T fallback = T()) {
  const T* value = BusParamAt<T>(message, position);
  return value ? *value : fallback;
}

// Characters of a text parameter; "" when missing.
const char* BusTextAt(const BusMessage& message, size_t position);

// The value of the first parameter named `name`, or null.
template <typename T>
const T* BusParamByName(const BusMessage& message, const std::string& name) {
  // The message keeps the value alive.
  return static_cast<const T*>(BusMessage::GetParam(message, name).get());
}

}  // namespace vexo

#endif  // ENGINE_BUS_VEXO_RTC_BUS_PARAMS_H_
