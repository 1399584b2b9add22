#include "engine/bus/vexo_rtc_bus_params.h"

#include <sstream>

#include "stats/traces/callback_names.h"

namespace vexo {
namespace {

template <typename T>
std::shared_ptr<BusParam> MakeNumberParam(T value) {
  std::ostringstream text;
  text << value;
  return std::make_shared<BusParam>(std::make_shared<T>(value),
                                    std::make_shared<std::string>(text.str()));
}

}  // namespace

std::shared_ptr<BusParam> MakeCallbackNameParam(int32_t callback_id) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(callback_id),
      std::make_shared<std::string>(CallbackIdName(callback_id)));
}

std::shared_ptr<BusParam> MakeApiNameParam(int32_t value) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(value),
      std::make_shared<std::string>("unknow_conversion"));
}

std::shared_ptr<BusParam> MakeIntParam(int32_t value) {
  return MakeNumberParam<int32_t>(value);
}

std::shared_ptr<BusParam> MakeInt64Param(int64_t value) {
  return MakeNumberParam<int64_t>(value);
}

std::shared_ptr<BusParam> MakeUint32Param(uint32_t value) {
  return MakeNumberParam<uint32_t>(value);
}

std::shared_ptr<BusParam> MakeBoolParam(bool value) {
  return std::make_shared<BusParam>(
      std::make_shared<bool>(value),
      std::make_shared<std::string>(value ? "true" : "false"));
}

std::shared_ptr<BusParam> MakeTextParam(const std::string& value) {
  return std::make_shared<BusParam>(std::make_shared<std::string>(value),
                                    std::make_shared<std::string>(value));
}

const char* BusTextAt(const BusMessage& message, size_t position) {
  const std::string* text = BusParamAt<std::string>(message, position);
  return text ? text->c_str() : "";
}

}  // namespace vexo
