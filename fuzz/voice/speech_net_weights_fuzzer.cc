// The speech model's weight table loader: any octets are parsed; an accepted
// table (any int8 values) runs the model over spectra that the input's last
// octets shape, at level 3 so that the secondary path runs too.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "voice/vad/speech_net_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!nbr::LoadSpeechNetWeightsFromMemory(data, size)) {
    return 0;
  }
  nbr::SpeechNetModel* model = nbr::SpeechNetModel::Create();
  nbr::SetSpeechNetLevel(model, 3);
  std::vector<float> power(nbr::kSpeechNetBins);
  for (int frame = 0; frame < 4; ++frame) {
    for (size_t k = 0; k < power.size(); ++k) {
      const float a = static_cast<float>(data[(size - 1 - k) % size]) *
                      static_cast<float>(frame + 1) * 40.0f;
      power[k] = a * a;
    }
    nbr::ComputeSpeechProbability(model, power.data());
  }
  nbr::SpeechNetModel::Destroy(model);
  nbr::UnloadSpeechNetWeights();
  return 0;
}
