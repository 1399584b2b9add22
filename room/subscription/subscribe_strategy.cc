#include "room/subscription/subscribe_strategy.h"

#include "room/signaling/signaling_message.h"
#include "room/streams/stream_subscriber.h"

namespace vexo {

SubscribeStrategy* GetDefaultSubscribeStrategy() {
  static SubscribeStrategy* strategy = new DefaultSubscribeStrategy;
  return strategy;
}

RemoteStreamInfo RemoteStreamInfoFromSignalingStream(const SignalingStream& s) {
  return RemoteStreamInfo(s);
}

void DefaultSubscribeStrategy::SubscribeRemoteStream(
    SubscribeStrategyRoom* room,
    const RemoteStreamInfo& stream,
    int32_t reason) {
  if (!room)
    return;
  SubscribeConfig c = room->GetEffectiveSubscribeConfig(
      stream.user_id, stream.is_screen, &stream);
  if (StreamSubscriber* s = room->FindSubscriber(stream.stream_id)) {
    s->UpdateSubscribeConfig(c);
    room->TraceRecvMuteState(s->user_id(), s->is_screen(), c);
    return;
  }
  if (!stream.auto_subscribe_audio && !stream.auto_subscribe_video)
    return;
  // Copied first: creating the subscriber may change the room's maps.
  RemoteStreamInfo copy = stream;
  StreamSubscriber* s = room->CreateSubscriberForStream(copy.stream_id);
  if (!s)
    return;
  s->Start(c, 3);
  room->TraceSubscribeStep(copy, c, s, reason, false);
}

void DefaultSubscribeStrategy::OnUserConfigChanged(SubscribeStrategyRoom* room,
                                                   const std::string& user_id,
                                                   bool is_screen,
                                                   int32_t reason) {
  if (!room)
    return;
  if (RemoteStreamInfo* r = room->FindRemoteStreamOfUser(user_id, is_screen))
    SubscribeRemoteStream(room, *r, reason);
}

void DefaultSubscribeStrategy::OnSubscribeConfigChanged(
    SubscribeStrategyRoom* room,
    const std::string& user_id,
    bool is_screen,
    int32_t reason) {
  if (!room)
    return;
  RemoteStreamInfo* r = room->FindRemoteStreamOfUser(user_id, is_screen);
  if (!r)
    return;
  if (r->auto_subscribe_audio || r->auto_subscribe_video)
    SubscribeRemoteStream(room, *r, reason);
  else
    DropSubscriber(room, r->stream_id);
}

void DefaultSubscribeStrategy::EvaluateStream(SubscribeStrategyRoom* room,
                                              const std::string& stream_id,
                                              int32_t reason) {
  if (!room)
    return;
  if (RemoteStreamInfo* r = room->FindRemoteStream(stream_id))
    SubscribeRemoteStream(room, *r, reason);
}

void DefaultSubscribeStrategy::ReevaluateSubscriber(SubscribeStrategyRoom* room,
                                                    StreamSubscriber* s) {
  if (!room || !s)
    return;
  RemoteStreamInfo* r = room->FindRemoteStream(s->GetStreamId());
  SubscribeConfig c =
      room->GetEffectiveSubscribeConfig(s->user_id(), s->is_screen(), r);
  s->UpdateSubscribeConfig(c);
  room->TraceRecvMuteState(s->user_id(), s->is_screen(), c);
  if (r)
    room->UpdateStreamMediaState(r->user_id, r->stream_id, c);
}

void DefaultSubscribeStrategy::UpdateStreamSubscription(
    SubscribeStrategyRoom* room,
    const std::string& stream_id,
    bool force) {
  if (!room)
    return;
  RemoteStreamInfo* r = room->FindRemoteStream(stream_id);
  if (!force) {
    if (!r)
      return;
    if (r->auto_subscribe_audio || r->auto_subscribe_video) {
      SubscribeRemoteStream(room, *r, 2);
      return;
    }
  }
  DropSubscriber(room, stream_id);
}

void DefaultSubscribeStrategy::DropSubscriber(SubscribeStrategyRoom* room,
                                              const std::string& stream_id) {
  if (!room)
    return;
  StreamSubscriber* s = room->FindSubscriber(stream_id);
  if (!s)
    return;
  room->TraceRecvUnsubscribed(s->user_id(), s->is_screen());
  room->DestroySubscriber(s, true, true);
}

}  // namespace vexo
