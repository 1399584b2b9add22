// Configuration answers and cached configuration texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "room/access/client_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexo::ClientConfig config;
  if (vexo::ParseClientConfig(reinterpret_cast<const char*>(data), size,
                              &config)) {
    // What is stored must read back.
    std::string text = config.ToJsonText();
    vexo::ClientConfig again;
    if (!vexo::ParseClientConfig(text.data(), text.size(), &again))
      __builtin_trap();
  }
  return 0;
}
