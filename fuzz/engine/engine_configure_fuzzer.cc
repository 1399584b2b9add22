// Feeds the input as an engine configuration text through both parse
// entries and both transfers into a global context. A first text that
// parses is kept, so the second entry runs on a filled record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/context/nbr_global_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  nbr::NBREngineConfigure configure;
  nbr::NBRGlobalContext context(0);
  configure.Parse(text);
  configure.ApplyToGlobalConfig(&context);
  configure.ParseNetworkConfigure(text);
  configure.ApplyAudioToGlobalConfig(&context);
  configure.Parse(text);
  configure.ApplyToGlobalConfig(&context);
  return 0;
}
