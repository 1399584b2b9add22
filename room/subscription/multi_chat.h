// The multi-chat subscribe strategy, used once a room is in multi-chat mode:
// the client subscribes the video of a stream itself, while the server
// pushes and removes the audio tracks; the application's audio choice is
// applied on the client side by the stream's audio track, and the audio
// part of every configuration sent to the server stays on. Process-wide,
// made on first use and never freed; stateless; worker queue only.
#ifndef ROOM_SUBSCRIPTION_MULTI_CHAT_H_
#define ROOM_SUBSCRIPTION_MULTI_CHAT_H_

#include <cstdint>
#include <string>

#include "room/subscription/subscribe_strategy.h"

namespace vexo {

class MultiChat : public SubscribeStrategy {
 public:
  void OnSignalingTrackPushEvent(SubscribeStrategyRoom* room,
                                 const PushTrackEvent& event) override;
  void OnSignalingTrackRemoveEvent(SubscribeStrategyRoom* room,
                                   const RemoveTrackEvent& event) override;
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
  void OnMultiChatModeEntered(SubscribeStrategyRoom* room) override;
  void SubscribeRemoteStream(SubscribeStrategyRoom* room,
                             const RemoteStreamInfo& stream,
                             int32_t reason) override;
  // Hands the application's audio wish to the audio track and keeps the
  // audio of the configuration sent to the server on.
  void AdaptConfig(SubscribeConfig* config, StreamSubscriber* subscriber);
};

SubscribeStrategy* GetMultiChatSubscribeStrategy();

}  // namespace vexo

#endif  // ROOM_SUBSCRIPTION_MULTI_CHAT_H_
