// The values that engine-layer components put into their bus records (device
// events, volume notices, audio property reports): each is a shared typed
// datum with a text form built once, and the name tables of the media-device
// enumerations used for those texts.
#ifndef ENGINE_BUS_ENGINE_MESSAGE_VALUES_H_
#define ENGINE_BUS_ENGINE_MESSAGE_VALUES_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"

namespace vexo {

// One speaker of a volume indication.
struct AudioVolumeInfo {
  std::string uid;
  int32_t linear_volume = 0;
  int32_t nonlinear_volume = 0;
  int32_t smooth_volume = 0;
};

// One entry of a local audio-properties report.
struct LocalAudioPropertiesInfo {
  int32_t stream_index = 0;      // 0 is the main stream
  int32_t linear_volume = 0;     // 0..255
  int32_t nonlinear_volume = 0;  // dB, -127..0
  std::array<float, 257> spectrum{};
  int32_t vad = 0;
};

std::string DeviceTypeToString(const int32_t& type);
std::string DeviceStateToString(const int32_t& state);
std::string DeviceErrorToString(const int32_t& error);
std::string DeviceWarningToString(const int32_t& warning);

std::shared_ptr<BusParam> MakeIntMessageValue(const int32_t& value);
std::shared_ptr<BusParam> MakeUintMessageValue(const uint32_t& value);
// Text "1" or "0".
std::shared_ptr<BusParam> MakeBoolMessageValue(const bool& value);
// An enumeration without a name table, kept as int32 with the text
// "unknow_conversion".
std::shared_ptr<BusParam> MakeEnumMessageValue(const int32_t& value);
std::shared_ptr<BusParam> MakeDeviceTypeMessageValue(const int32_t& type);
std::shared_ptr<BusParam> MakeDeviceStateMessageValue(const int32_t& state);
std::shared_ptr<BusParam> MakeDeviceErrorMessageValue(const int32_t& error);
std::shared_ptr<BusParam> MakeDeviceWarningMessageValue(const int32_t& warning);
// Text "{(uid: U, linear_volume: L, nonlinear_volume: N, smooth_volume: S),
// ...}" without spaces between the entries.
std::shared_ptr<BusParam> MakeSpeakerListMessageValue(
    std::vector<AudioVolumeInfo>&& speakers);
// Text "{" + one "unknow_conversion" per entry joined by "," + "}".
std::shared_ptr<BusParam> MakeLocalAudioPropertiesListMessageValue(
    const std::vector<LocalAudioPropertiesInfo>& infos);

// The datum of the first parameter called `name` (sharing ownership with the
// record), or empty. The caller reads it as the type the name stands for.
std::shared_ptr<void> FindMessageField(const BusMessage& message,
                                       const std::string& name);

}  // namespace vexo

#endif  // ENGINE_BUS_ENGINE_MESSAGE_VALUES_H_
