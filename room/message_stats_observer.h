// What the messaging component outside rooms tells the statistics of
// messages: every message handed on, every send result and every message
// delivered to the application. The statistics side keeps its tables per
// mode (0 through the server, 1 and 2 on the direct peer path) and, within
// them, per peer and kind, under its own lock: the calls arrive on the
// engine's worker queue and, for the rooms' messages, on the thread that
// published them.
#ifndef ROOM_MESSAGE_STATS_OBSERVER_H_
#define ROOM_MESSAGE_STATS_OBSERVER_H_

#include <cstdint>
#include <string>

namespace vexo {

class MessageStatsObserver {
 public:
  virtual ~MessageStatsObserver() = default;

  // `kind`: 0 a room's or other message, 1 a user message, 2 a server
  // message. `send_time_ms` is the message's "time" (steady milliseconds).
  virtual void OnMessageSent(const std::string& to,
                             const std::string& from,
                             const std::string& room,
                             int64_t send_time_ms,
                             int64_t message_id,
                             int32_t kind,
                             bool binary,
                             int32_t length,
                             int32_t mode) = 0;
  virtual void OnMessageDelivered(const std::string& peer,
                                  const std::string& text,
                                  int64_t response_ms,
                                  int64_t s2e_time,
                                  int64_t s2s_time,
                                  int64_t message_id,
                                  int32_t kind,
                                  int32_t mode) = 0;
  virtual void OnMessageFailed(const std::string& peer,
                               const std::string& text,
                               int64_t message_id,
                               int32_t kind,
                               int32_t error,
                               int32_t mode) = 0;
  virtual void OnMessageReceived(const std::string& from,
                                 const std::string& to,
                                 const std::string& text,
                                 int64_t receive_time_ms,
                                 int32_t kind,
                                 int32_t size,
                                 int32_t mode) = 0;
};

}  // namespace vexo

#endif  // ROOM_MESSAGE_STATS_OBSERVER_H_
