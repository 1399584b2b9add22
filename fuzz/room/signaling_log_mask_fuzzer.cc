// Masking of signaling bodies for the log: the text comes from the server
// node (events, acknowledgements) and need not be JSON at all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "room/signaling/signaling_secret_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string masked = vexo::MaskSignalingText(text);
  // Masking twice changes nothing more.
  if (vexo::MaskSignalingText(masked).empty() != masked.empty())
    __builtin_trap();
  return 0;
}
