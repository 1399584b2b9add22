#include "room/core/room_user_record.h"

namespace vexo {

RoomUserRecord::RoomUserRecord(const SignalingUserEntry& entry)
    : userId(entry.clientId),
      extraInfo(entry.attributes.extra_info),
      videoEnabled(entry.attributes.enablevideo),
      audioEnabled(entry.attributes.enableaudio),
      role(entry.attributes.role),
      serverMuteAudio(entry.attributes.serverMuteAudio),
      serverMuteVideo(entry.attributes.serverMuteVideo) {}

RoomUserRecord::RoomUserRecord(const SignalingUserRecord& entry)
    : userId(entry.user_id),
      extraInfo(entry.extra_info),
      videoEnabled(entry.enable_video),
      audioEnabled(entry.enable_audio),
      role(entry.role),
      serverMuteAudio(entry.server_mute_audio),
      serverMuteVideo(entry.server_mute_video) {}

RoomUserRecord& RoomUserRecord::operator=(const SignalingUserEntry& entry) {
  userId = entry.clientId;
  role = entry.attributes.role;
  videoEnabled = entry.attributes.enablevideo;
  audioEnabled = entry.attributes.enableaudio;
  serverMuteAudio = entry.attributes.serverMuteAudio;
  serverMuteVideo = entry.attributes.serverMuteVideo;
  return *this;
}

}  // namespace vexo
