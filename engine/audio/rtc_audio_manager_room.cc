// The audio manager's part in the room's moments (the media bridge's audio
// face) and the game voice settings the media manager passes on.
#include <string>

#include "base/engine/engine_log.h"
#include "base/engine/not_available.h"
#include "engine/audio/nbr_audio_configure_manager.h"
#include "engine/audio/rtc_audio_manager.h"

namespace vexo {

// The audio engine has no parameter to take them: the settings are kept
// and the missing forwarding is said once on the engine log.
void RtcAudioManager::EnableGameAudio(bool enable) {
  game_audio_enabled_ = enable;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "EnableGameAudio, enable: " << (enable ? 1 : 0);
  ReportNotAvailable("audio engine", "EnableGameAudio");
}

void RtcAudioManager::SetGameAudioStrategy(uint32_t strategy) {
  game_audio_strategy_ = strategy;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "SetGameAudioStrategy, strategy: " << strategy;
  ReportNotAvailable("audio engine", "SetGameAudioStrategy");
}

void RtcAudioManager::EnableInternalVolumeNotify(bool enable) {
  ApplyPlaybackVolume(enable);
}

void RtcAudioManager::OnJoinStarting() {
  // The join starts this engine's streams before it is answered: the device
  // events from then on answer this engine's operation.
  NoteDeviceCause();
}

void RtcAudioManager::SetInRoom(bool in_room) {
  in_room_ = in_room;
  // Joining and leaving start and stop this engine's streams, and with them
  // the shared devices: their answers are this engine's warnings.
  NoteDeviceCause();
  // Out of every room nobody waits for pushed audio: the periodic check
  // stops (the next push starts it again).
  if (!in_room)
    StopPushWatchdogTimer();
}

void RtcAudioManager::SetJoinValue(int32_t value) {
  join_value_ = value;
  // The join record's audio value is the server's push timeout; 0 or less
  // keeps the current one.
  if (value > 0)
    SetPushTimeout(value);
}

void RtcAudioManager::ApplyConfig(int32_t value, const std::string& config) {
  UpdateChannelProfile(value, config);
}

void RtcAudioManager::ApplyWhitelistConfig(const std::string& config) {
  SetServerConfig(config);
}

void RtcAudioManager::ResetConfig() {
  // -1: no room is joined.
  UpdateChannelProfile(-1, std::string());
}

}  // namespace vexo
