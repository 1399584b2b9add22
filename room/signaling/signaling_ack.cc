#include "room/signaling/signaling_ack.h"

namespace vexo {

void ServerClientConfig::FromJson(ServerClientConfig* r,
                                  const Json::Value& body) {
  const Json::Value* config = ObjectMember(body, "config");
  if (!config)
    return;
  ReadString(*config, "_abtest_vid", &r->abtest_vid);
  ReadString(*config, "_device_policy_id", &r->device_policy_id);
  if (const Json::Value* vpm = ObjectMember(*config, "engine_VPM")) {
    if (const Json::Value* ondemand = ObjectMember(*vpm, "ondemand")) {
      bool enable = false;
      if (ReadBool(*ondemand, "enable", &enable))
        r->ondemand_enable = enable ? 1 : 0;
      int32_t value = -1;
      if (ReadInt32(*ondemand, "default", &value) && value >= 0)
        r->ondemand_default = value != 0;
    }
  }
  if (const Json::Value* vnm = ObjectMember(*config, "engine_VNM")) {
    if (const Json::Value* report = ObjectMember(*vnm, "net_quality_report"))
      ReadInt32(*report, "network_quality_priority",
                &r->network_quality_priority);
  }
  ReadBool(*config, "multiChatMode", &r->multi_chat_mode);
  if (const Json::Value* volume = ObjectMember(*config, "subChannel_volume")) {
    ReadInt32(*volume, "volume_Indicate_Interval",
              &r->volume_indicate_interval);
    ReadInt32(*volume, "channel_switch_delay", &r->channel_switch_delay);
    ReadNumber(*volume, "volume_scale", &r->volume_scale);
  }
  ReadBool(*config, "srtp", &r->srtp);
  ReadBool(*config, "fakeVideo", &r->fake_video);
  ReadBool(*config, "mute_replace_unsub", &r->mute_replace_unsub);
  if (const Json::Value* indicators =
          ObjectMember(*config, "engine_core_indicators")) {
    ReadBool(*indicators, "accurate_video_stall_stats",
             &r->accurate_video_stall_stats);
    int32_t timeout = 0;
    if (ReadInt32(*indicators, "first_frame_timeout", &timeout) && timeout != 0)
      r->first_frame_timeout = timeout;
    ReadInt32(*indicators, "push_video_timeout", &r->push_video_timeout);
    ReadInt32(*indicators, "push_audio_timeout", &r->push_audio_timeout);
  }
}

void ForwardStreamResult::FromJson(ForwardStreamResult* r,
                                   const Json::Value& o) {
  ReadInt32(o, "code", &r->code);
  ReadString(o, "dstRoomId", &r->dstRoomId);
  std::string type;
  if (ReadString(o, "forwardStreamType", &type)) {
    if (type == "start")
      r->forwardStreamType = 1;
    else if (type == "stop")
      r->forwardStreamType = 2;
    else if (type == "update")
      r->forwardStreamType = 3;
  }
}

void JoinRoomAck::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "clientId", &clientId);
  ReadString(body, "msIP", &msIP);
  ReadBool(body, "clientExist", &clientExist);
  ReadString(body, "callId", &callId);
  if (const Json::Value* list = ArrayMember(body, "clientsDetail")) {
    for (const Json::Value& e : *list) {
      if (!e.isObject())
        continue;
      SignalingUser user;
      SignalingUser::FromJson(&user, e);
      if (user.clientId != clientId)
        users.push_back(user);
    }
  }
  if (const Json::Value* list = ArrayMember(body, "streams")) {
    for (const Json::Value& e : *list) {
      if (!e.isObject())
        continue;
      SignalingStream stream;
      SignalingStream::FromJson(&stream, e);
      streams.push_back(stream);
    }
  }
  if (const Json::Value* list = ArrayMember(body, "pingList")) {
    for (const Json::Value& e : *list) {
      if (e.isString())
        pingList.push_back(e.asString());
    }
  }
  if (const Json::Value* room = ObjectMember(body, "roomAttributes")) {
    ReadBool(*room, "multiChatMode", &multiChatMode);
    ReadBool(*room, "bigRoomMode", &bigRoomMode);
    ReadBool(*room, "userNotifyDisabled", &userNotifyDisabled);
  }
  if (const Json::Value* attributes = ObjectMember(body, "attributes")) {
    ReadInt32(*attributes, "serverMuteAudio", &serverMuteAudio);
    ReadInt32(*attributes, "serverMuteVideo", &serverMuteVideo);
  }
  if (const Json::Value* config_value = ObjectMember(body, "config")) {
    Json::Value copy = *config_value;
    copy["roomClients"] = static_cast<Json::Int>(users.size());
    configText = CompactJsonText(copy);
  }
  ServerClientConfig::FromJson(&config, body);
}

void PublishAck::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "streamId", &streamId);
  if (const Json::Value* relay = ObjectMember(body, "relayMessage"))
    SignalingSdp::FromJson(&relayMessage, *relay);
  ReadString(body, "msIP", &msIP);
}

void SubscribeAck::Parse(const Json::Value& body) {
  ParseBase(body);
  if (const Json::Value* relay = ObjectMember(body, "relayMessage"))
    SignalingSdp::FromJson(&relayMessage, *relay);
  ReadString(body, "msIP", &msIP);
}

void GetPeerOnlineStatusAck::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "peerUserId", &peerUserId);
  ReadInt32(body, "status", &status);
}

void ForwardStreamAck::Parse(const Json::Value& body) {
  ParseBase(body);
  if (const Json::Value* list = ArrayMember(body, "forwardStreamResults")) {
    for (const Json::Value& e : *list) {
      if (!e.isObject())
        continue;
      ForwardStreamResult result;
      ForwardStreamResult::FromJson(&result, e);
      forwardStreamResults.push_back(result);
    }
  }
}

void StreamStartAck::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "message", &message);
  if (const Json::Value* relay = ObjectMember(body, "relayMessage"))
    SignalingSdp::FromJson(&relayMessage, *relay);
  if (const Json::Value* config_value = ObjectMember(body, "config"))
    configText = CompactJsonText(*config_value);
  ServerClientConfig::FromJson(&config, body);
}

void GetClientConfigAck::Parse(const Json::Value& body) {
  ParseBase(body);
  if (const Json::Value* config_value = ObjectMember(body, "config"))
    configText = CompactJsonText(*config_value);
  if (const Json::Value* scene = ObjectMember(body, "clientSceneConfig")) {
    if (const Json::Value* multi = ObjectMember(*scene, "multiSceneConfig"))
      multiSceneConfigText = CompactJsonText(*multi);
  }
}

std::shared_ptr<SignalingAck> MakeSignalingAck(int32_t ack_kind) {
  switch (ack_kind) {
    case 1:
      return std::make_shared<JoinRoomAck>();
    case 2:
      return std::make_shared<LeaveRoomAck>();
    case 3:
      return std::make_shared<PublishAck>();
    case 4:
      return std::make_shared<SubscribeAck>();
    case 5:
      return std::make_shared<UpdateSubscribeAck>();
    case 6:
      return std::make_shared<UnpublishAck>();
    case 7:
      return std::make_shared<UnsubscribeAck>();
    case 8:
      return std::make_shared<UpdateStreamAttributesAck>();
    case 9:
      return std::make_shared<UpdateUserAttributesAck>();
    case 11:
      return std::make_shared<ControlMessageAck>();
    case 12:
      return std::make_shared<CustomMessageAck>();
    case 13:
      return std::make_shared<UpdatePublishStreamChannelAck>();
    case 14:
      return std::make_shared<UpdateSubscribeStreamChannelAck>();
    case 15:
      return std::make_shared<LoginAck>();
    case 16:
      return std::make_shared<LogoutAck>();
    case 17:
      return std::make_shared<RegisterAsServerAck>();
    case 18:
      return std::make_shared<SetServerParamsAck>();
    case 19:
      return std::make_shared<GetPeerOnlineStatusAck>();
    case 20:
      return std::make_shared<StartNetworkProbeAck>();
    case 21:
      return std::make_shared<StopNetworkProbeAck>();
    case 22:
      return std::make_shared<ForwardStreamAck>();
    case 23:
      return std::make_shared<StartPushStreamAck>();
    case 24:
      return std::make_shared<StopPushStreamAck>();
    case 25:
      return std::make_shared<StartPullStreamAck>();
    case 26:
      return std::make_shared<UpdatePullStreamAck>();
    case 27:
      return std::make_shared<StopPullStreamAck>();
    case 28:
      return std::make_shared<UpdateTokenAck>();
    case 29:
      return std::make_shared<GetClientConfigAck>();
    default:
      return nullptr;
  }
}

std::shared_ptr<SignalingAck> MakeSignalingAckForRequest(int32_t request_kind) {
  switch (request_kind) {
    case 1:
      return MakeSignalingAck(1);
    case 2:
      return MakeSignalingAck(2);
    case 3:
      return MakeSignalingAck(3);
    case 4:
      return MakeSignalingAck(4);
    case 5:
      return MakeSignalingAck(5);
    case 6:
      return MakeSignalingAck(6);
    case 7:
      return MakeSignalingAck(7);
    case 8:
      return MakeSignalingAck(8);
    case 9:
      return MakeSignalingAck(9);
    case 10:
      return MakeSignalingAck(11);
    case 11:
      return MakeSignalingAck(12);
    case 13:
      return MakeSignalingAck(13);
    case 14:
      return MakeSignalingAck(14);
    case 20:
      return MakeSignalingAck(15);
    case 21:
      return MakeSignalingAck(16);
    case 22:
      return MakeSignalingAck(17);
    case 23:
      return MakeSignalingAck(18);
    case 24:
      return MakeSignalingAck(19);
    case 25:
      return MakeSignalingAck(20);
    case 26:
      return MakeSignalingAck(21);
    case 27:
      return MakeSignalingAck(22);
    case 28:
      return MakeSignalingAck(23);
    case 29:
      return MakeSignalingAck(24);
    case 30:
      return MakeSignalingAck(25);
    case 31:
      return MakeSignalingAck(26);
    case 32:
      return MakeSignalingAck(27);
    case 33:
      return MakeSignalingAck(28);
    case 41:
      return MakeSignalingAck(29);
    default:
      return nullptr;
  }
}

std::shared_ptr<SignalingAck> ParseSignalingAck(int32_t ack_kind,
                                                const char* data,
                                                size_t size) {
  std::shared_ptr<SignalingAck> ack = MakeSignalingAck(ack_kind);
  Json::Value body;
  if (!ack || !ParseJsonObject(data, size, &body))
    return nullptr;
  ack->Parse(body);
  return ack;
}

}  // namespace vexo
