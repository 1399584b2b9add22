// The subscribe strategy shared by the rooms of the process, in its least
// form: it decides per stream whether the room subscribes it (the room's
// automatic subscription or a stored subscription of the user) and asks the
// room to make or end the subscriber. It keeps a trace of its calls.
#ifndef ROOM_MULTI_CHAT_H_
#define ROOM_MULTI_CHAT_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {

class RTCRoom;
class StreamSubscriber;

class MultiChat {
 public:
  // The process-wide strategy, made on first use.
  static MultiChat* Instance();

  void OnSubscribeConfigChanged(RTCRoom* room,
                                const std::string& user_id,
                                bool is_screen,
                                int32_t mode);
  void EvaluateStream(RTCRoom* room,
                      const std::string& stream_id,
                      int32_t mode);
  void ReevaluateSubscriber(RTCRoom* room, StreamSubscriber* subscriber);
  void UpdateStreamSubscription(RTCRoom* room,
                                const std::string& stream_id,
                                int32_t flag);
  void OnRoomActivated(RTCRoom* room);

  // "evaluate <stream>", "update <stream> <flag>", ... in call order.
  std::vector<std::string> calls();
  void ClearCallsForTesting();

 private:
  void Record(const std::string& call);

  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace vexo

#endif  // ROOM_MULTI_CHAT_H_
