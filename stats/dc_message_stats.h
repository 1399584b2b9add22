// Counts the messages one engine exchanges over its data channels: user and
// server messages inside and outside rooms and room messages, each sent,
// acknowledged, failed or received, with octet totals, latency sums and
// latency buckets. The messaging layers feed it from their own threads; the
// statistics cache drains it periodically through GetDocObject, which also
// starts every counter again from zero once it produced something.
#ifndef STATS_DC_MESSAGE_STATS_H_
#define STATS_DC_MESSAGE_STATS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtc/util/logsdk/telemetry_event_args.h"

namespace vexo {

// Message kinds, the inner key of the user and room message tables.
enum DcMessageKind : int32_t {
  kDcMessageInRoom = 0,
  kDcMessageUser = 1,
  kDcMessageServer = 2,
  kDcMessageRoom = 3,
};

struct DcMessageCounters {
  int32_t sent = 0;
  int32_t binary_sent = 0;
  int32_t acknowledged = 0;
  int32_t failed = 0;
  int32_t received = 0;
  int32_t failed_code1 = 0;
  int32_t failed_code2 = 0;
  int32_t failed_code3 = 0;
  int32_t failed_code4 = 0;
  int32_t failed_code102 = 0;
  int64_t latency_sum = 0;
  int64_t remainder_sum = 0;
  int64_t s2s_sum = 0;
  int64_t s2e_sum = 0;
  int32_t within_201ms = 0;
  int32_t within_401ms = 0;
  int32_t within_801ms = 0;
  int32_t within_2001ms = 0;
  int64_t min_latency = 0;  // 0: none yet.
  int64_t max_latency = 0;  // 0: none yet.
  std::string local_user_id;
  std::string room_id;
  std::string peer_user_id;  // Only in the received room message table.
  uint32_t sent_octets = 0;
  uint32_t received_octets = 0;

  // Zeroes every counter; keys and identity texts stay.
  void ResetCounts();
};

class DcMessageStats {
 public:
  using KindTable = std::map<int32_t, DcMessageCounters>;
  using PeerTable = std::map<std::string, KindTable>;

  DcMessageStats() = default;
  virtual ~DcMessageStats() = default;
  DcMessageStats(const DcMessageStats&) = delete;
  DcMessageStats& operator=(const DcMessageStats&) = delete;

  // User and server messages. A channel type other than 1 and 2 counts as 0.
  virtual void OnMessageSent(std::string peer_user_id,
                             std::string local_user_id,
                             std::string room_id,
                             int32_t kind,
                             bool binary,
                             int32_t octets,
                             int32_t channel_type);
  virtual void OnMessageAcked(std::string peer_user_id,
                              int64_t latency_ms,
                              int64_t s2e_ms,
                              int64_t s2s_ms,
                              int32_t kind,
                              int32_t channel_type);
  virtual void OnMessageFailed(std::string peer_user_id,
                               int32_t kind,
                               int32_t error_code,
                               int32_t channel_type);
  virtual void OnMessageReceived(std::string peer_user_id,
                                 std::string local_user_id,
                                 std::string room_id,
                                 int32_t kind,
                                 int32_t octets,
                                 int32_t channel_type);
  // Room messages (kind 3). Results for a room without a record are dropped.
  virtual void OnRoomMessageSent(std::string local_user_id,
                                 std::string room_id,
                                 bool binary,
                                 int32_t octets);
  virtual void OnRoomMessageAcked(std::string room_id, int64_t latency_ms);
  virtual void OnRoomMessageFailed(std::string room_id, int32_t error_code);
  virtual void OnRoomMessageReceived(std::string sender_user_id,
                                     std::string local_user_id,
                                     std::string room_id,
                                     int32_t octets);

  // Appends the entries of the period, logs the received room messages and,
  // when anything was produced, resets every counter.
  void GetDocObject(std::vector<DcUserMessageEntry>* user_entries,
                    std::vector<DcRoomMessageEntry>* room_entries);

 private:
  PeerTable& UserTable(int32_t channel_type);

  std::mutex mutex_;
  PeerTable user_messages_[3];
  std::map<std::string, KindTable> room_messages_sent_;
  std::map<std::string, std::map<std::string, DcMessageCounters>>
      room_messages_received_;
};

class EngineContextRef;

// The engine's statistics object as the room library finds it: the engine
// installs the reader (its stats report controller owns the object).
using DcMessageStatsReader =
    std::function<std::weak_ptr<DcMessageStats>(const EngineContextRef&)>;
void SetDcMessageStatsReader(DcMessageStatsReader reader);
// Empty without a reader or when the engine has no statistics.
std::weak_ptr<DcMessageStats> ReadDcMessageStats(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // STATS_DC_MESSAGE_STATS_H_
