// Bus values of the media device records that the audio and video managers
// publish: device types, device states and device errors with their names,
// media types and enumerations without a text form, flags and error codes.
// Each value is a shared int32_t (a bool for MakeBoolMessageValue) with a
// text form for logs.
#ifndef ENGINE_MEDIA_DEVICE_MESSAGE_VALUES_H_
#define ENGINE_MEDIA_DEVICE_MESSAGE_VALUES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/engine/bus_param.h"

namespace vexo {

// -1 "UnknownAudioDevice" ... 5 "ScreenAudioCaptureDevice", others
// "unknow_type".
std::shared_ptr<BusParam> MakeDeviceTypeMessageValue(int32_t type);
// 1 "Started", 2 "Stopped", 3 "RuntimeError", 4 "Paused", 5 "Resumed",
// 10 "Added", 11 "Removed", 14 "BecomeSystemDefault", 15
// "ResignSystemDefault", others "unknow_state".
std::shared_ptr<BusParam> MakeDeviceStateMessageValue(int32_t state);
// 0 "DeviceNoError", 1 "DeviceNoPermission", 2 "DeviceBusy", 3
// "DeviceFailure", 4 "DeviceNotFound", 5 "DeviceDisconnected", 6
// "DeviceNoCallback", 7 "DeviceUnSupportFormat", 8 "DeviceNotFindGroupId",
// others "unknow_error".
std::shared_ptr<BusParam> MakeDeviceWarningMessageValue(int32_t error);
// The number with the text "unknow_conversion".
std::shared_ptr<BusParam> MakeEnumMessageValue(int32_t value);
std::shared_ptr<BusParam> MakeMediaTypeMessageValue(int32_t media_type);
// The flag with the text "0" or "1".
std::shared_ptr<BusParam> MakeBoolMessageValue(bool value);
// The number with its decimal text.
std::shared_ptr<BusParam> MakeErrorCodeMessageValue(int32_t code);

// Readers for the records above: the int32_t (or bool) value of parameter
// `name`, `fallback` when absent.
int32_t DeviceMessageInt(const class BusMessage& message,
                         const std::string& name,
                         int32_t fallback = 0);
bool DeviceMessageBool(const class BusMessage& message,
                       const std::string& name,
                       bool fallback = false);

}  // namespace vexo

#endif  // ENGINE_MEDIA_DEVICE_MESSAGE_VALUES_H_
