#ifndef BASE_ENGINE_BUS_PARAM_H_
#define BASE_ENGINE_BUS_PARAM_H_

#include <memory>
#include <string>

namespace vexo {

// The value of a named BusMessage parameter: a shared typed value (no type
// tag: readers know the type from the parameter's name) and a shared text
// form of it for logs and traces.
struct BusParam {
  BusParam() = default;
  BusParam(std::shared_ptr<void> value, std::shared_ptr<std::string> text)
      : value(std::move(value)), text(std::move(text)) {}

  template <typename T>
  std::shared_ptr<T> ValueAs() const {
    return std::static_pointer_cast<T>(value);
  }

  std::shared_ptr<void> value;
  std::shared_ptr<std::string> text;
};

}  // namespace vexo

#endif  // BASE_ENGINE_BUS_PARAM_H_
