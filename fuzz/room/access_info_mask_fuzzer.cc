// Access answers and pushed node changes masked for logs: no input crashes
// the masking, and a text it rewrote is one compact line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "room/access/access_info_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string masked = vexo::MaskAccessInfo(text);
  if (masked != text && (masked.empty() || masked.back() != '\n'))
    __builtin_trap();
  return 0;
}
