#include "room/subscription/multi_chat.h"

#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "room/signaling/signaling_event.h"
#include "room/streams/stream_subscriber.h"

namespace vexo {

namespace multi_chat {

constexpr char kSourceFile[] = "rtc_room_multichatmode_subscribe_strategy";

}  // namespace multi_chat

#define MULTI_CHAT_LOG(function)                                      \
  EngineLogMessage(kEngineLogInfo,                                    \
                   SourceLocation(multi_chat::kSourceFile, __LINE__), \
                   (function), "Room")

SubscribeStrategy* GetMultiChatSubscribeStrategy() {
  static SubscribeStrategy* strategy = new MultiChat;
  return strategy;
}

void MultiChat::AdaptConfig(SubscribeConfig* config,
                            StreamSubscriber* subscriber) {
  if (!config || !subscriber || !subscriber->audio_track())
    return;
  subscriber->audio_track()->SetApplicationAudioWish(config->sub_audio,
                                                     subscriber);
  config->sub_audio = true;
}

void MultiChat::SubscribeRemoteStream(SubscribeStrategyRoom* room,
                                      const RemoteStreamInfo& stream,
                                      int32_t reason) {
  if (!room)
    return;
  SubscribeConfig c = room->GetEffectiveSubscribeConfig(
      stream.user_id, stream.is_screen, &stream);
  if (StreamSubscriber* s = room->FindSubscriber(stream.stream_id)) {
    AdaptConfig(&c, s);
    if ((s->GetMediaMask() & 2) || !stream.auto_subscribe_video)
      s->UpdateSubscribeConfig(c);
    else
      s->SubscribeVideoWithOffer(c, room->GetSdpOffer());
    room->TraceRecvMuteState(s->user_id(), s->is_screen(), c);
    return;
  }
  if (!stream.auto_subscribe_video)
    return;
  RemoteStreamInfo copy = stream;
  StreamSubscriber* s = room->CreateSubscriberForStream(copy.stream_id);
  if (!s)
    return;
  AdaptConfig(&c, s);
  s->Start(c, 2);
  room->TraceSubscribeStep(copy, c, s, reason, true);
}

void MultiChat::OnSignalingTrackPushEvent(SubscribeStrategyRoom* room,
                                          const PushTrackEvent& event) {
  if (!room)
    return;
  MULTI_CHAT_LOG("OnSignalingTrackPushEvent")
      << "MultiChat::OnSignalingTrackPushEvent, stream_id:"
      << event.stream.streamId << ", stream_user_id:" << event.stream.clientId
      << ", is_screen:" << event.stream.screen;
  StreamSubscriber* s = room->FindSubscriber(event.stream.streamId);
  RemoteStreamInfo built = RemoteStreamInfoFromSignalingStream(event.stream);
  room->UpdateRemoteStreamFromPush(built);
  if (s) {
    s->OnSignalingAddSubTrack(1, event.relayMessage, event.eventSessionId);
    room->TraceRecvAudioTrack(s->user_id(), s->is_screen(), true);
    return;
  }
  RemoteStreamInfo r;
  if (RemoteStreamInfo* known = room->FindRemoteStream(event.stream.streamId)) {
    r = *known;
  } else {
    room->MarkRemoteStream(&built);
    r = built;
  }
  s = room->CreateSubscriber(r);
  if (!s)
    return;
  SubscribeConfig c =
      room->GetEffectiveSubscribeConfig(r.user_id, r.is_screen, &r);
  AdaptConfig(&c, s);
  room->TraceSubscribeStep(r, c, r.is_screen ? nullptr : s, 3, true);
  s->OnSignalingPushStream(1, c, event.relayMessage, event.eventSessionId);
}

void MultiChat::OnSignalingTrackRemoveEvent(SubscribeStrategyRoom* room,
                                            const RemoveTrackEvent& event) {
  if (!room)
    return;
  MULTI_CHAT_LOG("OnSignalingTrackRemoveEvent")
      << "MultiChat::OnSignalingTrackRemoveEvent, stream_id:" << event.streamId
      << ", stream_user_id:" << event.clientId;
  StreamSubscriber* s = room->FindSubscriber(event.streamId);
  if (!s)
    return;
  room->TraceRecvAudioTrack(s->user_id(), s->is_screen(), false);
  room->UpdateRemoteStreamAfterTrackRemoved(s->GetRemoteStream());
  if (s->GetMediaMask() & 2) {
    s->OnSignalingRemoveSubTrack(1, event.relayMessage);
    return;
  }
  room->TraceRecvDetach(s->user_id(), s->is_screen());
  room->DestroySubscriber(s, false, true);
}

void MultiChat::OnUserConfigChanged(SubscribeStrategyRoom* room,
                                    const std::string& user_id,
                                    bool is_screen,
                                    int32_t reason) {
  if (!room)
    return;
  if (RemoteStreamInfo* r = room->FindRemoteStreamOfUser(user_id, is_screen)) {
    if (r->auto_subscribe_video)
      SubscribeRemoteStream(room, *r, reason);
    else
      UpdateStreamSubscription(room, r->stream_id, false);
    return;
  }
  StreamSubscriber* s = room->FindSubscriberOfUser(user_id, is_screen);
  if (!s)
    return;
  SubscribeConfig c = room->GetEffectiveSubscribeConfig(user_id, is_screen,
                                                        &s->GetRemoteStream());
  AdaptConfig(&c, s);
  s->UpdateSubscribeConfig(c);
}

void MultiChat::OnSubscribeConfigChanged(SubscribeStrategyRoom* room,
                                         const std::string& user_id,
                                         bool is_screen,
                                         int32_t reason) {
  OnUserConfigChanged(room, user_id, is_screen, reason);
}

void MultiChat::EvaluateStream(SubscribeStrategyRoom* room,
                               const std::string& stream_id,
                               int32_t reason) {
  if (!room)
    return;
  RemoteStreamInfo* r = room->FindRemoteStream(stream_id);
  if (!r)
    return;
  if (r->auto_subscribe_video)
    SubscribeRemoteStream(room, *r, reason);
  else
    UpdateStreamSubscription(room, r->stream_id, false);
}

void MultiChat::ReevaluateSubscriber(SubscribeStrategyRoom* room,
                                     StreamSubscriber* s) {
  if (!room || !s)
    return;
  RemoteStreamInfo* r = room->FindRemoteStream(s->GetStreamId());
  SubscribeConfig c = room->GetEffectiveSubscribeConfig(
      s->user_id(), s->is_screen(), r ? r : &s->GetRemoteStream());
  AdaptConfig(&c, s);
  s->UpdateSubscribeConfig(c);
  if (r) {
    room->TraceRecvMuteState(s->user_id(), s->is_screen(), c);
    room->UpdateStreamMediaState(r->user_id, r->stream_id, c);
  }
}

void MultiChat::UpdateStreamSubscription(SubscribeStrategyRoom* room,
                                         const std::string& stream_id,
                                         bool force) {
  if (!room)
    return;
  StreamSubscriber* s = room->FindSubscriber(stream_id);
  if (!s)
    return;
  RemoteStreamInfo* q =
      room->FindRemoteStreamOfUser(s->user_id(), s->is_screen());
  if (force || (q && !q->auto_subscribe_video)) {
    if (!(s->GetMediaMask() & 1)) {
      room->TraceRecvUnsubscribed(s->user_id(), s->is_screen());
      room->DestroySubscriber(s, true, true);
      return;
    }
    if (s->GetMediaMask() == 3) {
      room->TraceRecvVideoMuted(s->user_id(), s->is_screen());
      s->UnsubscribeVideo();
    }
  }
  SubscribeConfig c = room->GetEffectiveSubscribeConfig(
      s->user_id(), s->is_screen(), q ? q : &s->GetRemoteStream());
  AdaptConfig(&c, s);
  s->UpdateSubscribeConfig(c);
}

void MultiChat::OnMultiChatModeEntered(SubscribeStrategyRoom* room) {
  if (!room)
    return;
  std::vector<std::string> ids = room->SubscriberStreamIds();
  for (const std::string& id : ids)
    UpdateStreamSubscription(room, id, false);
}

#undef MULTI_CHAT_LOG

}  // namespace vexo
