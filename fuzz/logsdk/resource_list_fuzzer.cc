// Answers of the resource service as the resource manager reads them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtc/util/logsdk/nbr_resource_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  vexo::ResourceList list;
  // An accepted list names only files that passed every rule; a refused
  // one leaves the output untouched.
  if (!vexo::ParseResourceList(body, &list) && !list.files.empty())
    __builtin_trap();
  return 0;
}
