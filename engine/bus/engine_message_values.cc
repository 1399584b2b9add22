#include "engine/bus/engine_message_values.h"

#include <utility>

namespace vexo {
namespace engine_message_values {

const char kUnknownConversion[] = "unknow_conversion";

template <typename T>
std::shared_ptr<BusParam> MakeParam(const T& value, std::string text) {
  return std::make_shared<BusParam>(
      std::make_shared<T>(value),
      std::make_shared<std::string>(std::move(text)));
}

struct NameEntry {
  int32_t value;
  const char* name;
};

template <size_t N>
std::string Lookup(const NameEntry (&table)[N],
                   int32_t value,
                   const char* fallback) {
  for (const NameEntry& entry : table) {
    if (entry.value == value)
      return entry.name;
  }
  return fallback;
}

const NameEntry kDeviceTypes[] = {
    {-1, "UnknownAudioDevice"},      {0, "AudioRenderDevice"},
    {1, "AudioCaptureDevice"},       {2, "VideoRenderDevice"},
    {3, "VideoCaptureDevice"},       {4, "ScreenVideoCaptureDevice"},
    {5, "ScreenAudioCaptureDevice"},
};

const NameEntry kDeviceStates[] = {
    {1, "Started"},
    {2, "Stopped"},
    {3, "RuntimeError"},
    {4, "Paused"},
    {5, "Resumed"},
    {10, "Added"},
    {11, "Removed"},
    {14, "BecomeSystemDefault"},
    {15, "ResignSystemDefault"},
};

const NameEntry kDeviceErrors[] = {
    {0, "OK"},
    {1, "DeviceNoPermission"},
    {2, "DeviceBusy"},
    {3, "DeviceFailure"},
    {4, "DeviceNotFound"},
    {5, "DeviceDisconnected"},
    {6, "DeviceNoCallback"},
    {7, "UNSupportFormat"},
    {8, "DeviceNotFindGroupId"},
};

const NameEntry kDeviceWarnings[] = {
    {0, "OK"},
    {1, "OperationDenied"},
    {2, "CaptureSilence"},
    {3, "AndroidSysSilence"},
    {4, "AndroidSysSilenceDisappear"},
    {10, "DetectClipping"},
    {11, "DetectLeakEcho"},
    {12, "DetectLowSNR"},
    {13, "DetectInsertSilence"},
    {14, "CaptureDetectSilence"},
    {15, "CaptureDetectSilenceDisappear"},
    {16, "CaptureDetectHowling"},
    {20, "SetAudioRouteInvalidScenario"},
    {21, "SetAudioRouteNotExists"},
    {22, "SetAudioRouteFailedByPriority"},
    {23, "SetAudioRouteNotVoipMode"},
    {24, "SetAudioRouteDeviceNotStart"},
};

}  // namespace engine_message_values

std::string DeviceTypeToString(const int32_t& type) {
  return engine_message_values::Lookup(engine_message_values::kDeviceTypes,
                                       type, "unknow_type");
}

std::string DeviceStateToString(const int32_t& state) {
  return engine_message_values::Lookup(engine_message_values::kDeviceStates,
                                       state, "unknow_state");
}

std::string DeviceErrorToString(const int32_t& error) {
  return engine_message_values::Lookup(engine_message_values::kDeviceErrors,
                                       error, "unknow_error");
}

std::string DeviceWarningToString(const int32_t& warning) {
  return engine_message_values::Lookup(engine_message_values::kDeviceWarnings,
                                       warning, "unknown_warning");
}

std::shared_ptr<BusParam> MakeIntMessageValue(const int32_t& value) {
  return engine_message_values::MakeParam(value, std::to_string(value));
}

std::shared_ptr<BusParam> MakeUintMessageValue(const uint32_t& value) {
  return engine_message_values::MakeParam(value, std::to_string(value));
}

std::shared_ptr<BusParam> MakeBoolMessageValue(const bool& value) {
  return engine_message_values::MakeParam(value, value ? "1" : "0");
}

std::shared_ptr<BusParam> MakeEnumMessageValue(const int32_t& value) {
  return engine_message_values::MakeParam(
      value, engine_message_values::kUnknownConversion);
}

std::shared_ptr<BusParam> MakeDeviceTypeMessageValue(const int32_t& type) {
  return engine_message_values::MakeParam(type, DeviceTypeToString(type));
}

std::shared_ptr<BusParam> MakeDeviceStateMessageValue(const int32_t& state) {
  return engine_message_values::MakeParam(state, DeviceStateToString(state));
}

std::shared_ptr<BusParam> MakeDeviceErrorMessageValue(const int32_t& error) {
  return engine_message_values::MakeParam(error, DeviceErrorToString(error));
}

std::shared_ptr<BusParam> MakeDeviceWarningMessageValue(
    const int32_t& warning) {
  return engine_message_values::MakeParam(warning,
                                          DeviceWarningToString(warning));
}

std::shared_ptr<BusParam> MakeSpeakerListMessageValue(
    std::vector<AudioVolumeInfo>&& speakers) {
  std::string text = "{";
  for (size_t i = 0; i < speakers.size(); ++i) {
    const AudioVolumeInfo& info = speakers[i];
    if (i > 0)
      text += ",";
    text += "(uid: " + info.uid +
            ", linear_volume: " + std::to_string(info.linear_volume) +
            ", nonlinear_volume: " + std::to_string(info.nonlinear_volume) +
            ", smooth_volume: " + std::to_string(info.smooth_volume) + ")";
  }
  text += "}";
  return std::make_shared<BusParam>(
      std::make_shared<std::vector<AudioVolumeInfo>>(std::move(speakers)),
      std::make_shared<std::string>(std::move(text)));
}

std::shared_ptr<BusParam> MakeLocalAudioPropertiesListMessageValue(
    const std::vector<LocalAudioPropertiesInfo>& infos) {
  std::string text = "{";
  for (size_t i = 0; i < infos.size(); ++i) {
    if (i > 0)
      text += ",";
    text += engine_message_values::kUnknownConversion;
  }
  text += "}";
  return engine_message_values::MakeParam(infos, std::move(text));
}

std::shared_ptr<void> FindMessageField(const BusMessage& message,
                                       const std::string& name) {
  for (const BusMessage::Param& param : message.params()) {
    if (param.first == name)
      return param.second ? param.second->value : nullptr;
  }
  return nullptr;
}

}  // namespace vexo
