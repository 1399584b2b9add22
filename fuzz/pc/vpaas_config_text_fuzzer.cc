// The server configuration text the peer connection factory keeps: only a
// JSON document with an object at its root is taken, anything else leaves
// the kept text as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/peer_connection/vpaas_config_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string candidate(reinterpret_cast<const char*>(data), size);
  std::string kept = "{\"kept\":1}";
  const bool taken = vexo::ValidateJsonObjectText(&kept, candidate);
  if (taken ? kept != candidate : kept != "{\"kept\":1}")
    __builtin_trap();
  // A taken text is taken again from itself.
  std::string again;
  if (taken && (!vexo::ValidateJsonObjectText(&again, kept) || again != kept))
    __builtin_trap();
  std::string copy;
  vexo::AssignConfigText(&copy, vexo::CopyConfigText(candidate));
  if (copy != candidate)
    __builtin_trap();
  return 0;
}
