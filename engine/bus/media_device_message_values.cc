#include "engine/bus/media_device_message_values.h"

#include "base/engine/message_bus.h"

namespace vexo {

namespace media_device_values {

std::shared_ptr<BusParam> IntWithText(int32_t value, const char* text) {
  return std::make_shared<BusParam>(std::make_shared<int32_t>(value),
                                    std::make_shared<std::string>(text));
}

}  // namespace media_device_values

std::shared_ptr<BusParam> MakeMediaTypeMessageValue(int32_t media_type) {
  return media_device_values::IntWithText(media_type, "unknow_conversion");
}

std::shared_ptr<BusParam> MakeErrorCodeMessageValue(int32_t code) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(code),
      std::make_shared<std::string>(std::to_string(code)));
}

int32_t DeviceMessageInt(const BusMessage& message,
                         const std::string& name,
                         int32_t fallback) {
  std::shared_ptr<void> value = BusMessage::GetParam(message, name);
  return value ? *static_cast<const int32_t*>(value.get()) : fallback;
}

bool DeviceMessageBool(const BusMessage& message,
                       const std::string& name,
                       bool fallback) {
  std::shared_ptr<void> value = BusMessage::GetParam(message, name);
  return value ? *static_cast<const bool*>(value.get()) : fallback;
}

}  // namespace vexo
