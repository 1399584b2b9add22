// Subscribe strategies decide, for a room, which remote streams get a stream
// subscriber, with which media and configuration, whenever something
// changes: a stream is announced, the application subscribes or
// unsubscribes, a user's settings change, or the server pushes or removes a
// track. Two process-wide strategies exist, made on first use and never
// freed: the default strategy (the client subscribes audio and video
// itself) and the multi-chat strategy (room/subscription/multi_chat.h: the
// client subscribes video, the server pushes the audio). Neither keeps state;
// all comes from the room passed in, and every operation returns at once when
// the room is null. All calls run on the room's worker queue.
#ifndef ROOM_SUBSCRIPTION_SUBSCRIBE_STRATEGY_H_
#define ROOM_SUBSCRIPTION_SUBSCRIBE_STRATEGY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "room/streams/remote_stream_info.h"

namespace vexo {

class PushTrackEvent;
class RemoveTrackEvent;
class StreamSubscriber;
struct SignalingStream;

// What a strategy uses of its room.
class SubscribeStrategyRoom {
 public:
  virtual ~SubscribeStrategyRoom() = default;
  virtual RemoteStreamInfo* FindRemoteStream(const std::string& stream_id) = 0;
  virtual RemoteStreamInfo* FindRemoteStreamOfUser(const std::string& user_id,
                                                   bool is_screen) = 0;
  virtual StreamSubscriber* FindSubscriber(const std::string& stream_id) = 0;
  virtual StreamSubscriber* FindSubscriberOfUser(const std::string& user_id,
                                                 bool is_screen) = 0;
  virtual StreamSubscriber* CreateSubscriberForStream(
      const std::string& stream_id) = 0;
  virtual StreamSubscriber* CreateSubscriber(const RemoteStreamInfo& r) = 0;
  // Stops the subscriber (sending "unsubscribe" when `stop` is true) and
  // destroys it; `erase` removes it from the room's map.
  virtual void DestroySubscriber(StreamSubscriber* subscriber,
                                 bool stop,
                                 bool erase) = 0;
  virtual SubscribeConfig GetEffectiveSubscribeConfig(
      const std::string& user_id,
      bool is_screen,
      const RemoteStreamInfo* stream) = 0;
  // The subscription trace step; `hooks` is the subscriber whose track
  // hooks the trace may use, or null.
  virtual void TraceSubscribeStep(const RemoteStreamInfo& stream,
                                  const SubscribeConfig& config,
                                  StreamSubscriber* hooks,
                                  int32_t reason,
                                  bool flag) = 0;
  virtual void TraceRecvMuteState(const std::string& user_id,
                                  bool is_screen,
                                  const SubscribeConfig& config) = 0;
  virtual void TraceRecvUnsubscribed(const std::string& user_id,
                                     bool is_screen) = 0;
  virtual void TraceRecvVideoMuted(const std::string& user_id,
                                   bool is_screen) = 0;
  virtual void TraceRecvDetach(const std::string& user_id, bool is_screen) = 0;
  virtual void TraceRecvAudioTrack(const std::string& user_id,
                                   bool is_screen,
                                   bool added) = 0;
  virtual void UpdateStreamMediaState(const std::string& user_id,
                                      const std::string& stream_id,
                                      const SubscribeConfig& config) = 0;
  // The SDP offer made in advance.
  virtual std::string GetSdpOffer() = 0;
  // Marks a stream the room did not know: local flag and decisions.
  virtual void MarkRemoteStream(RemoteStreamInfo* stream) = 0;
  // The remote stream's record after a pushed track, and after a removed
  // one.
  virtual void UpdateRemoteStreamFromPush(const RemoteStreamInfo& stream) = 0;
  virtual void UpdateRemoteStreamAfterTrackRemoved(
      const RemoteStreamInfo& stream) = 0;
  // The stream ids of the room's subscribers, in map order.
  virtual std::vector<std::string> SubscriberStreamIds() = 0;
};

class SubscribeStrategy {
 public:
  virtual ~SubscribeStrategy() = default;
  virtual void OnSignalingTrackPushEvent(SubscribeStrategyRoom* room,
                                         const PushTrackEvent& event) = 0;
  virtual void OnSignalingTrackRemoveEvent(SubscribeStrategyRoom* room,
                                           const RemoveTrackEvent& event) = 0;
  virtual void OnUserConfigChanged(SubscribeStrategyRoom* room,
                                   const std::string& user_id,
                                   bool is_screen,
                                   int32_t reason) = 0;
  virtual void OnSubscribeConfigChanged(SubscribeStrategyRoom* room,
                                        const std::string& user_id,
                                        bool is_screen,
                                        int32_t reason) = 0;
  virtual void EvaluateStream(SubscribeStrategyRoom* room,
                              const std::string& stream_id,
                              int32_t reason) = 0;
  virtual void ReevaluateSubscriber(SubscribeStrategyRoom* room,
                                    StreamSubscriber* subscriber) = 0;
  virtual void UpdateStreamSubscription(SubscribeStrategyRoom* room,
                                        const std::string& stream_id,
                                        bool force) = 0;
  virtual void OnMultiChatModeEntered(SubscribeStrategyRoom* room) = 0;
  virtual void SubscribeRemoteStream(SubscribeStrategyRoom* room,
                                     const RemoteStreamInfo& stream,
                                     int32_t reason) = 0;
};

class DefaultSubscribeStrategy : public SubscribeStrategy {
 public:
  void OnSignalingTrackPushEvent(SubscribeStrategyRoom*,
                                 const PushTrackEvent&) override {}
  void OnSignalingTrackRemoveEvent(SubscribeStrategyRoom*,
                                   const RemoveTrackEvent&) override {}
  void OnUserConfigChanged(SubscribeStrategyRoom* room,
                           const std::string& user_id,
                           bool is_screen,
                           int32_t reason) override;
  void OnSubscribeConfigChanged(SubscribeStrategyRoom* room,
                                const std::string& user_id,
                                bool is_screen,
                                int32_t reason) override;
  void EvaluateStream(SubscribeStrategyRoom* room,
                      const std::string& stream_id,
                      int32_t reason) override;
  void ReevaluateSubscriber(SubscribeStrategyRoom* room,
                            StreamSubscriber* subscriber) override;
  void UpdateStreamSubscription(SubscribeStrategyRoom* room,
                                const std::string& stream_id,
                                bool force) override;
  void OnMultiChatModeEntered(SubscribeStrategyRoom*) override {}
  void SubscribeRemoteStream(SubscribeStrategyRoom* room,
                             const RemoteStreamInfo& stream,
                             int32_t reason) override;
  // Destroys the stream's subscriber, which sends "unsubscribe".
  void DropSubscriber(SubscribeStrategyRoom* room,
                      const std::string& stream_id);
};

SubscribeStrategy* GetDefaultSubscribeStrategy();

// The room's record of a stream from a pushed stream record.
RemoteStreamInfo RemoteStreamInfoFromSignalingStream(const SignalingStream& s);

}  // namespace vexo

#endif  // ROOM_SUBSCRIPTION_SUBSCRIBE_STRATEGY_H_
