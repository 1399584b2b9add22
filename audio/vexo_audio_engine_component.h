// The audio engine instance of an engine (context slot 13): a reference to
// the process-wide shared audio engine, or a private one. The slot holds it
// through vae_get_shared_engine / vae_release_shared_engine or
// create_engine / destroy_engine.
#ifndef AUDIO_VEXO_AUDIO_ENGINE_COMPONENT_H_
#define AUDIO_VEXO_AUDIO_ENGINE_COMPONENT_H_

#include <memory>

#include "audio/engine/vae_engine_impl.h"

namespace vexo {

class EngineContextRef;

// Nothing when slot 13 is set or the engine has no property store.
// `use_shared` is engine property 19.
void CreateAudioEngineComponent(const EngineContextRef& engine,
                                bool has_property_store,
                                bool use_shared);
void DestroyAudioEngineComponent(const EngineContextRef& engine);
// The holder of slot 13, empty when unset.
std::shared_ptr<VexoAudioEngineImp> GetAudioEngineComponent(
    const EngineContextRef& engine);
// Number of engines that hold the shared audio engine.
long SharedAudioEngineUsers();

}  // namespace vexo

#endif  // AUDIO_VEXO_AUDIO_ENGINE_COMPONENT_H_
