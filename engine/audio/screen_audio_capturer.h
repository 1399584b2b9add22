// The platform's screen-audio capturer: a source of the system's played
// audio that the audio manager starts for screen sharing. This platform has
// none: the factory answers null through the not-available helper.
#ifndef ENGINE_AUDIO_SCREEN_AUDIO_CAPTURER_H_
#define ENGINE_AUDIO_SCREEN_AUDIO_CAPTURER_H_

#include <cstdint>
#include <memory>

#include "vexortc/vexo_rtc_audio_frame.h"

namespace vexo {

// What a capturer tells its user: frames or PCM, and the device's state.
class ScreenAudioCaptureObserver {
 public:
  virtual ~ScreenAudioCaptureObserver() = default;
  virtual void OnScreenAudioFrame(vexortc::IAudioFrame* frame) = 0;
  virtual void OnScreenAudioPcm(const int16_t* data,
                                int32_t samples_per_channel,
                                int32_t ignored,
                                int32_t channels,
                                int32_t sample_rate) = 0;
  virtual void OnScreenAudioCaptureStarted() = 0;
  virtual void OnScreenAudioCaptureStopped() = 0;
  virtual void OnScreenAudioCaptureError(int32_t error) = 0;
};

class ScreenAudioCapturer {
 public:
  virtual ~ScreenAudioCapturer() = default;
  virtual void Start(ScreenAudioCaptureObserver* observer) = 0;
  virtual void Stop() = 0;
};

// A capturer of the screen source the media manager hands over; null on
// this platform.
std::unique_ptr<ScreenAudioCapturer> CreatePlatformScreenAudioCapturer(
    const std::shared_ptr<void>& source);

}  // namespace vexo

#endif  // ENGINE_AUDIO_SCREEN_AUDIO_CAPTURER_H_
