// The mixing player of the audio manager: one background-music entry and any
// number of sound effects by application-chosen id, plus the playout mix
// stream that the application fills with PCM. Entries keep their state and
// volumes here; the audio engine's auxiliary streams that would play them are
// not available on this platform, so nothing is heard.
#ifndef ENGINE_AUDIO_EFFECT_PLAYER_H_
#define ENGINE_AUDIO_EFFECT_PLAYER_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class AudioEffectPlayer {
 public:
  explicit AudioEffectPlayer(const EngineContextRef& engine);

  int StartAudioMixing(const std::string& path,
                       bool loopback,
                       bool replace,
                       int cycle);
  void StopAudioMixing();
  int PauseAudioMixing();
  int ResumeAudioMixing();
  int AdjustAudioMixingVolume(int volume);
  int AdjustAudioMixingPlayoutVolume(int volume);
  int AdjustAudioMixingPublishVolume(int volume);
  int GetAudioMixingDuration();
  int GetAudioMixingCurrentPosition();
  int SetAudioMixingPosition(int position);

  int GetEffectVolume(int sound_id);
  int SetVolumeOfEffect(int sound_id, int volume);
  int PlayEffect(int sound_id,
                 const std::string& path,
                 bool loopback,
                 int cycle,
                 int volume);
  int PreloadEffect(int sound_id, const std::string& path);
  int UnloadEffect(int sound_id);
  int StopEffect(int sound_id);
  int PauseEffect(int sound_id);
  int ResumeEffect(int sound_id);
  void SetEffectsVolume(int volume);
  void StopAllEffects();
  void PauseAllEffects();
  void ResumeAllEffects();
  void UnloadAllEffects();

  // Enable false closes the stream; enable true with a rate above 0 and 1 or
  // 2 channels opens it once with room for 20 x rate x channels samples.
  void SetAudioPlayoutMixStream(bool enable, int sample_rate, int channels);
  // Samples waiting in the playout mix ring buffer.
  int GetAudioPlayoutMixStreamLevel();
  // Writes samples_per_channel x channels samples; false when the stream is
  // not set up, the data is null, the count is negative or the room is short.
  bool PushAudioPlayoutMixStream(const int16_t* data, int samples_per_channel);
  // Takes one 10 ms piece (rate x channels / 100 samples) out of the ring
  // buffer when more than that many wait, as the playing stream does.
  bool ReadAudioPlayoutMixPiece(std::vector<int16_t>* piece);

 private:
  struct Entry {
    std::string path;
    bool loopback = false;
    int cycle = 0;
    int volume = 100;
    int playout_volume = 100;
    int publish_volume = 100;
    bool paused = false;
    bool playing = false;
  };

  void PublishMixingState(int state, int error);
  void PublishEffectFinished(int sound_id);
  void PublishMixingFinished();

  EngineContextRef engine_;
  std::mutex mutex_;
  bool mixing_ = false;
  Entry mixing_entry_;
  std::map<int, Entry> effects_;

  std::mutex ring_mutex_;
  bool ring_open_ = false;
  int ring_rate_ = 0;
  int ring_channels_ = 0;
  std::vector<int16_t> ring_;
  size_t ring_read_ = 0;
  size_t ring_count_ = 0;
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_EFFECT_PLAYER_H_
