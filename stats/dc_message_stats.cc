#include "stats/dc_message_stats.h"

#include <utility>

#include "base/engine/engine_log.h"

namespace vexo {
namespace dc_message_stats {

template <typename T>
DcField<T> Field(T value) {
  return std::make_shared<T>(std::move(value));
}

// Adds one acknowledged latency to the buckets and the extremes. The bounds
// are cumulative: a latency of at most 201 ms counts in all four.
void CountLatency(DcMessageCounters* c, int64_t latency) {
  if (latency <= 201)
    ++c->within_201ms;
  if (latency <= 401)
    ++c->within_401ms;
  if (latency <= 801)
    ++c->within_801ms;
  if (latency <= 2001)
    ++c->within_2001ms;
  if (c->min_latency == 0 || latency < c->min_latency)
    c->min_latency = latency;
  if (c->max_latency == 0 || latency > c->max_latency)
    c->max_latency = latency;
}

void CountSent(DcMessageCounters* c, bool binary, int32_t octets) {
  ++c->sent;
  if (binary)
    ++c->binary_sent;
  c->sent_octets += static_cast<uint32_t>(octets);
}

DcUserMessageEntry MakeUserEntry(const std::string& peer,
                                 int32_t kind,
                                 int32_t channel_type,
                                 const DcMessageCounters& c) {
  DcUserMessageEntry e;
  e.peer_user_id = Field(peer);
  e.sent = Field<int64_t>(c.sent);
  e.received = Field<int64_t>(c.received);
  e.acknowledged = Field<int64_t>(c.acknowledged);
  e.latency_sum = Field(c.latency_sum);
  e.remainder_sum = Field(c.remainder_sum);
  e.s2s_sum = Field(c.s2s_sum);
  e.s2e_sum = Field(c.s2e_sum);
  e.min_latency = Field(c.min_latency);
  e.max_latency = Field(c.max_latency);
  e.kind = Field(kind);
  e.failed = Field(c.failed);
  if (c.failed > 0) {
    e.failed_code1 = Field(c.failed_code1);
    e.failed_code2 = Field(c.failed_code2);
    e.failed_code3 = Field(c.failed_code3);
    e.failed_code4 = Field(c.failed_code4);
    e.failed_code102 = Field(c.failed_code102);
  }
  if (c.acknowledged > 0) {
    e.within_201ms = Field(c.within_201ms);
    e.within_401ms = Field(c.within_401ms);
    e.within_801ms = Field(c.within_801ms);
    e.within_2001ms = Field(c.within_2001ms);
  }
  e.binary_sent = Field(c.binary_sent);
  e.room_id = Field(c.room_id);
  e.user_id = Field(c.local_user_id);
  e.channel_type = Field(channel_type + 1);
  e.sent_octets = Field<int64_t>(c.sent_octets);
  e.received_octets = Field<int64_t>(c.received_octets);
  return e;
}

DcRoomMessageEntry MakeRoomEntry(const std::string& room,
                                 const DcMessageCounters& c) {
  DcRoomMessageEntry e;
  e.room_id = Field(room);
  e.sent = Field<int64_t>(c.sent);
  e.acknowledged = Field<int64_t>(c.acknowledged);
  e.latency_sum = Field(c.latency_sum);
  e.min_latency = Field(c.min_latency);
  e.max_latency = Field(c.max_latency);
  e.failed = Field(c.failed);
  if (c.failed > 0)
    e.failed_code102 = Field(c.failed_code102);
  if (c.acknowledged > 0) {
    e.within_201ms = Field(c.within_201ms);
    e.within_401ms = Field(c.within_401ms);
    e.within_801ms = Field(c.within_801ms);
    e.within_2001ms = Field(c.within_2001ms);
  }
  e.binary_sent = Field(c.binary_sent);
  e.user_id = Field(c.local_user_id);
  e.channel_type = Field<int32_t>(1);
  e.sent_octets = Field<int64_t>(c.sent_octets);
  return e;
}

std::mutex& ReaderMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

DcMessageStatsReader& Reader() {
  static auto* reader = new DcMessageStatsReader();
  return *reader;
}

}  // namespace dc_message_stats

void SetDcMessageStatsReader(DcMessageStatsReader reader) {
  std::lock_guard<std::mutex> lock(dc_message_stats::ReaderMutex());
  dc_message_stats::Reader() = std::move(reader);
}

std::weak_ptr<DcMessageStats> ReadDcMessageStats(
    const EngineContextRef& engine) {
  DcMessageStatsReader reader;
  {
    std::lock_guard<std::mutex> lock(dc_message_stats::ReaderMutex());
    reader = dc_message_stats::Reader();
  }
  return reader ? reader(engine) : std::weak_ptr<DcMessageStats>();
}

void DcMessageCounters::ResetCounts() {
  std::string local = std::move(local_user_id);
  std::string room = std::move(room_id);
  std::string peer = std::move(peer_user_id);
  *this = DcMessageCounters();
  local_user_id = std::move(local);
  room_id = std::move(room);
  peer_user_id = std::move(peer);
}

DcMessageStats::PeerTable& DcMessageStats::UserTable(int32_t channel_type) {
  return user_messages_[(channel_type == 1 || channel_type == 2) ? channel_type
                                                                 : 0];
}

void DcMessageStats::OnMessageSent(std::string peer_user_id,
                                   std::string local_user_id,
                                   std::string room_id,
                                   int32_t kind,
                                   bool binary,
                                   int32_t octets,
                                   int32_t channel_type) {
  std::lock_guard<std::mutex> lock(mutex_);
  KindTable& kinds = UserTable(channel_type)[peer_user_id];
  auto found = kinds.find(kind);
  if (found == kinds.end()) {
    DcMessageCounters& c = kinds[kind];
    c.local_user_id = std::move(local_user_id);
    c.room_id = std::move(room_id);
    dc_message_stats::CountSent(&c, binary, octets);
    return;
  }
  dc_message_stats::CountSent(&found->second, binary, octets);
}

void DcMessageStats::OnMessageAcked(std::string peer_user_id,
                                    int64_t latency_ms,
                                    int64_t s2e_ms,
                                    int64_t s2s_ms,
                                    int32_t kind,
                                    int32_t channel_type) {
  std::lock_guard<std::mutex> lock(mutex_);
  DcMessageCounters& c = UserTable(channel_type)[peer_user_id][kind];
  ++c.acknowledged;
  c.latency_sum += latency_ms;
  int64_t remainder = latency_ms - s2e_ms - s2s_ms;
  if ((s2e_ms != 0 || s2s_ms != 0) && remainder > 0)
    c.remainder_sum += remainder;
  c.s2s_sum += s2s_ms;
  c.s2e_sum += s2e_ms;
  dc_message_stats::CountLatency(&c, latency_ms);
}

void DcMessageStats::OnMessageFailed(std::string peer_user_id,
                                     int32_t kind,
                                     int32_t error_code,
                                     int32_t channel_type) {
  std::lock_guard<std::mutex> lock(mutex_);
  DcMessageCounters& c = UserTable(channel_type)[peer_user_id][kind];
  ++c.failed;
  switch (error_code) {
    case 1:
      ++c.failed_code1;
      break;
    case 2:
      ++c.failed_code2;
      break;
    case 3:
      ++c.failed_code3;
      break;
    case 4:
      ++c.failed_code4;
      break;
    case 102:
      ++c.failed_code102;
      break;
    default:
      break;
  }
}

void DcMessageStats::OnMessageReceived(std::string peer_user_id,
                                       std::string local_user_id,
                                       std::string room_id,
                                       int32_t kind,
                                       int32_t octets,
                                       int32_t channel_type) {
  std::lock_guard<std::mutex> lock(mutex_);
  KindTable& kinds = UserTable(channel_type)[peer_user_id];
  auto found = kinds.find(kind);
  DcMessageCounters* c = nullptr;
  if (found == kinds.end()) {
    c = &kinds[kind];
    c->local_user_id = std::move(local_user_id);
    c->room_id = std::move(room_id);
  } else {
    c = &found->second;
  }
  ++c->received;
  c->received_octets += static_cast<uint32_t>(octets);
}

void DcMessageStats::OnRoomMessageSent(std::string local_user_id,
                                       std::string room_id,
                                       bool binary,
                                       int32_t octets) {
  std::lock_guard<std::mutex> lock(mutex_);
  KindTable& kinds = room_messages_sent_[room_id];
  auto found = kinds.find(kDcMessageRoom);
  if (found == kinds.end()) {
    DcMessageCounters& c = kinds[kDcMessageRoom];
    c.local_user_id = std::move(local_user_id);
    c.room_id = std::move(room_id);
    dc_message_stats::CountSent(&c, binary, octets);
    return;
  }
  dc_message_stats::CountSent(&found->second, binary, octets);
}

void DcMessageStats::OnRoomMessageAcked(std::string room_id,
                                        int64_t latency_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto room = room_messages_sent_.find(room_id);
  if (room == room_messages_sent_.end())
    return;
  auto found = room->second.find(kDcMessageRoom);
  if (found == room->second.end())
    return;
  DcMessageCounters& c = found->second;
  ++c.acknowledged;
  c.latency_sum += latency_ms;
  dc_message_stats::CountLatency(&c, latency_ms);
}

void DcMessageStats::OnRoomMessageFailed(std::string room_id,
                                         int32_t error_code) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto room = room_messages_sent_.find(room_id);
  if (room == room_messages_sent_.end())
    return;
  auto found = room->second.find(kDcMessageRoom);
  if (found == room->second.end())
    return;
  ++found->second.failed;
  if (error_code == 102)
    ++found->second.failed_code102;
}

void DcMessageStats::OnRoomMessageReceived(std::string sender_user_id,
                                           std::string local_user_id,
                                           std::string room_id,
                                           int32_t octets) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& senders = room_messages_received_[room_id];
  auto found = senders.find(sender_user_id);
  DcMessageCounters* c = nullptr;
  if (found == senders.end()) {
    c = &senders[sender_user_id];
    c->local_user_id = std::move(local_user_id);
    c->room_id = std::move(room_id);
    c->peer_user_id = std::move(sender_user_id);
  } else {
    c = &found->second;
  }
  ++c->received;
  c->received_octets += static_cast<uint32_t>(octets);
}

void DcMessageStats::GetDocObject(
    std::vector<DcUserMessageEntry>* user_entries,
    std::vector<DcRoomMessageEntry>* room_entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t produced = 0;
  for (int32_t channel_type = 0; channel_type < 3; ++channel_type) {
    for (const auto& [peer, kinds] : user_messages_[channel_type]) {
      for (const auto& [kind, c] : kinds) {
        if (c.sent <= 0 && c.received <= 0 && c.acknowledged <= 0)
          continue;
        user_entries->push_back(
            dc_message_stats::MakeUserEntry(peer, kind, channel_type, c));
        ++produced;
      }
    }
  }
  for (const auto& [room, kinds] : room_messages_sent_) {
    for (const auto& [kind, c] : kinds) {
      (void)kind;
      if (c.sent <= 0 && c.acknowledged <= 0)
        continue;
      room_entries->push_back(dc_message_stats::MakeRoomEntry(room, c));
      ++produced;
    }
  }
  for (const auto& [room, senders] : room_messages_received_) {
    for (const auto& [sender, c] : senders) {
      if (c.received <= 0)
        continue;
      VEXO_ENGINE_LOG(kEngineLogInfo, "Rtm")
          << "room message received"
          << ": "
          << ", local user id: " << c.local_user_id
          << ", peer_user_id: " << sender << ", room_id: " << room
          << ", dc_recv_total: " << c.received
          << ", dc_recv_bytes: " << c.received_octets;
      ++produced;
    }
  }
  if (produced == 0)
    return;
  for (PeerTable& table : user_messages_) {
    for (auto& peer : table) {
      for (auto& kind : peer.second)
        kind.second.ResetCounts();
    }
  }
  for (auto& room : room_messages_sent_) {
    for (auto& kind : room.second)
      kind.second.ResetCounts();
  }
  for (auto& room : room_messages_received_) {
    for (auto& sender : room.second)
      sender.second.ResetCounts();
  }
}

}  // namespace vexo
