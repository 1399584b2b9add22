#include "room/core/message_statistics.h"

namespace vexo {

MessageStatistics MessageStatistics::Of(const EngineContextRef& engine) {
  return MessageStatistics(ReadDcMessageStats(engine));
}

void MessageStatistics::RecordUserMessageDelivered(
    const std::string& peer_user_id,
    const std::string& room_id,
    int64_t round_trip_ms,
    int64_t s2e_ms,
    int64_t s2s_ms,
    int64_t message_id,
    int32_t unused,
    int32_t channel_type) {
  (void)room_id;
  (void)message_id;
  (void)unused;
  if (std::shared_ptr<DcMessageStats> stats = stats_.lock())
    stats->OnMessageAcked(peer_user_id, round_trip_ms, s2e_ms, s2s_ms,
                          kDcMessageInRoom, channel_type);
}

void MessageStatistics::RecordUserMessageFailed(const std::string& peer_user_id,
                                                const std::string& room_id,
                                                int64_t message_id,
                                                int32_t unused,
                                                int32_t error,
                                                int32_t channel_type) {
  (void)room_id;
  (void)message_id;
  (void)unused;
  if (std::shared_ptr<DcMessageStats> stats = stats_.lock())
    stats->OnMessageFailed(peer_user_id, kDcMessageInRoom, error, channel_type);
}

void MessageStatistics::RecordUserMessageReceived(const std::string& sender,
                                                  const std::string& addressee,
                                                  const std::string& room_id,
                                                  int64_t receive_ms,
                                                  int32_t unused,
                                                  int32_t size,
                                                  int32_t channel_type) {
  (void)receive_ms;
  (void)unused;
  if (std::shared_ptr<DcMessageStats> stats = stats_.lock())
    stats->OnMessageReceived(sender, addressee, room_id, kDcMessageInRoom, size,
                             channel_type);
}

void MessageStatistics::RecordRoomMessageSent(const std::string& user_id,
                                              const std::string& room_id,
                                              int64_t send_ms,
                                              int64_t message_id,
                                              bool binary,
                                              int32_t size) {
  (void)send_ms;
  (void)message_id;
  if (std::shared_ptr<DcMessageStats> stats = stats_.lock())
    stats->OnRoomMessageSent(user_id, room_id, binary, size);
}

void MessageStatistics::RecordRoomMessageAcked(const std::string& room_id,
                                               int64_t elapsed_ms,
                                               int64_t message_id) {
  (void)message_id;
  if (std::shared_ptr<DcMessageStats> stats = stats_.lock())
    stats->OnRoomMessageAcked(room_id, elapsed_ms);
}

void MessageStatistics::RecordRoomMessageFailed(const std::string& room_id,
                                                int64_t message_id,
                                                int32_t code) {
  (void)message_id;
  if (std::shared_ptr<DcMessageStats> stats = stats_.lock())
    stats->OnRoomMessageFailed(room_id, code);
}

void MessageStatistics::RecordRoomMessageReceived(
    const std::string& sender,
    const std::string& own_user_id,
    const std::string& room_id,
    int64_t receive_ms,
    int32_t size) {
  (void)receive_ms;
  if (std::shared_ptr<DcMessageStats> stats = stats_.lock())
    stats->OnRoomMessageReceived(sender, own_user_id, room_id, size);
}

}  // namespace vexo
