// A speech model for tests that never hears speech: every network of the
// weight table is zero but for the bias of the layer that gives the speech
// probability, so the probability is sigmoid(-128 / 256), 0.38, on every
// frame. Once its start-up hangovers have run out, AEC3X's activity
// detector decides 0 (no speech) on every frame. While an object lives the
// table is the process-wide one; it is unloaded on destruction.
#ifndef TESTS_VOICE_NO_SPEECH_MODEL_H_
#define TESTS_VOICE_NO_SPEECH_MODEL_H_

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "voice/vad/speech_net_weights.h"

namespace voice_model_test {

class NoSpeechModel {
 public:
  NoSpeechModel() {
    std::vector<uint8_t> file(nbr::SpeechNetTable::kFileSize, 0);
    const char magic[4] = {'V', 'S', 'N', 'W'};
    std::copy(magic, magic + 4, file.begin());
    file[4] = 1;  // version 1, little-endian
    // GRU layers A (64 -> 32), B (16 -> 12) and C (6 -> 4) come first; then
    // the bias of dense layer D, whose output is the speech probability.
    const size_t gru_values = (6 * 32 + 3 * 32 * 64 + 3 * 32 * 32) +
                              (6 * 12 + 3 * 12 * 16 + 3 * 12 * 12) +
                              (6 * 4 + 3 * 4 * 6 + 3 * 4 * 4);
    file[nbr::SpeechNetTable::kHeaderSize + gru_values] = 0x80;  // -128
    loaded_ = nbr::LoadSpeechNetWeightsFromMemory(file.data(), file.size());
  }
  ~NoSpeechModel() { nbr::UnloadSpeechNetWeights(); }
  NoSpeechModel(const NoSpeechModel&) = delete;
  NoSpeechModel& operator=(const NoSpeechModel&) = delete;

  bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};

}  // namespace voice_model_test

#endif  // TESTS_VOICE_NO_SPEECH_MODEL_H_
