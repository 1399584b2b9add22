// The bridges between the engine's audio observer and processor interfaces
// and the Objective-C facades (VexoRTCEngineKit, VexoDAREvuro). Each holds
// the facade that registered it by a zeroing weak reference, wraps every
// engine frame in a VexoRTCAudioFrame whose buffer aliases the engine's
// samples (no copy; valid during the call only; a processor changes the
// audio by writing into it) and calls the facade's forwarding method
// synchronously on the engine's audio thread.
#ifndef SDK_OBJC_VEXO_RTC_AUDIO_FRAME_BRIDGES_H_
#define SDK_OBJC_VEXO_RTC_AUDIO_FRAME_BRIDGES_H_

#ifdef __OBJC__

#include "sdk/objc/objc_weak_slot.h"
#include "vexortc/vexo_rtc_audio_processor.h"
#include "vexortc/vexo_rtc_frame_observer.h"

@class VexoRTCAudioFrame;

namespace vexo {

// Reported sample rate: 8000, 16000, 32000 and 44100 stay, all else 48000.
int32_t MapAudioFrameSampleRate(int32_t sample_rate);

// The frame as an autoreleased VexoRTCAudioFrame over its samples (not
// copied): samples per channel = bytes / channels / 2 (bytes / 2 when no
// channel count is reported), channel 2 for stereo and 1 otherwise. Nil,
// with one log line, for a frame without data or with a negative size.
VexoRTCAudioFrame* AudioFrameToObjC(const vexortc::IAudioFrame& frame);

class VexoRtcAudioFrameObserverOCC final : public vexortc::IAudioFrameObserver {
 public:
  explicit VexoRtcAudioFrameObserverOCC(id facade);
  ~VexoRtcAudioFrameObserverOCC() override;
  VexoRtcAudioFrameObserverOCC(const VexoRtcAudioFrameObserverOCC&) = delete;
  VexoRtcAudioFrameObserverOCC& operator=(const VexoRtcAudioFrameObserverOCC&) =
      delete;

  // Nothing once the facade went or for frames with no channels.
  void onRecordAudioFrame(const vexortc::IAudioFrame& frame) override;
  void onPlaybackAudioFrame(const vexortc::IAudioFrame& frame) override;
  void onRemoteUserAudioFrame(const vexortc::RemoteStreamKey& key,
                              const vexortc::IAudioFrame& frame) override;
  void onMixedAudioFrame(const vexortc::IAudioFrame& frame) override;
  // Screen audio is not offered to Objective-C: does nothing.
  void onRecordScreenAudioFrame(const vexortc::IAudioFrame& frame) override;

 private:
  enum class Kind { kRecord, kPlayback, kRemote, kMixed };
  void Deliver(Kind kind,
               const vexortc::RemoteStreamKey* key,
               const vexortc::IAudioFrame& frame);

  ObjcWeakSlot<id> facade_;
};

class VexoRtcAudioProcessorOCC final : public vexortc::IAudioProcessor {
 public:
  explicit VexoRtcAudioProcessorOCC(id facade);
  ~VexoRtcAudioProcessorOCC() override;
  VexoRtcAudioProcessorOCC(const VexoRtcAudioProcessorOCC&) = delete;
  VexoRtcAudioProcessorOCC& operator=(const VexoRtcAudioProcessorOCC&) = delete;

  // The facade's answer (0); 0 once it went, -1 for a frame without data.
  int processAudioFrame(const vexortc::IAudioFrame& frame) override;

 private:
  ObjcWeakSlot<id> facade_;
};

class VexoRtcAudioFrameProcessorOCC final
    : public vexortc::IAudioFrameProcessor {
 public:
  explicit VexoRtcAudioFrameProcessorOCC(id facade);
  ~VexoRtcAudioFrameProcessorOCC() override;
  VexoRtcAudioFrameProcessorOCC(const VexoRtcAudioFrameProcessorOCC&) = delete;
  VexoRtcAudioFrameProcessorOCC& operator=(
      const VexoRtcAudioFrameProcessorOCC&) = delete;

  // The facade's answer (0); 0 once it went, -1 for a frame without data.
  int onProcessRecordAudioFrame(const vexortc::IAudioFrame& frame) override;
  int onProcessPlayBackAudioFrame(const vexortc::IAudioFrame& frame) override;
  // -1 without calling anything when the key has no user id or room id;
  // stream index 1 stays, any other becomes 0.
  int onProcessRemoteUserAudioFrame(const vexortc::RemoteStreamKey& key,
                                    const vexortc::IAudioFrame& frame) override;

 private:
  enum class Kind { kRecord, kPlayback, kRemote };
  int Process(Kind kind,
              const vexortc::RemoteStreamKey* key,
              const vexortc::IAudioFrame& frame);

  ObjcWeakSlot<id> facade_;
};

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_AUDIO_FRAME_BRIDGES_H_
