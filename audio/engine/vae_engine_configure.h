/*
 * VexoAudioEngineConfigure: the audio engine's configuration record, made
 * with its built-in values when the engine is initialised. Only the fields
 * the engine reads so far are here; the service's JSON text does not
 * overwrite them yet.
 */
#ifndef AUDIO_ENGINE_VAE_ENGINE_CONFIGURE_H_
#define AUDIO_ENGINE_VAE_ENGINE_CONFIGURE_H_

#include <stdint.h>

namespace vexo {

// A setting that may be absent: absence reaches the audio nodes.
template <typename T>
struct VaeOptional {
  bool has = false;
  T value{};
  bool is(const T& wanted) const { return has && value == wanted; }
};

template <typename T>
VaeOptional<T> vae_set(T value) {
  return VaeOptional<T>{true, value};
}

struct VexoAudioEngineConfigure {
  const char* name = "VexoAudioEngineConfigure";
  // aec `hw`: the platform's echo cancellation.
  VaeOptional<bool> aec_hw = vae_set(true);
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_ENGINE_CONFIGURE_H_
