#include "room/multi_chat.h"

#include "room/rtc_room.h"
#include "room/stream_subscriber.h"

namespace vexo {

MultiChat* MultiChat::Instance() {
  static MultiChat* instance = new MultiChat;
  return instance;
}

void MultiChat::Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
}

std::vector<std::string> MultiChat::calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void MultiChat::ClearCallsForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

void MultiChat::OnSubscribeConfigChanged(RTCRoom* room,
                                         const std::string& user_id,
                                         bool is_screen,
                                         int32_t mode) {
  Record("config " + user_id + (is_screen ? " screen " : " main ") +
         std::to_string(mode));
  std::string stream_id = room->FindStreamIdOf(user_id, is_screen);
  if (!stream_id.empty())
    room->SubscribeIfWanted(stream_id);
}

void MultiChat::EvaluateStream(RTCRoom* room,
                               const std::string& stream_id,
                               int32_t mode) {
  Record("evaluate " + stream_id + " " + std::to_string(mode));
  room->SubscribeIfWanted(stream_id);
}

void MultiChat::ReevaluateSubscriber(RTCRoom* room,
                                     StreamSubscriber* subscriber) {
  (void)room;
  Record("reevaluate " + subscriber->GetStreamId());
}

void MultiChat::UpdateStreamSubscription(RTCRoom* room,
                                         const std::string& stream_id,
                                         int32_t flag) {
  Record("update " + stream_id + " " + std::to_string(flag));
  room->UnsubscribeIfUnwanted(stream_id);
}

void MultiChat::OnRoomActivated(RTCRoom* room) {
  Record("activate " + room->room_id());
}

}  // namespace vexo
