#include "engine/media_device_message_values.h"

#include "base/engine/message_bus.h"

namespace vexo {

namespace media_device_values {

std::shared_ptr<BusParam> IntWithText(int32_t value, const char* text) {
  return std::make_shared<BusParam>(std::make_shared<int32_t>(value),
                                    std::make_shared<std::string>(text));
}

}  // namespace media_device_values

std::shared_ptr<BusParam> MakeDeviceTypeMessageValue(int32_t type) {
  const char* name = "unknow_type";
  switch (type) {
    case -1:
      name = "UnknownAudioDevice";
      break;
    case 0:
      name = "AudioRenderDevice";
      break;
    case 1:
      name = "AudioCaptureDevice";
      break;
    case 2:
      name = "VideoRenderDevice";
      break;
    case 3:
      name = "VideoCaptureDevice";
      break;
    case 4:
      name = "ScreenVideoCaptureDevice";
      break;
    case 5:
      name = "ScreenAudioCaptureDevice";
      break;
    default:
      break;
  }
  return media_device_values::IntWithText(type, name);
}

std::shared_ptr<BusParam> MakeDeviceStateMessageValue(int32_t state) {
  const char* name = "unknow_state";
  switch (state) {
    case 1:
      name = "Started";
      break;
    case 2:
      name = "Stopped";
      break;
    case 3:
      name = "RuntimeError";
      break;
    case 4:
      name = "Paused";
      break;
    case 5:
      name = "Resumed";
      break;
    case 10:
      name = "Added";
      break;
    case 11:
      name = "Removed";
      break;
    case 14:
      name = "BecomeSystemDefault";
      break;
    case 15:
      name = "ResignSystemDefault";
      break;
    default:
      break;
  }
  return media_device_values::IntWithText(state, name);
}

std::shared_ptr<BusParam> MakeDeviceWarningMessageValue(int32_t error) {
  static const char* const kNames[] = {
      "DeviceNoError",    "DeviceNoPermission",    "DeviceBusy",
      "DeviceFailure",    "DeviceNotFound",        "DeviceDisconnected",
      "DeviceNoCallback", "DeviceUnSupportFormat", "DeviceNotFindGroupId"};
  const char* name = "unknow_error";
  if (error >= 0 && error <= 8)
    name = kNames[error];
  return media_device_values::IntWithText(error, name);
}

std::shared_ptr<BusParam> MakeEnumMessageValue(int32_t value) {
  return media_device_values::IntWithText(value, "unknow_conversion");
}

std::shared_ptr<BusParam> MakeMediaTypeMessageValue(int32_t media_type) {
  return media_device_values::IntWithText(media_type, "unknow_conversion");
}

std::shared_ptr<BusParam> MakeBoolMessageValue(bool value) {
  return std::make_shared<BusParam>(
      std::make_shared<bool>(value),
      std::make_shared<std::string>(value ? "1" : "0"));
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
