// Bus values of the media device records that the video side publishes
// beside the engine's own (device types, states and errors, enumerations and
// flags: engine/bus/engine_message_values.h): media types and error codes, each
// a shared int32_t with a text form for logs, and readers of such records.
#ifndef ENGINE_BUS_MEDIA_DEVICE_MESSAGE_VALUES_H_
#define ENGINE_BUS_MEDIA_DEVICE_MESSAGE_VALUES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/engine/bus_param.h"
#include "engine/bus/engine_message_values.h"

namespace vexo {

std::shared_ptr<BusParam> MakeMediaTypeMessageValue(int32_t media_type);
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

// The media device type of an audio engine flow: 0 render, 1 capture, 5 the
// screen-share device of flow 2; -1 for any other flow.
inline int32_t MediaDeviceTypeOfFlow(int32_t flow) {
  switch (flow) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 5;
    default:
      return -1;
  }
}

}  // namespace vexo

#endif  // ENGINE_BUS_MEDIA_DEVICE_MESSAGE_VALUES_H_
