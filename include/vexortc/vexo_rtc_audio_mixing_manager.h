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

// Every operation returns at once and does its work on the engine's audio
// mixing queue in call order; the outcome arrives as
// onAudioMixingStateChanged (mix id, state, error) on the engine's callback
// thread.
class IAudioMixingManager {
 public:
  // Mixes the file at `file_path` as mixing `mix_id` (a mixing of that id
  // already playing is stopped first; a preloaded one must name the same
  // file): state playing, or failed with kAudioMixingErrorStartFailed when
  // the file cannot be opened, a path mismatch with a preloaded file, or a
  // kind mismatch when `mix_id` is a PCM mixing. `config.play_count`
  // repeats, `config.position` (ms) is the start.
  virtual void startAudioMixing(int mix_id,
                                const char* file_path,
                                const AudioMixingConfig& config) = 0;
  // Stops file mixing `mix_id` and forgets it (stopped); failed with
  // id-not-found for an unknown id or kind mismatch for a PCM mixing.
  virtual void stopAudioMixing(int mix_id) = 0;
  // Pauses / resumes a playing file mixing (paused / playing); failed when
  // the id is unknown, not a file mixing, or not playing.
  virtual void pauseAudioMixing(int mix_id) = 0;
  virtual void resumeAudioMixing(int mix_id) = 0;
  // Opens `file_path` ahead of startAudioMixing (preloaded), replacing an
  // earlier file mixing of the id; failed with kAudioMixingErrorPreloadFailed
  // when the file cannot be read.
  virtual void preloadAudioMixing(int mix_id, const char* file_path) = 0;
  // As stopAudioMixing: the mixing and its preloaded file are released.
  virtual void unloadAudioMixing(int mix_id) = 0;
  // Volume 0..400 for the given target.
  virtual void setAudioMixingVolume(int mix_id,
                                    int volume,
                                    AudioMixingType type) = 0;
  // Milliseconds; -1 on failure.
  virtual int getAudioMixingDuration(int mix_id) = 0;
  virtual int getAudioMixingCurrentPosition(int mix_id) = 0;
  // Seeks the playing file mixing to `position` ms; failed with
  // kAudioMixingErrorSetPositionFailed when the file cannot seek there, or
  // a failed state when the id is unknown or not playing.
  virtual void setAudioMixingPosition(int mix_id, int position) = 0;
  // Which channels of a playing stereo file are heard; a mode outside the
  // enumeration means the default.
  virtual void setAudioMixingDualMonoMode(int mix_id,
                                          AudioMixingDualMonoMode mode) = 0;
  // Semitones, -12..12.
  virtual void setAudioMixingPitch(int mix_id, int pitch) = 0;
  // Percent, 50..200; 0 when accepted, 11 when out of range.
  virtual int setAudioMixingPlaybackSpeed(int mix_id, int speed) = 0;
  // onAudioMixingPlayingProgress every `interval` ms while the file mixing
  // plays, on the callback thread. Applies to a playing mixing only.
  virtual void setAudioMixingProgressInterval(int mix_id, int64_t interval) = 0;
  // The loudness the audio engine levels the playing mixing to.
  virtual void setAudioMixingLoudness(int mix_id, float loudness) = 0;
  // Makes `mix_id` a mixing of pushed PCM (pushAudioMixingFrame) into the
  // `type` targets (state PCM enabled); failed with a kind mismatch when
  // the id is a file mixing.
  virtual void enableAudioMixingFrame(int mix_id, AudioMixingType type) = 0;
  // Ends the PCM mixing `mix_id` (state PCM disabled); failed with
  // id-not-found or kind mismatch.
  virtual void disableAudioMixingFrame(int mix_id) = 0;
  // 0 when the samples were queued, else non-zero. The caller keeps `frame`.
  virtual int pushAudioMixingFrame(int mix_id, IAudioFrame* frame) = 0;
  // The number of audio tracks of the playing file mixing; -1 when the id
  // is unknown, not a file mixing or not playing (also a failed state).
  virtual int getAudioTrackCount(int mix_id) = 0;
  // Counted from 1.
  virtual void selectAudioTrack(int mix_id, int audioTrackIndex) = 0;

  virtual ~IAudioMixingManager() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_AUDIO_MIXING_MANAGER_H_
