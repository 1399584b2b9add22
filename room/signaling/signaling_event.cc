#include "room/signaling/signaling_event.h"

namespace vexo {

void UserDisconnectionInfo::FromJson(UserDisconnectionInfo* r,
                                     const Json::Value& o) {
  ReadString(o, "clientId", &r->clientId);
  ReadString(o, "tag", &r->tag);
  ReadInt32(o, "code", &r->code);
}

void RemovedStreamInfo::FromJson(RemovedStreamInfo* r, const Json::Value& o) {
  ReadString(o, "streamId", &r->streamId);
  ReadString(o, "clientId", &r->clientId);
  ReadString(o, "message", &r->message);
}

void UserConnectionEvent::Parse(const Json::Value& body) {
  ParseControlBase(body);
  SignalingUser::FromJson(&user, body);
}

void UserConnectionListEvent::Parse(const Json::Value& body) {
  ParseControlBase(body);
  if (const Json::Value* list = ArrayMember(body, "userList")) {
    for (const Json::Value& e : *list) {
      if (!e.isObject())
        continue;
      SignalingUser user;
      SignalingUser::FromJson(&user, e);
      users.push_back(user);
    }
  }
}

void UserDisconnectionEvent::Parse(const Json::Value& body) {
  ParseControlBase(body);
  ReadString(body, "clientId", &clientId);
}

void UserDisconnectionListEvent::Parse(const Json::Value& body) {
  ParseControlBase(body);
  if (const Json::Value* list = ArrayMember(body, "userList")) {
    for (const Json::Value& e : *list) {
      if (!e.isObject())
        continue;
      UserDisconnectionInfo info;
      UserDisconnectionInfo::FromJson(&info, e);
      users.push_back(info);
    }
  }
}

void UpdateUserAttributesEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "clientId", &clientId);
  const Json::Value* a = ObjectMember(body, "attributes");
  if (!a)
    return;
  ReadTriState(*a, "enableaudio", &enableAudio);
  ReadTriState(*a, "enablevideo", &enableVideo);
  ReadString(*a, "role", &role);
  ReadTriState(*a, "muteaudio", &muteAudio);
  ReadTriState(*a, "mutevideo", &muteVideo);
  int32_t value = 0;
  if (ReadInt32(*a, "serverMuteVideo", &value))
    serverMuteVideo = value == 2 ? 0 : (value == 1 ? 1 : -1);
  if (ReadInt32(*a, "serverMuteAudio", &value))
    serverMuteAudio = value == 2 ? 0 : (value == 1 ? 1 : -1);
}

void AddStreamEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  SignalingStream::FromJson(&stream, body);
}

void AddStreamListEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  if (const Json::Value* list = ArrayMember(body, "streamList")) {
    for (const Json::Value& e : *list) {
      if (!e.isObject())
        continue;
      SignalingStream stream;
      SignalingStream::FromJson(&stream, e);
      streams.push_back(stream);
    }
  }
}

void PushStreamEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  SignalingStream::FromJson(&stream, body);
  if (const Json::Value* message = ObjectMember(body, "message"))
    SignalingSdp::FromJson(&relayMessage, *message);
  ReadString(body, "eventSessionId", &eventSessionId);
}

void RemoveStreamEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "streamId", &streamId);
  ReadString(body, "clientId", &clientId);
  ReadString(body, "message", &message);
}

void RemoveStreamListEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  if (const Json::Value* list = ArrayMember(body, "streamList")) {
    for (const Json::Value& e : *list) {
      if (!e.isObject())
        continue;
      RemovedStreamInfo info;
      RemovedStreamInfo::FromJson(&info, e);
      streams.push_back(info);
    }
  }
}

void StreamFailedEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "eventSessionId", &eventSessionId);
  ReadString(body, "streamId", &streamId);
  ReadString(body, "type", &type);
  if (const Json::Value* m = ObjectMember(body, "message")) {
    ReadInt32(*m, "code", &code);
    ReadString(*m, "message", &message);
  }
}

void UpdateStreamAttributesEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "streamId", &streamId);
  if (const Json::Value* a = ObjectMember(body, "attributes")) {
    ReadString(*a, "audioSyncClientId", &audioSyncClientId);
    ReadInt32(*a, "videoType", &videoType);
    ReadTriState(*a, "audiostream", &audiostream);
    ReadTriState(*a, "videostream", &videostream);
    ReadTriState(*a, "localaudio", &localaudio);
    ReadTriState(*a, "localvideo", &localvideo);
    ReadTriState(*a, "extaudio", &extaudio);
    ReadTriState(*a, "extvideo", &extvideo);
    ReadInt64(*a, "firstFrameSessionId", &firstFrameSessionId);
    if (const Json::Value* f = ObjectMember(*a, "videoFallback")) {
      ReadString(*f, "action", &action);
      ReadInt32(*f, "highest_width", &highest_width);
      ReadInt32(*f, "highest_height", &highest_height);
      ReadInt32(*f, "retained_simulcast_layer", &retained_simulcast_layer);
    }
  }
  ReadInt32(body, "elapse", &elapse);
  ReadString(body, "remoteSessionId", &remoteSessionId);
}

void UpdateRoomAttributesEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  if (const Json::Value* room = ObjectMember(body, "roomAttributes")) {
    ReadBool(*room, "multiChatMode", &multiChatMode);
    ReadBool(*room, "userNotifyDisabled", &userNotifyDisabled);
  }
}

void PushTrackEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  SignalingStream::FromJson(&stream, body);
  if (const Json::Value* message = ObjectMember(body, "message"))
    SignalingSdp::FromJson(&relayMessage, *message);
  ReadString(body, "eventSessionId", &eventSessionId);
  ReadInt32(body, "trackType", &trackType);
}

void RemoveTrackEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  if (const Json::Value* message = ObjectMember(body, "message"))
    SignalingSdp::FromJson(&relayMessage, *message);
  ReadString(body, "clientId", &clientId);
  ReadString(body, "streamId", &streamId);
  ReadInt32(body, "trackType", &trackType);
}

void PostProcessingMessageEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "type", &type);
  const Json::Value* b = ObjectMember(body, "body");
  if (!b)
    return;
  ReadString(*b, "url", &processing.url);
  ReadString(*b, "taskId", &processing.taskId);
  ReadInt32(*b, "error", &processing.error);
  ReadInt64(*b, "timestamp", &processing.timestamp);
  int64_t uid = 0;
  if (ReadInt64(*b, "transcodeUid", &uid))
    processing.transcodeUid = std::to_string(uid);
  ReadString(*b, "protocol", &processing.protocol);
  ReadString(*b, "eventType", &processing.eventType);
  ReadString(*b, "errorMessage", &processing.errorMessage);
}

void EngineControlMessageEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  messageText = bodyText;
}

void CustomMessageEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "message", &message);
  ReadString(body, "clientId", &clientId);
  ReadBool(body, "binary", &binary);
}

void P2pEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadBool(body, "binary", &binary);
  ReadString(body, "from", &from);
  ReadString(body, "to", &to);
  ReadString(body, "msg", &msg);
  ReadString(body, "room", &room);
  ReadInt32(body, "type", &type);
  ReadInt32(body, "dir", &dir);
  ReadInt64(body, "id", &id);
  ReadInt32(body, "err", &err);
  ReadInt64(body, "time", &time);
  ReadInt64(body, "s2e_time", &s2e_time);
  ReadInt64(body, "s2s_time", &s2s_time);
  ReadString(body, "app", &app);
}

void StreamChannelChangeEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "clientId", &clientId);
  ReadString(body, "streamId", &streamId);
  ReadString(body, "channelName", &channelName);
}

void ConnectionControlMessageEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  if (!body.isObject())
    return;
  if (ReadString(body, "type", &typeText)) {
    if (typeText == "StartP2P")
      action = 1;
    else if (typeText == "StopP2P")
      action = 2;
  }
  const Json::Value* inner = ObjectMember(body, "body");
  if (!inner)
    return;
  ReadString(*inner, "roomId", &roomId);
  ReadString(*inner, "userId", &userId);
  ReadString(*inner, "peerUserId", &peerUserId);
  ReadString(*inner, "p2pSessionId", &p2pSessionId);
}

void InternalCustomMessageEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  if (!body.isObject())
    return;
  ReadInt32(body, "messageType", &messageType);
  ReadString(body, "roomId", &roomId);
  ReadString(body, "eventSessionId", &eventSessionId);
  ReadString(body, "certFingerprint", &certFingerprint);
  ReadString(body, "fromUserId", &fromUserId);
  P2pParams::FromJson(&p2p, body);
}

void SceneConfigEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  if (const Json::Value* scene = ObjectMember(body, "multiSceneConfig"))
    multiSceneConfigText = CompactJsonText(*scene);
}

void NetworkProbeResultEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  if (!body.isObject())
    return;
  ReadBool(body, "uplink", &uplink);
  int32_t down = 0;
  if (ReadInt32(body, "downlink", &down))
    downlink = down != 0;
  ReadInt32(body, "bitrate", &bitrate);
  ReadInt32(body, "rtt", &rtt);
  ReadInt32(body, "jitter", &jitter);
  ReadNumber(body, "fraction_lost", &fraction_lost);
  ReadInt32(body, "quality", &quality);
}

void ForwardDstRoomUserKickEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "clientId", &clientId);
  ReadString(body, "dstRoomId", &dstRoomId);
}

void StreamPushedByOtherEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "streamId", &streamId);
}

void PushClientConfigEvent::Parse(const Json::Value& body) {
  ParseBase(body);
  ReadString(body, "params", &params);
}

std::shared_ptr<SignalingEvent> MakeSignalingEvent(int32_t kind) {
  switch (kind) {
    case kEventUserConnection:
      return std::make_shared<UserConnectionEvent>();
    case kEventUserConnectionList:
      return std::make_shared<UserConnectionListEvent>();
    case kEventUserDisconnection:
      return std::make_shared<UserDisconnectionEvent>();
    case kEventUserTokenWillExpire:
      return std::make_shared<UserTokenWillExpireEvent>();
    case kEventUserDisconnectionList:
      return std::make_shared<UserDisconnectionListEvent>();
    case kEventUpdateUserAttributes:
      return std::make_shared<UpdateUserAttributesEvent>();
    case kEventAddStream:
      return std::make_shared<AddStreamEvent>();
    case kEventAddStreamList:
      return std::make_shared<AddStreamListEvent>();
    case kEventPushStream:
      return std::make_shared<PushStreamEvent>();
    case kEventRemoveStream:
      return std::make_shared<RemoveStreamEvent>();
    case kEventRemoveStreamList:
      return std::make_shared<RemoveStreamListEvent>();
    case kEventStreamControlMessage:
      return std::make_shared<StreamControlMessageEvent>();
    case kEventStreamFailed:
      return std::make_shared<StreamFailedEvent>();
    case kEventUpdateStreamAttributes:
      return std::make_shared<UpdateStreamAttributesEvent>();
    case kEventUpdateRoomAttributes:
      return std::make_shared<UpdateRoomAttributesEvent>();
    case kEventPushTrack:
      return std::make_shared<PushTrackEvent>();
    case kEventRemoveTrack:
      return std::make_shared<RemoveTrackEvent>();
    case kEventPostProcessingMessage:
      return std::make_shared<PostProcessingMessageEvent>();
    case kEventEngineControlMessage:
      return std::make_shared<EngineControlMessageEvent>();
    case kEventCustomMessage:
      return std::make_shared<CustomMessageEvent>();
    case kEventP2p:
      return std::make_shared<P2pEvent>();
    case kEventStreamChannelChange:
      return std::make_shared<StreamChannelChangeEvent>();
    case kEventConnectionControlMessage:
      return std::make_shared<ConnectionControlMessageEvent>();
    case kEventInternalCustomMessage:
      return std::make_shared<InternalCustomMessageEvent>();
    case kEventSceneConfig:
      return std::make_shared<SceneConfigEvent>();
    case kEventNetworkProbeResult:
      return std::make_shared<NetworkProbeResultEvent>();
    case kEventForwardDstRoomUserKick:
      return std::make_shared<ForwardDstRoomUserKickEvent>();
    case kEventStreamPushedByOther:
      return std::make_shared<StreamPushedByOtherEvent>();
    case kEventPushClientConfig:
      return std::make_shared<PushClientConfigEvent>();
    default:
      return nullptr;
  }
}

std::shared_ptr<SignalingEvent> MakeSignalingEventByName(
    const std::string& name) {
  if (name == "onStreamPushedByOther")
    return std::make_shared<PushStreamEvent>();
  if (name == "userConnection")
    return std::make_shared<UserConnectionEvent>();
  if (name == "userConnectionList")
    return std::make_shared<UserConnectionListEvent>();
  if (name == "userDisconnection")
    return std::make_shared<UserDisconnectionEvent>();
  if (name == "onUserTokenWillExpire")
    return std::make_shared<UserTokenWillExpireEvent>();
  if (name == "userDisconnectionList")
    return std::make_shared<UserDisconnectionListEvent>();
  if (name == "onUpdateUserAttributes")
    return std::make_shared<UpdateUserAttributesEvent>();
  if (name == "onAddStream")
    return std::make_shared<AddStreamEvent>();
  if (name == "onAddStreamList")
    return std::make_shared<AddStreamListEvent>();
  if (name == "onPushStream")
    return std::make_shared<PushStreamEvent>();
  if (name == "onRemoveStream")
    return std::make_shared<RemoveStreamEvent>();
  if (name == "onRemoveStreamList")
    return std::make_shared<RemoveStreamListEvent>();
  if (name == "streamControlMessage")
    return std::make_shared<StreamControlMessageEvent>();
  if (name == "streamFailed")
    return std::make_shared<StreamFailedEvent>();
  if (name == "onUpdateStreamAttributes")
    return std::make_shared<UpdateStreamAttributesEvent>();
  if (name == "onUpdateRoomAttributes")
    return std::make_shared<UpdateRoomAttributesEvent>();
  if (name == "onPushTrack")
    return std::make_shared<PushTrackEvent>();
  if (name == "onRemoveTrack")
    return std::make_shared<RemoveTrackEvent>();
  if (name == "postProcessingMessage")
    return std::make_shared<PostProcessingMessageEvent>();
  if (name == "engineControlMessage")
    return std::make_shared<EngineControlMessageEvent>();
  if (name == "onCustomMessage")
    return std::make_shared<CustomMessageEvent>();
  if (name == "p2p")
    return std::make_shared<P2pEvent>();
  if (name == "onStreamChannelChange")
    return std::make_shared<StreamChannelChangeEvent>();
  if (name == "connectionControlMessage")
    return std::make_shared<ConnectionControlMessageEvent>();
  if (name == "onInternalCustomMessage")
    return std::make_shared<InternalCustomMessageEvent>();
  if (name == "onSceneConfig")
    return std::make_shared<SceneConfigEvent>();
  if (name == "onNetworkProbeResult")
    return std::make_shared<NetworkProbeResultEvent>();
  if (name == "onForwardDstRoomUserKick")
    return std::make_shared<ForwardDstRoomUserKickEvent>();
  if (name == "onPushClientConfig")
    return std::make_shared<PushClientConfigEvent>();
  return nullptr;
}

std::shared_ptr<SignalingEvent> ParseSignalingEvent(int32_t kind,
                                                    const char* data,
                                                    size_t size) {
  std::shared_ptr<SignalingEvent> event = MakeSignalingEvent(kind);
  Json::Value body;
  if (!event || !ParseJsonObject(data, size, &body))
    return nullptr;
  event->Parse(body);
  return event;
}

}  // namespace vexo
