#include "room/signaling/signaling_message_records.h"

#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_request.h"

namespace vexo {

SignalingRequestRecord SignalingRequestRecordOf(
    const SignalingRequest& request) {
  SignalingRequestRecord record;
  record.name = request.Name();
  record.room_id = request.roomId;
  record.session_id = request.sessionId;
  if (const auto* join = dynamic_cast<const JoinRoomRequest*>(&request))
    record.channel_profile = join->params.channelProfile;
  return record;
}

SignalingAckRecord SignalingAckRecordOf(const SignalingAck& ack) {
  SignalingAckRecord record;
  record.room_id = ack.roomId;
  record.code = ack.code;
  record.kind = ack.Kind();
  if (record.kind == kAckJoinRoom)
    record.name = "joinRoom";
  else if (record.kind == kAckLeaveRoom)
    record.name = "leaveRoom";
  const ServerClientConfig* config = nullptr;
  if (const auto* join = dynamic_cast<const JoinRoomAck*>(&ack)) {
    config = &join->config;
    record.config_text = join->configText;
  } else if (const auto* start = dynamic_cast<const StreamStartAck*>(&ack)) {
    config = &start->config;
    record.config_text = start->configText;
  } else if (const auto* client =
                 dynamic_cast<const GetClientConfigAck*>(&ack)) {
    record.config_text = client->configText;
    record.scene_config_text = client->multiSceneConfigText;
  }
  if (config) {
    record.srtp = config->srtp;
    record.fake_video = config->fake_video;
    record.push_audio_timeout = config->push_audio_timeout;
    record.push_video_timeout = config->push_video_timeout;
  }
  return record;
}

}  // namespace vexo
