#include "audio/node/nbr_audio_node_factories.h"

#include <memory>

#include "audio/node/nbr_audio_decoder_node.h"
#include "audio/node/nbr_audio_device_node.h"
#include "audio/node/nbr_audio_encoder_node.h"
#include "audio/node/nbr_audio_file_node.h"
#include "audio/node/nbr_audio_postprocess_node.h"
#include "audio/node/nbr_audio_preprocess_node.h"
#include "audio/node/nbr_audio_screen_input_node.h"
#include "audio/node/nbr_audio_spatial_node.h"
#include "audio/vae_mixing_node_factories.h"

namespace nbr {

const std::vector<std::string>& AudioNodeFactoryNames() {
  static const auto* names = [] {
    auto* all = new std::vector<std::string>{
        NBRAudioEncoderNodeFactory::kTypeName,
        NBRAudioDecoderNodeFactory::kTypeName,
        NBRAudioInputDeviceNodeFactory::kTypeName,
        NBRAudioLoopbackInputDeviceNodeFactory::kTypeName,
        NBRAudioOutputDeviceNodeFactory::kTypeName,
        NBRAudioPreprocessNodeFactory::kTypeName,
        NBRAudioPostprocessNodeFactory::kTypeName,
        NBRAudioFileNodeFactory::kTypeName,
        NBRAudioScreenInputNodeFactory::kTypeName,
        NBRAudioSpatialNodeFactory::kTypeName,
    };
    const std::vector<std::string>& mixing = AudioMixingNodeFactoryNames();
    all->insert(all->end(), mixing.begin(), mixing.end());
    return all;
  }();
  return *names;
}

void RegisterAudioNodeFactories(NBRNodeFactoryRegistry* registry) {
  if (registry == nullptr)
    return;
  registry->set(NBRAudioEncoderNodeFactory::kTypeName,
                std::make_unique<NBRAudioEncoderNodeFactory>());
  registry->set(NBRAudioDecoderNodeFactory::kTypeName,
                std::make_unique<NBRAudioDecoderNodeFactory>());
  registry->set(NBRAudioInputDeviceNodeFactory::kTypeName,
                std::make_unique<NBRAudioInputDeviceNodeFactory>());
  registry->set(NBRAudioLoopbackInputDeviceNodeFactory::kTypeName,
                std::make_unique<NBRAudioLoopbackInputDeviceNodeFactory>());
  registry->set(NBRAudioOutputDeviceNodeFactory::kTypeName,
                std::make_unique<NBRAudioOutputDeviceNodeFactory>());
  registry->set(NBRAudioPreprocessNodeFactory::kTypeName,
                std::make_unique<NBRAudioPreprocessNodeFactory>());
  registry->set(NBRAudioPostprocessNodeFactory::kTypeName,
                std::make_unique<NBRAudioPostprocessNodeFactory>());
  registry->set(NBRAudioFileNodeFactory::kTypeName,
                std::make_unique<NBRAudioFileNodeFactory>());
  registry->set(NBRAudioScreenInputNodeFactory::kTypeName,
                std::make_unique<NBRAudioScreenInputNodeFactory>());
  registry->set(NBRAudioSpatialNodeFactory::kTypeName,
                std::make_unique<NBRAudioSpatialNodeFactory>());
  // The mixing nodes (effect, input mix, playback mix, frame observer).
  RegisterAudioMixingNodeFactories(registry);
}

}  // namespace nbr
