// The parameter-key registry: applies a parameters JSON object key by key,
// either to one engine's property store or, without a store, to the
// process-wide parameter table. Values of the wrong JSON type are ignored.
#ifndef ENGINE_VEXO_RTC_PARAMETERS_H_
#define ENGINE_VEXO_RTC_PARAMETERS_H_

#include <cstdint>
#include <memory>

namespace vexo {

class EngineProperties;

// Returns 0 when the text is a JSON object (its known keys applied), -1 when
// it is null or not a JSON object.
int32_t SetParameters(const char* parameters,
                      const std::shared_ptr<EngineProperties>& store);

}  // namespace vexo

#endif  // ENGINE_VEXO_RTC_PARAMETERS_H_
