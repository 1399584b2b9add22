// The sound-effect player of the older engine-kit API: one background
// mixing file, any number of sound effects named by the application's
// sound id, and one PCM stream that the application pushes. Each is an aux
// stream mixed into the local playback and the published audio; the player
// finds its file streams again by two tag options it stores in each
// (20021: effect or mixing file, 20022: the sound id) and reports the
// mixing state and the end of files as callback records on the engine's
// bus. The operations run on the caller's thread.
#ifndef ENGINE_AUDIO_MIXING_AUDIO_EFFECT_PLAYER_H_
#define ENGINE_AUDIO_MIXING_AUDIO_EFFECT_PLAYER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/media/sample_ring_buffer.h"
#include "base/media/vae_aux_stream.h"

namespace vexo {

// What the audio kit calls.
class IAudioEffectPlayer {
 public:
  virtual ~IAudioEffectPlayer() = default;
  virtual int startAudioMixing(const std::string& file_path,
                               bool loopback,
                               bool replace,
                               int cycle) = 0;
  virtual void stopAudioMixing() = 0;
  virtual int pauseAudioMixing() = 0;
  virtual int resumeAudioMixing() = 0;
  virtual int adjustAudioMixingVolume(int volume) = 0;
  virtual int adjustAudioMixingPlayoutVolume(int volume) = 0;
  virtual int adjustAudioMixingPublishVolume(int volume) = 0;
  virtual int getAudioMixingDuration() = 0;
  virtual int getAudioMixingCurrentPosition() = 0;
  virtual int setAudioMixingPosition(int position_ms) = 0;
  virtual int getEffectVolume(int sound_id) = 0;
  virtual int setVolumeOfEffect(int sound_id, int volume) = 0;
  virtual int playEffect(int sound_id,
                         const std::string& file_path,
                         bool loopback,
                         int cycle,
                         int volume) = 0;
  virtual int preloadEffect(int sound_id, const std::string& file_path) = 0;
  virtual int unloadEffect(int sound_id) = 0;
  virtual int stopEffect(int sound_id) = 0;
  virtual int pauseEffect(int sound_id) = 0;
  virtual int resumeEffect(int sound_id) = 0;
  virtual void setEffectsVolume(int volume) = 0;
  virtual void stopAllEffects() = 0;
  virtual void pauseAllEffects() = 0;
  virtual void resumeAllEffects() = 0;
  virtual void unloadAllEffects() = 0;
  // Enables (once; a second enable changes nothing) or disables the PCM
  // stream that plays what pushAudioMixingStreamData gives, at
  // `sample_rate` (> 0) and `channel_num` (1 or 2). No result: a format out
  // of range is ignored, and one the stream refuses or a failed start is
  // logged and leaves mixing off (no stream, pushes refused). Caller's
  // thread.
  virtual void setAudioPlayoutMixStream(bool enable,
                                        int sample_rate,
                                        int channel_num) = 0;
  virtual int getAudioMixingStreamCachedFrameNum() = 0;
  virtual bool pushAudioMixingStreamData(const int16_t* data,
                                         int frame_num) = 0;
};

class AudioEffectPlayer : public IAudioEffectPlayer,
                          public IVexoAudioAuxSink,
                          public LifetimeGuard {
 public:
  // `streams` makes the aux streams (null: every start fails with -4).
  AudioEffectPlayer(const EngineContextRef& context,
                    std::shared_ptr<VexoAudioAuxStreamFactory> streams);
  ~AudioEffectPlayer() override;

  int startAudioMixing(const std::string& file_path,
                       bool loopback,
                       bool replace,
                       int cycle) override;
  void stopAudioMixing() override;
  int pauseAudioMixing() override;
  int resumeAudioMixing() override;
  int adjustAudioMixingVolume(int volume) override;
  int adjustAudioMixingPlayoutVolume(int volume) override;
  int adjustAudioMixingPublishVolume(int volume) override;
  int getAudioMixingDuration() override;
  int getAudioMixingCurrentPosition() override;
  int setAudioMixingPosition(int position_ms) override;
  int getEffectVolume(int sound_id) override;
  int setVolumeOfEffect(int sound_id, int volume) override;
  int playEffect(int sound_id,
                 const std::string& file_path,
                 bool loopback,
                 int cycle,
                 int volume) override;
  int preloadEffect(int sound_id, const std::string& file_path) override;
  int unloadEffect(int sound_id) override;
  int stopEffect(int sound_id) override;
  int pauseEffect(int sound_id) override;
  int resumeEffect(int sound_id) override;
  void setEffectsVolume(int volume) override;
  void stopAllEffects() override;
  void pauseAllEffects() override;
  void resumeAllEffects() override;
  void unloadAllEffects() override;
  void setAudioPlayoutMixStream(bool enable,
                                int sample_rate,
                                int channel_num) override;
  int getAudioMixingStreamCachedFrameNum() override;
  bool pushAudioMixingStreamData(const int16_t* data, int frame_num) override;

  // IVexoAudioAuxSink, on the streams' threads.
  int32_t on_pull_audio_buffer(VexoAudioAuxStream* stream,
                               VaeAudioBuffer* buffer) override;
  void on_aux_mixing_begin(VexoAudioAuxStream* stream) override;
  void on_aux_mixing_end(VexoAudioAuxStream* stream) override;
  void on_aux_mixing_progress(VexoAudioAuxStream* stream,
                              int64_t progress_ms) override;
  void on_aux_file_opened(VexoAudioAuxStream* stream, bool ok) override;

 private:
  // Under streams_mutex_: the first stream carrying the tag, or null.
  VexoAudioAuxStream* FindLocked(bool effect, int sound_id);
  // Under streams_mutex_: removes the tagged stream from the list and
  // destroys it.
  void RemoveLocked(bool effect, int sound_id);
  // Under streams_mutex_: the shared start of the mixing file and of an
  // effect; 0 or -4.
  int PlayLocked(bool effect,
                 int sound_id,
                 const std::string& path,
                 bool loopback,
                 int cycle,
                 int gain);
  // Under streams_mutex_: stops the stream, reports its end and removes it.
  void EndLocked(VexoAudioAuxStream* stream);
  void DestroyStream(VexoAudioAuxStream* stream);
  void NoteStart(const VexoAudioAuxStream* stream);
  // 0 for a stream that was never started.
  uint64_t StartOf(const VexoAudioAuxStream* stream);
  void DisablePcmStream();

  void PublishMixingState(int state, int error);
  void PublishFinished(bool effect, int sound_id);

  std::atomic<int32_t> pcm_sample_rate_{0};
  std::atomic<int32_t> pcm_channels_{0};
  std::mutex pcm_stream_mutex_;
  std::mutex ring_mutex_;
  SampleRingBuffer* ring_ = nullptr;
  VexoAudioAuxStream* pcm_stream_ = nullptr;
  // pcm_stream_ as the pull thread compares it: the pull must not wait for
  // pcm_stream_mutex_, which a disable holds while it joins that thread.
  std::atomic<VexoAudioAuxStream*> pulled_stream_{nullptr};
  std::mutex streams_mutex_;
  std::vector<VexoAudioAuxStream*> streams_;
  // The start each file stream is in, unique over all streams: the removal
  // posted at an end leaves a stream that was started again since. A leaf
  // lock, never held while calling out (ends arrive under the aux stream
  // manager's lock).
  std::mutex starts_mutex_;
  std::map<const VexoAudioAuxStream*, uint64_t> starts_;
  uint64_t next_start_ = 0;
  EngineContextRef context_;
  std::shared_ptr<VexoAudioAuxStreamFactory> aux_streams_;
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_MIXING_AUDIO_EFFECT_PLAYER_H_
