// The room modules' view of the engine's message counters: one Record*
// operation per counted event, each forwarded to the engine's data-channel
// message statistics while they live (a gone statistics object only skips
// the count). Messages inside a room count under the in-room kind.
#ifndef ROOM_CORE_MESSAGE_STATISTICS_H_
#define ROOM_CORE_MESSAGE_STATISTICS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "stats/dc_message_stats.h"

namespace vexo {

class EngineContextRef;

class MessageStatistics {
 public:
  // No statistics: every Record* only returns.
  MessageStatistics() = default;
  explicit MessageStatistics(std::weak_ptr<DcMessageStats> stats)
      : stats_(std::move(stats)) {}
  // The engine's statistics, empty when it has none.
  static MessageStatistics Of(const EngineContextRef& engine);

  bool alive() const { return !stats_.expired(); }

  void RecordUserMessageDelivered(const std::string& peer_user_id,
                                  const std::string& room_id,
                                  int64_t round_trip_ms,
                                  int64_t s2e_ms,
                                  int64_t s2s_ms,
                                  int64_t message_id,
                                  int32_t unused,
                                  int32_t channel_type);
  void RecordUserMessageFailed(const std::string& peer_user_id,
                               const std::string& room_id,
                               int64_t message_id,
                               int32_t unused,
                               int32_t error,
                               int32_t channel_type);
  void RecordUserMessageReceived(const std::string& sender,
                                 const std::string& addressee,
                                 const std::string& room_id,
                                 int64_t receive_ms,
                                 int32_t unused,
                                 int32_t size,
                                 int32_t channel_type);
  void RecordRoomMessageSent(const std::string& user_id,
                             const std::string& room_id,
                             int64_t send_ms,
                             int64_t message_id,
                             bool binary,
                             int32_t size);
  void RecordRoomMessageAcked(const std::string& room_id,
                              int64_t elapsed_ms,
                              int64_t message_id);
  void RecordRoomMessageFailed(const std::string& room_id,
                               int64_t message_id,
                               int32_t code);
  void RecordRoomMessageReceived(const std::string& sender,
                                 const std::string& own_user_id,
                                 const std::string& room_id,
                                 int64_t receive_ms,
                                 int32_t size);

 private:
  std::weak_ptr<DcMessageStats> stats_;
};

}  // namespace vexo

#endif  // ROOM_CORE_MESSAGE_STATISTICS_H_
