#include "audio/vae_mixing_node_factories.h"

#include <memory>

#include "audio/nbr_audio_effect_node.h"
#include "audio/va_audio_input_mix_node.h"
#include "audio/va_audio_playback_mixer_node.h"
#include "audio/vae_audio_receive_observer_node.h"

namespace nbr {

const std::vector<std::string>& AudioMixingNodeFactoryNames() {
  static const auto* names = new std::vector<std::string>{
      "audio_effect", "va_audio_input_mix", "audio_playback_mix",
      "audio_frame_observer"};
  return *names;
}

void RegisterAudioMixingNodeFactories(NBRNodeFactoryRegistry* registry) {
  if (registry == nullptr)
    return;
  registry->set("audio_effect", std::make_unique<NBRAudioEffectNodeFactory>());
  registry->set("va_audio_input_mix",
                std::make_unique<VaeAudioInputMixNodeFactory>());
  registry->set("audio_playback_mix",
                std::make_unique<VaeAudioPlaybackMixerNodeFactory>());
  registry->set("audio_frame_observer",
                std::make_unique<VaeAudioReceiveObserverNodeFactory>());
}

}  // namespace nbr
