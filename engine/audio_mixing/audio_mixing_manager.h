// The engine's audio mixing manager: mixes audio files and application PCM
// into the published audio and the local playback. Each mixing id owns one
// aux stream of the audio engine; operations are checked and run on the
// worker queue "rtc_worker_queue", and results reach the application as
// "OnAudioMixingStateChanged" and "OnAudioMixingPlayingProgress" records.
#ifndef ENGINE_AUDIO_MIXING_AUDIO_MIXING_MANAGER_H_
#define ENGINE_AUDIO_MIXING_AUDIO_MIXING_MANAGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/media/vae_aux_stream.h"
#include "vexortc/vexo_rtc_audio_mixing_manager.h"

namespace vexo {

class AudioMixingManager : public vexortc::IAudioMixingManager,
                           public IVexoAudioAuxSink,
                           public LifetimeGuard {
 public:
  // `audio_engine` makes the aux streams; it must outlive the manager.
  AudioMixingManager(const EngineContextRef& context,
                     VexoAudioAuxStreamFactory* audio_engine);
  ~AudioMixingManager() override;

  // vexortc::IAudioMixingManager
  void startAudioMixing(int mix_id,
                        const char* file_path,
                        const vexortc::AudioMixingConfig& config) override;
  void stopAudioMixing(int mix_id) override;
  void pauseAudioMixing(int mix_id) override;
  void resumeAudioMixing(int mix_id) override;
  void preloadAudioMixing(int mix_id, const char* file_path) override;
  void unloadAudioMixing(int mix_id) override;
  void setAudioMixingVolume(int mix_id,
                            int volume,
                            vexortc::AudioMixingType type) override;
  int getAudioMixingDuration(int mix_id) override;
  int getAudioMixingCurrentPosition(int mix_id) override;
  void setAudioMixingPosition(int mix_id, int position) override;
  void setAudioMixingDualMonoMode(
      int mix_id,
      vexortc::AudioMixingDualMonoMode mode) override;
  void setAudioMixingPitch(int mix_id, int pitch) override;
  int setAudioMixingPlaybackSpeed(int mix_id, int speed) override;
  void setAudioMixingProgressInterval(int mix_id, int64_t interval) override;
  void setAudioMixingLoudness(int mix_id, float loudness) override;
  void enableAudioMixingFrame(int mix_id,
                              vexortc::AudioMixingType type) override;
  void disableAudioMixingFrame(int mix_id) override;
  int pushAudioMixingFrame(int mix_id, vexortc::IAudioFrame* frame) override;
  int getAudioTrackCount(int mix_id) override;
  void selectAudioTrack(int mix_id, int audioTrackIndex) override;

  // IVexoAudioAuxSink, called on the streams' threads.
  int32_t on_pull_audio_buffer(VexoAudioAuxStream* stream,
                               VaeAudioBuffer* buffer) override;
  void on_aux_mixing_begin(VexoAudioAuxStream* stream) override;
  void on_aux_mixing_end(VexoAudioAuxStream* stream) override;
  void on_aux_mixing_progress(VexoAudioAuxStream* stream,
                              int64_t progress_ms) override;
  void on_aux_file_opened(VexoAudioAuxStream* stream, bool ok) override;

  // Clears `out` and appends every stream's figures in ascending id order.
  void CollectAuxStreamStats(std::vector<AuxStreamStats>* out);

 private:
  using StreamRef = std::shared_ptr<VexoAudioAuxStream>;

  // Checks a task applies before acting, in this order.
  enum Check : uint32_t {
    kCheckLookup = 1,    // the id has a stream
    kCheckFileKind = 2,  // the stream is a file mixing
    kCheckRunning = 4,   // the stream plays or is paused
  };

  void RecordApiCall(const char* api_name, const std::string& params);
  // Posts `task` guarded; false when the worker queue is gone.
  bool Post(std::function<void()> task);
  // Runs `task` on the worker queue and returns its result; -1 when it did
  // not run.
  int RunSync(std::function<int()> task);

  // The id's stream when every check in `checks` passes, else null after a
  // Failed record with the first failing check's error.
  StreamRef Checked(int mix_id, uint32_t checks);
  StreamRef Lookup(int mix_id);
  bool CreateMixing(int mix_id, const std::string& name);
  void RemoveMixing(int mix_id);
  bool IsMixingKind(int mix_id, int32_t kind);

  void NotifyMixingState(int mix_id, int state, int error);
  void NotifyMixingProgress(int mix_id, int64_t progress);

  void StartTask(int mix_id,
                 const std::string& path,
                 const vexortc::AudioMixingConfig& config);
  void PreloadTask(int mix_id, const std::string& path);
  void StopTask(int mix_id);
  void SetVolumeTask(int mix_id, int volume, int type);
  int ReadIntTask(int mix_id, int32_t key);
  void EnableFrameTask(int mix_id, int type);
  void DisableFrameTask(int mix_id);

  std::mutex mutex_;
  std::map<int32_t, StreamRef> mixings_;
  VexoAudioAuxStreamFactory* audio_engine_;
  EngineContextRef context_;
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_MIXING_AUDIO_MIXING_MANAGER_H_
