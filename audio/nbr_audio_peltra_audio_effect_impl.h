/*
 * PeltraVoiceEffect: runs one of eleven built-in voice-effect presets on the
 * effect core at 48000 Hz mono in 10 ms blocks. Types 0 and 100 mean no
 * effect; 1 to 6 change the voice, 101 to 105 add reverberation, echo and
 * tone colouring. With type 1 a pitch extractor votes on the speaker's
 * pitch: three more blocks above 210 Hz than at or below it swap preset 1
 * for preset 6.
 *
 * Used from one pipeline thread; no locks.
 */
#ifndef AUDIO_NBR_AUDIO_PELTRA_AUDIO_EFFECT_IMPL_H_
#define AUDIO_NBR_AUDIO_PELTRA_AUDIO_EFFECT_IMPL_H_

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "effects/peltra_interface/src/capi/peltra_core.h"

namespace nbr {

class PeltraVoiceEffect {
 public:
  static constexpr int32_t kVoteLimit = 3;
  static constexpr float kHighPitchHz = 210.0f;

  PeltraVoiceEffect() = default;
  ~PeltraVoiceEffect();
  PeltraVoiceEffect(const PeltraVoiceEffect&) = delete;
  PeltraVoiceEffect& operator=(const PeltraVoiceEffect&) = delete;

  // The graph text of every preset, by id.
  static std::map<int32_t, std::string> PresetTexts();

  // 0, or -1 for a type without preset or an effect-core failure.
  int32_t CreateGraph(int32_t sample_rate, int32_t frame_size, int32_t type);
  int32_t DestroyGraph();
  int32_t SetType(int32_t type);
  // Processes `frames` mono samples in place; 0 or -1.
  int32_t Process(int16_t* samples, int32_t frames);

  int32_t type() const { return type_; }
  int32_t active_preset() const { return active_preset_; }
  int32_t pitch_votes() const { return pitch_votes_; }
  bool has_graph() const { return handle_ != nullptr; }
  int32_t frame_size() const { return frame_size_; }

 private:
  int32_t SwapGraph(int32_t id);
  void AnalyzePitch();
  void FreeBuffers();

  int32_t type_ = 0;
  peltra::PeltraCoreHandle handle_ = nullptr;
  peltra::PeltraCoreHandle pitch_handle_ = nullptr;
  int32_t sample_rate_ = 48000;
  int32_t frame_size_ = 480;
  int32_t channels_ = 1;
  peltra::PeltraCoreAudioBuffer in_buffer_{0, 0, 0, nullptr};
  peltra::PeltraCoreAudioBuffer out_buffer_{0, 0, 0, nullptr};
  peltra::PeltraCoreBlock in_block_{peltra::kPeltraBlockBufferObject, 1,
                                    nullptr};
  peltra::PeltraCoreBlock out_block_{peltra::kPeltraBlockBufferObject, 1,
                                     nullptr};
  std::map<int32_t, std::string> presets_;
  int32_t pitch_votes_ = 0;
  int32_t active_preset_ = 0;
  int32_t vote_limit_ = kVoteLimit;
  // Storage of the float buffers: one array per channel.
  std::vector<std::vector<float>> in_storage_;
  std::vector<std::vector<float>> out_storage_;
  std::vector<float*> in_pointers_;
  std::vector<float*> out_pointers_;
};

}  // namespace nbr

#endif  // AUDIO_NBR_AUDIO_PELTRA_AUDIO_EFFECT_IMPL_H_
