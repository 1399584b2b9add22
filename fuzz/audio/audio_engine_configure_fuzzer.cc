// The audio engine's configuration text: any octets go through the parse;
// a second text with the record's level checks the reset path too.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "audio/engine/vae_engine_configure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vexo::VexoAudioEngineConfigure configure;
  configure.set_configure_from_json(0, text);
  configure.analyze_va_json(text);
  configure.adm_to_text();
  configure.preprocess_to_text();
  configure.lookup(static_cast<int32_t>(size % 8) - 1, size % 2 == 0);
  return 0;
}
