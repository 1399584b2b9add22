/*
 * The node factories of the audio engine's mixing nodes, registered by the
 * node type names the pipelines build them by: "audio_effect" (effect node),
 * "va_audio_input_mix" (input mix node), "audio_playback_mix" (playback mixer
 * node) and "audio_frame_observer" (receive observer node). The nodes find
 * their configuration through the context record their pipeline carries.
 */
#ifndef AUDIO_VAE_MIXING_NODE_FACTORIES_H_
#define AUDIO_VAE_MIXING_NODE_FACTORIES_H_

#include <string>
#include <vector>

#include "media_engine/framework/nbr_composite_node.h"

namespace nbr {

// The four names, in registration order.
const std::vector<std::string>& AudioMixingNodeFactoryNames();

// Registers the four factories in `registry` (null: nothing), replacing
// factories registered earlier under those names.
void RegisterAudioMixingNodeFactories(NBRNodeFactoryRegistry* registry);

}  // namespace nbr

#endif  // AUDIO_VAE_MIXING_NODE_FACTORIES_H_
