#include "base/engine/bus_param_makers.h"

#include <cstdio>
#include <string>

namespace vexo {

std::shared_ptr<BusParam> MakeDoubleParam(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.6f", value);
  return std::make_shared<BusParam>(std::make_shared<double>(value),
                                    std::make_shared<std::string>(text));
}

std::shared_ptr<BusParam> MakeUInt64Param(uint64_t value) {
  return std::make_shared<BusParam>(
      std::make_shared<uint64_t>(value),
      std::make_shared<std::string>(std::to_string(value)));
}

std::shared_ptr<BusParam> MakeIntTextParam(int32_t value) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(value),
      std::make_shared<std::string>(std::to_string(value)));
}

}  // namespace vexo
