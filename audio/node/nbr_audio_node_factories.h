/*
 * The audio engine's node factory table: every audio node kind the engine's
 * pipeline builders create by name, registered once into the pipeline
 * manager's node factory registry.
 *
 * Creation arguments, per kind: "audio_decode" and "audio_spatial_render"
 * take a pointer to the pipeline id (uint32_t and int32_t), the device nodes
 * an AudioDeviceNodeParams, "audio_screen_input" the screen device (or
 * null); the others ignore theirs.
 */
#ifndef AUDIO_NODE_NBR_AUDIO_NODE_FACTORIES_H_
#define AUDIO_NODE_NBR_AUDIO_NODE_FACTORIES_H_

#include <string>
#include <vector>

#include "media_engine/framework/nbr_composite_node.h"

namespace nbr {

// The kind names registered by RegisterAudioNodeFactories, in order.
const std::vector<std::string>& AudioNodeFactoryNames();

// Registers a factory for every name of AudioNodeFactoryNames (replacing
// any registered earlier under the same name).
void RegisterAudioNodeFactories(NBRNodeFactoryRegistry* registry);

}  // namespace nbr

#endif  // AUDIO_NODE_NBR_AUDIO_NODE_FACTORIES_H_
