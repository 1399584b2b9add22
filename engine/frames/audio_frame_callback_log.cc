#include "engine/frames/audio_frame_callback_log.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "stats/traces/rtc_sdk_callback_report.h"

namespace vexo {

AudioFrameCallbackLog::AudioFrameCallbackLog(const EngineContextRef& engine,
                                             Clock clock)
    : engine_(engine), clock_(std::move(clock)) {
  if (!clock_)
    clock_ = [] { return MonotonicNowMs(); };
}

void AudioFrameCallbackLog::OnRecordAudioFrame(
    const vexortc::IAudioFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  LogFrame(&record_, "OnRecordAudioFrame", frame, nullptr);
}

void AudioFrameCallbackLog::OnPlaybackAudioFrame(
    const vexortc::IAudioFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  LogFrame(&playback_, "OnPlaybackAudioFrame", frame, nullptr);
}

void AudioFrameCallbackLog::OnMixedAudioFrame(
    const vexortc::IAudioFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  LogFrame(&mixed_, "OnMixedAudioFrame", frame, nullptr);
}

void AudioFrameCallbackLog::OnRecordScreenAudioFrame(
    const vexortc::IAudioFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  LogFrame(&record_screen_, "OnRecordScreenAudioFrame", frame, nullptr);
}

void AudioFrameCallbackLog::OnRemoteUserAudioFrame(
    const vexortc::RemoteStreamKey& key,
    const vexortc::IAudioFrame& frame) {
  const std::string text = StreamKeyText(key);
  std::lock_guard<std::mutex> lock(mutex_);
  LogFrame(&remote_users_[text], "OnRemoteUserAudioFrame", frame, &text);
}

std::string AudioFrameCallbackLog::StreamKeyText(
    const vexortc::RemoteStreamKey& key) {
  return std::string(key.room_id ? key.room_id : "") + "#" +
         (key.user_id ? key.user_id : "") + "#" +
         std::to_string(static_cast<int>(key.stream_index));
}

void AudioFrameCallbackLog::LogFrame(AudioFrameLogState* state,
                                     const char* callback_name,
                                     const vexortc::IAudioFrame& frame,
                                     const std::string* extra) {
  const int32_t sample_rate = frame.sampleRate();
  const int32_t channels = frame.channel();
  if (sample_rate <= 0 || channels <= 0)
    return;
  const int64_t duration = static_cast<int64_t>(frame.dataSize()) * 1000 /
                           (static_cast<int64_t>(sample_rate) * channels * 2);
  ++state->frame_count;
  if (state->traced && state->sample_rate == sample_rate &&
      state->channels == channels && state->frame_duration_ms == duration)
    return;
  std::string text = "sample_rate: " + std::to_string(sample_rate) +
                     ",channels: " + std::to_string(channels) +
                     ",frame_type: " + std::to_string(frame.frameType()) +
                     ",frame_duration: " + std::to_string(duration);
  if (extra)
    text += ", extra: " + *extra;
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  ReportRtcSdkCallback(engine_,
                       properties ? properties->GetRoomKey() : std::string(),
                       callback_name, 0, text);
  state->traced = true;
  state->sample_rate = sample_rate;
  state->channels = channels;
  state->frame_duration_ms = static_cast<int32_t>(duration);
}

void AudioFrameCallbackLog::TakeFrameRate(AudioFrameLogState* state,
                                          int32_t* frame_rate) {
  const int64_t now = clock_();
  if (state->last_rate_time_ms != 0 && frame_rate) {
    *frame_rate =
        state->last_rate_time_ms < now
            ? static_cast<int32_t>(static_cast<int64_t>(state->frame_count) *
                                   1000 / (now - state->last_rate_time_ms))
            : 0;
  }
  state->last_rate_time_ms = now;
  state->frame_count = 0;
}

void AudioFrameCallbackLog::GetRecordFrameRate(bool screen,
                                               int32_t* frame_rate) {
  std::lock_guard<std::mutex> lock(mutex_);
  TakeFrameRate(screen ? &record_screen_ : &record_, frame_rate);
}

void AudioFrameCallbackLog::GetRemoteUserFrameRate(
    const vexortc::RemoteStreamKey& key,
    int32_t* frame_rate) {
  const std::string text = StreamKeyText(key);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = remote_users_.find(text);
  if (it == remote_users_.end())
    return;
  TakeFrameRate(&it->second, frame_rate);
}

}  // namespace vexo
