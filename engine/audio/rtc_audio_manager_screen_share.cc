// The audio manager's screen-audio operations that go through the screen
// track (stream index 1), and the screen-audio capturer's notices.
#include <memory>
#include <string>

#include "base/engine/engine_log.h"
#include "engine/audio/local_audio_track.h"
#include "engine/audio/rtc_audio_manager.h"

namespace vexo {

namespace rtc_audio_manager_screen {

constexpr int32_t kScreenStreamIndex = 1;
constexpr int32_t kScreenAudioDeviceType = 5;
const char kScreenAudioDeviceId[] = "screen_capture_audio";

}  // namespace rtc_audio_manager_screen

int32_t RtcAudioManager::StartAudioLocalShare() {
  std::shared_ptr<audio_tracks::LocalAudioTrack> track =
      GetLocalAudioTrack(rtc_audio_manager_screen::kScreenStreamIndex);
  if (!track)
    return -1;
  const int32_t result = track->EnableScreenAudioCapture(true, false);
  if (result != 0) {
    VEXO_ENGINE_LOG(kEngineLogError, "Media") << "enable screen capture failed";
  }
  return result;
}

int32_t RtcAudioManager::EnableScreenAudioShare() {
  std::shared_ptr<audio_tracks::LocalAudioTrack> track =
      GetLocalAudioTrack(rtc_audio_manager_screen::kScreenStreamIndex);
  return track ? track->EnableScreenAudioCapture(true, false) : -1;
}

int32_t RtcAudioManager::SetAudioShareDevice(const char* device_id) {
  std::shared_ptr<audio_tracks::LocalAudioTrack> track =
      GetLocalAudioTrack(rtc_audio_manager_screen::kScreenStreamIndex);
  return track ? track->setAudioShareDevice(device_id ? device_id : "") : -1;
}

void RtcAudioManager::PushScreenAudioPcm(const int16_t* data,
                                         int32_t samples_per_channel,
                                         int32_t ignored,
                                         int32_t channels,
                                         int32_t sample_rate) {
  std::lock_guard<std::recursive_mutex> lock(tracks_mutex_);
  auto found =
      local_audio_tracks_.find(rtc_audio_manager_screen::kScreenStreamIndex);
  if (found != local_audio_tracks_.end() && found->second) {
    found->second->PushScreenAudioPcm(data, samples_per_channel, ignored,
                                      channels, sample_rate);
  }
}

void RtcAudioManager::OnScreenAudioFrame(vexortc::IAudioFrame* frame) {
  std::lock_guard<std::recursive_mutex> lock(tracks_mutex_);
  auto found =
      local_audio_tracks_.find(rtc_audio_manager_screen::kScreenStreamIndex);
  if (found != local_audio_tracks_.end() && found->second)
    found->second->PushScreenAudioFrame(frame);
}

void RtcAudioManager::OnScreenAudioPcm(const int16_t* data,
                                       int32_t samples_per_channel,
                                       int32_t ignored,
                                       int32_t channels,
                                       int32_t sample_rate) {
  PushScreenAudioPcm(data, samples_per_channel, ignored, channels, sample_rate);
}

void RtcAudioManager::OnScreenAudioCaptureStarted() {
  PublishMediaDeviceState(rtc_audio_manager_screen::kScreenAudioDeviceId,
                          rtc_audio_manager_screen::kScreenAudioDeviceType, 1,
                          0);
}

void RtcAudioManager::OnScreenAudioCaptureStopped() {
  PublishMediaDeviceState(rtc_audio_manager_screen::kScreenAudioDeviceId,
                          rtc_audio_manager_screen::kScreenAudioDeviceType, 2,
                          0);
}

void RtcAudioManager::OnScreenAudioCaptureError(int32_t error) {
  PublishMediaDeviceState(rtc_audio_manager_screen::kScreenAudioDeviceId,
                          rtc_audio_manager_screen::kScreenAudioDeviceType, 3,
                          error);
}

}  // namespace vexo
