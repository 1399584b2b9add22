// The application's audio processors: objects that process local, played or
// remote users' audio in place on the audio engine's threads.
#ifndef VEXORTC_VEXO_RTC_AUDIO_PROCESSOR_H_
#define VEXORTC_VEXO_RTC_AUDIO_PROCESSOR_H_

#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexortc {

// Processes the local audio (registered with registerLocalAudioProcessor);
// the result is the processing's status.
class IAudioProcessor {
 public:
  virtual int processAudioFrame(const IAudioFrame& audio_frame) = 0;

 protected:
  virtual ~IAudioProcessor() {}
};

// Processes recorded, played and remote users' audio (registered with
// registerAudioProcessor, enabled per point with enableAudioProcessor).
class IAudioFrameProcessor {
 public:
  virtual int onProcessRecordAudioFrame(const IAudioFrame& audio_frame) = 0;
  virtual int onProcessPlayBackAudioFrame(const IAudioFrame& audio_frame) = 0;
  virtual int onProcessRemoteUserAudioFrame(const RemoteStreamKey& stream_info,
                                            const IAudioFrame& audio_frame) = 0;

 protected:
  virtual ~IAudioFrameProcessor() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_AUDIO_PROCESSOR_H_
