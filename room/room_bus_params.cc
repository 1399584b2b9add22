#include "room/room_bus_params.h"

#include <cinttypes>
#include <cstdio>

#include "stats/traces/callback_names.h"
#include "stats/traces/record_text_formatters.h"

namespace vexo {
namespace roomparam {

std::shared_ptr<BusParam> MakeCallbackNameParam(int32_t callback_id) {
  return MakeValueParam<int32_t>(callback_id, CallbackIdName(callback_id));
}

std::shared_ptr<BusParam> MakeIntParam(int32_t value) {
  return MakeValueParam<int32_t>(value, std::to_string(value));
}

std::shared_ptr<BusParam> MakeInt64Param(int64_t value) {
  return MakeValueParam<int64_t>(value, std::to_string(value));
}

std::shared_ptr<BusParam> MakeUIntParam(uint32_t value) {
  return MakeValueParam<uint32_t>(value, std::to_string(value));
}

std::shared_ptr<BusParam> MakeBoolParam(bool value) {
  return MakeValueParam<bool>(value, value ? "1" : "0");
}

std::shared_ptr<BusParam> MakeTextParam(const std::string& value) {
  auto text = std::make_shared<std::string>(value);
  return std::make_shared<BusParam>(text, text);
}

std::shared_ptr<BusParam> MakeOpaqueIntParam(int32_t value) {
  return MakeValueParam<int32_t>(value, "unknow_conversion");
}

std::shared_ptr<BusParam> MakeStreamIndexMessageValue(int32_t index) {
  return MakeValueParam<int32_t>(index, index == 0 ? "Main" : "Screen");
}

std::shared_ptr<BusParam> MakeIntMessageValue(int32_t value) {
  return MakeIntParam(value);
}

std::shared_ptr<BusParam> MakeUintMessageValue(int32_t count) {
  return MakeUIntParam(static_cast<uint32_t>(count));
}

std::shared_ptr<BusParam> MakeEncodedSourceFlagMessageValue(bool value) {
  return MakeBoolParam(value);
}

std::shared_ptr<BusParam> MakeVideoFrameInfoMessageValue(
    const vexortc::VideoFrameInfo& info) {
  return MakeValueParam(info, ParamText(info));
}

std::shared_ptr<BusParam> MakeLocalAudioStateMessageValue(int32_t state) {
  return MakeValueParam<int32_t>(state, AudioRecordingStateToString(state));
}

std::shared_ptr<BusParam> MakeRemoteStreamKeyParam(OwnedRemoteStreamKey&& key) {
  std::string text = ParamText(key);
  OwnedRemoteStreamKey moved = std::move(key);
  key = OwnedRemoteStreamKey();
  return MakeValueParam(std::move(moved), text);
}

std::string PointerText(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%016" PRIxPTR,
                reinterpret_cast<uintptr_t>(pointer));
  return text;
}

}  // namespace roomparam
}  // namespace vexo
