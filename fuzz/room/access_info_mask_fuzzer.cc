// Access answers and pushed node changes masked for logs: no input crashes
// the masking, and a masked object text masks to itself again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "room/access_info_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string masked = vexo::MaskAccessInfo(text);
  if (masked != text && vexo::MaskAccessInfo(masked) != masked)
    __builtin_trap();
  return 0;
}
