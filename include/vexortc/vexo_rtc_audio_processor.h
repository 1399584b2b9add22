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
  // Changes the samples of `audio_frame` in place (data() is writable);
  // called on a thread of the audio engine for every 10 ms frame. The
  // return value is handed back to the audio engine as the filter's result
  // (0 for success).
  virtual int processAudioFrame(const IAudioFrame& audio_frame) = 0;

 protected:
  virtual ~IAudioProcessor() {}
};

// Processes recorded, played and remote users' audio (registered with
// registerAudioProcessor, enabled per point with enableAudioProcessor).
class IAudioFrameProcessor {
 public:
  // The recorded audio, in place, in the format enableAudioProcessor gave;
  // on a thread of the audio engine. Return 0 for success.
  virtual int onProcessRecordAudioFrame(const IAudioFrame& audio_frame) = 0;
  // The audio about to be played, in place; as above.
  virtual int onProcessPlayBackAudioFrame(const IAudioFrame& audio_frame) = 0;
  // One remote user's audio before mixing, in place. `stream_info` is
  // empty in this engine: it does not look the stream up yet.
  virtual int onProcessRemoteUserAudioFrame(const RemoteStreamKey& stream_info,
                                            const IAudioFrame& audio_frame) = 0;

 protected:
  virtual ~IAudioFrameProcessor() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_AUDIO_PROCESSOR_H_
