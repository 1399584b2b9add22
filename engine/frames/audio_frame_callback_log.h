// Traces the formats of the raw audio frames the engine hands to the
// application's audio frame observer and counts them per callback (and per
// remote stream for the remote-user callback). A trace is written for the
// first frame of a callback and whenever its format changes; the statistics
// side asks for frames per second since its previous question. Safe to call
// from several audio threads and the statistics thread at once.
#ifndef ENGINE_FRAMES_AUDIO_FRAME_CALLBACK_LOG_H_
#define ENGINE_FRAMES_AUDIO_FRAME_CALLBACK_LOG_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

struct AudioFrameLogState {
  int32_t frame_count = 0;
  int64_t last_rate_time_ms = 0;
  bool traced = false;
  int32_t sample_rate = 48000;
  int32_t channels = 1;
  int32_t frame_duration_ms = 0;
};

class AudioFrameCallbackLog {
 public:
  using Clock = std::function<int64_t()>;

  // `clock` gives monotonic milliseconds; empty means the system's.
  explicit AudioFrameCallbackLog(const EngineContextRef& engine,
                                 Clock clock = Clock());

  void OnRecordAudioFrame(const vexortc::IAudioFrame& frame);
  void OnPlaybackAudioFrame(const vexortc::IAudioFrame& frame);
  void OnMixedAudioFrame(const vexortc::IAudioFrame& frame);
  void OnRecordScreenAudioFrame(const vexortc::IAudioFrame& frame);
  void OnRemoteUserAudioFrame(const vexortc::RemoteStreamKey& key,
                              const vexortc::IAudioFrame& frame);

  // Frames per second of the record (or screen record) callback since the
  // previous question, into `frame_rate`; the first question writes
  // nothing and starts the period.
  void GetRecordFrameRate(bool screen, int32_t* frame_rate);
  // The same for one remote stream; nothing for a stream without frames.
  void GetRemoteUserFrameRate(const vexortc::RemoteStreamKey& key,
                              int32_t* frame_rate);

  // "room#user#index".
  static std::string StreamKeyText(const vexortc::RemoteStreamKey& key);

 private:
  // Mutex held.
  void LogFrame(AudioFrameLogState* state,
                const char* callback_name,
                const vexortc::IAudioFrame& frame,
                const std::string* extra);
  void TakeFrameRate(AudioFrameLogState* state, int32_t* frame_rate);

  EngineContextRef engine_;
  Clock clock_;
  std::mutex mutex_;
  AudioFrameLogState record_;
  AudioFrameLogState playback_;
  AudioFrameLogState mixed_;
  AudioFrameLogState record_screen_;
  std::map<std::string, AudioFrameLogState> remote_users_;
};

}  // namespace vexo

#endif  // ENGINE_FRAMES_AUDIO_FRAME_CALLBACK_LOG_H_
