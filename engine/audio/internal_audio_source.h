// The device capture source of a local audio track: the microphone (kind 0)
// or the system's output (kind 1). Besides the common source operations it
// starts and stops device capture, asks for the microphone permission, keeps
// the capture volume and the local capture state, and registers the audio
// manager's frame-observer and processor filters with the audio engine.
//
// All operations run on the worker queue; only the permission answer comes
// on the checker's thread, and reaches the source under its LifetimeGuard.
#ifndef ENGINE_AUDIO_INTERNAL_AUDIO_SOURCE_H_
#define ENGINE_AUDIO_INTERNAL_AUDIO_SOURCE_H_

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/engine/lifetime_guard.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/rtc_audio_manager_frame_taps.h"
#include "vexortc/vexo_rtc_audio_processor.h"

namespace vexo {

// Told of every local capture state change (state, error).
class AudioCaptureStateObserver {
 public:
  virtual ~AudioCaptureStateObserver() = default;
  virtual void OnCaptureStateChanged(int32_t state, int32_t error) = 0;
};

// A mutex-guarded holder of the application's local audio processor; the
// frame-observer filter calls it on the engine's filter thread. Answers 0
// without a processor.
class AudioFrameObserverForwarder : public vexortc::IAudioProcessor {
 public:
  void Set(vexortc::IAudioProcessor* observer);
  int processAudioFrame(const vexortc::IAudioFrame& frame) override;

 private:
  std::mutex mutex_;
  vexortc::IAudioProcessor* observer_ = nullptr;
};

// A mutex-guarded holder of the application's audio frame processor; the
// processor filters call it. Each operation answers 0 without a processor.
class AudioProcessorForwarder : public vexortc::IAudioFrameProcessor {
 public:
  void Set(vexortc::IAudioFrameProcessor* processor);
  int onProcessRecordAudioFrame(const vexortc::IAudioFrame& frame) override;
  int onProcessPlayBackAudioFrame(const vexortc::IAudioFrame& frame) override;
  int onProcessRemoteUserAudioFrame(const vexortc::RemoteStreamKey& key,
                                    const vexortc::IAudioFrame& frame) override;

 private:
  std::mutex mutex_;
  vexortc::IAudioFrameProcessor* processor_ = nullptr;
};

// The figures the source's filters add to its track's statistics.
struct AudioSourceFilterStats {
  AudioFilterStats frame_observer;
  AudioFilterStats record_processor;
};

class InternalAudioSource : public AudioSource, public LifetimeGuard {
 public:
  InternalAudioSource(const EngineContextRef& context,
                      int32_t kind,
                      IVexoAudioEngine* engine,
                      AudioCaptureDelegate* delegate);
  ~InternalAudioSource() override;

  bool IsInternal() const override { return true; }
  int32_t SetVolume(int32_t volume) override;
  // Asks for the microphone permission; a denial raises the warning, the
  // device error, the capture state and the device state records.
  void RegisterPermissionCheck() override;

  // Main source only: engine option 31 = the stored capture volume (skipped
  // when never set) or 100.
  void ApplyCaptureVolume(bool use_stored);
  // Main source only: -1 for another kind, without engine or stream.
  int32_t StartCapture();
  int32_t StopCapture();
  // The local audio processor through the frame-observer filter at point
  // 2; null removes the filter.
  void SetAudioFrameObserver(vexortc::IAudioProcessor* observer,
                             vexortc::AudioFormat format);
  void SetAudioProcessor(vexortc::IAudioFrameProcessor* processor);
  // Kinds 0, 1, 2 at the engine's filter points 2, 3, 4; others ignored.
  void EnableAudioProcessor(int32_t kind, vexortc::AudioFormat format);
  void DisableAudioProcessor(int32_t kind);
  // False when the state is the stored one.
  bool SetCaptureState(int32_t state, int32_t error);
  void SetCaptureStateObserver(AudioCaptureStateObserver* observer);
  void FillFilterStats(AudioSourceFilterStats* stats);

  int32_t capture_state() const { return capture_state_; }
  int32_t capture_error() const { return capture_error_; }
  int32_t stored_capture_volume() const { return stored_volume_; }
  AudioProcessFilter* frame_observer_filter() const {
    return observer_filter_.get();
  }
  AudioFrameProcessorFilter* processor_filter(int32_t kind) const {
    return kind >= 0 && kind < 3 ? processor_filters_[kind].get() : nullptr;
  }

 private:
  // Runs on the checker's thread while the source lives.
  void OnPermission(int32_t answer);
  void PublishPermissionDenied();

  IVexoAudioDeviceControl* device_ = nullptr;
  int32_t stored_volume_ = INT32_MAX;
  EngineContextRef context_copy_;
  std::unique_ptr<AudioProcessFilter> observer_filter_;
  std::unique_ptr<AudioFrameProcessorFilter> processor_filters_[3];
  std::unique_ptr<AudioFrameObserverForwarder> observer_forwarder_;
  std::unique_ptr<AudioProcessorForwarder> processor_forwarder_;
  std::atomic<int32_t> capture_state_{0};
  std::atomic<int32_t> capture_error_{0};
  std::mutex state_observer_mutex_;
  AudioCaptureStateObserver* state_observer_ = nullptr;
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_INTERNAL_AUDIO_SOURCE_H_
