// Mixing of audio files and application PCM into the published audio, the
// local playback or both, each mixing named by an id of the application's
// choosing. Results arrive through onAudioMixingStateChanged and
// onAudioMixingPlayingProgress of the engine's event handler.
#ifndef VEXORTC_VEXO_RTC_AUDIO_MIXING_MANAGER_H_
#define VEXORTC_VEXO_RTC_AUDIO_MIXING_MANAGER_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexortc {

class IAudioMixingManager {
 public:
  virtual void startAudioMixing(int mix_id,
                                const char* file_path,
                                const AudioMixingConfig& config) = 0;
  virtual void stopAudioMixing(int mix_id) = 0;
  virtual void pauseAudioMixing(int mix_id) = 0;
  virtual void resumeAudioMixing(int mix_id) = 0;
  virtual void preloadAudioMixing(int mix_id, const char* file_path) = 0;
  virtual void unloadAudioMixing(int mix_id) = 0;
  // Volume 0..400 for the given target.
  virtual void setAudioMixingVolume(int mix_id,
                                    int volume,
                                    AudioMixingType type) = 0;
  // Milliseconds; -1 on failure.
  virtual int getAudioMixingDuration(int mix_id) = 0;
  virtual int getAudioMixingCurrentPosition(int mix_id) = 0;
  virtual void setAudioMixingPosition(int mix_id, int position) = 0;
  virtual void setAudioMixingDualMonoMode(int mix_id,
                                          AudioMixingDualMonoMode mode) = 0;
  // Semitones, -12..12.
  virtual void setAudioMixingPitch(int mix_id, int pitch) = 0;
  // Percent, 50..200; 0 when accepted, 11 when out of range.
  virtual int setAudioMixingPlaybackSpeed(int mix_id, int speed) = 0;
  virtual void setAudioMixingProgressInterval(int mix_id, int64_t interval) = 0;
  virtual void setAudioMixingLoudness(int mix_id, float loudness) = 0;
  virtual void enableAudioMixingFrame(int mix_id, AudioMixingType type) = 0;
  virtual void disableAudioMixingFrame(int mix_id) = 0;
  // 0 when the samples were queued, else non-zero. The caller keeps `frame`.
  virtual int pushAudioMixingFrame(int mix_id, IAudioFrame* frame) = 0;
  virtual int getAudioTrackCount(int mix_id) = 0;
  // Counted from 1.
  virtual void selectAudioTrack(int mix_id, int audioTrackIndex) = 0;

  virtual ~IAudioMixingManager() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_AUDIO_MIXING_MANAGER_H_
