#include "media_engine/congestion_control/send_time_history.h"

#include "base/rtc/logging.h"

namespace nbr {

SendTimeHistory::SendTimeHistory(int64_t packet_age_limit_ms)
    : packet_age_limit_ms_(packet_age_limit_ms) {}

int64_t SendTimeHistory::UnwrapConst(uint16_t n) const {
  const int64_t last = last_unwrapped_;
  if (last == -1)
    return n;
  const uint16_t c = static_cast<uint16_t>(last & 0xFFFF);
  int64_t d = static_cast<int64_t>(n) - static_cast<int64_t>(c);
  const uint16_t diff = static_cast<uint16_t>(n - c);
  const bool newer =
      (diff == 0x8000 && n > c) || (n != c && static_cast<int16_t>(diff) > 0);
  if (newer && d < 0)
    d += 65536;
  if (!newer && d > 0 && last + d - 65536 >= 0)
    d -= 65536;
  return last + d;
}

int64_t SendTimeHistory::Unwrap(uint16_t n, bool update) {
  const int64_t result = UnwrapConst(n);
  if (update)
    last_unwrapped_ = result;
  return result;
}

bool SendTimeHistory::CountsInFlight(const SentPacketRecord& record) const {
  if (record.send_time_ms < 0 || record.payload_size == 0)
    return false;
  if (acknowledged_mark_ &&
      *acknowledged_mark_ >= record.unwrapped_sequence_number)
    return false;
  return true;
}

void SendTimeHistory::AddInFlight(const SentPacketRecord& record) {
  if (!CountsInFlight(record))
    return;
  in_flight_octets_[{record.local_net_id, record.remote_net_id}] +=
      static_cast<int64_t>(record.payload_size);
}

void SendTimeHistory::RemoveInFlight(const SentPacketRecord& record) {
  if (!CountsInFlight(record))
    return;
  auto it = in_flight_octets_.find({record.local_net_id, record.remote_net_id});
  if (it == in_flight_octets_.end())
    return;
  it->second -= static_cast<int64_t>(record.payload_size);
  if (it->second == 0)
    in_flight_octets_.erase(it);
}

void SendTimeHistory::Insert(const SentPacketRecord& record, int64_t now_ms) {
  ExpireOlderThan(now_ms);
  const int64_t unwrapped = Unwrap(record.sequence_number, true);
  SentPacketRecord copy = record;
  copy.unwrapped_sequence_number = unwrapped;
  copy.arrival_time_ms = 0;
  auto inserted = history_.emplace(unwrapped, copy);
  // A duplicate keeps its old record and is not counted in flight again.
  if (inserted.second && record.send_time_ms >= 0) {
    AddInFlight(inserted.first->second);
    if (record.send_time_ms > last_send_time_ms_)
      last_send_time_ms_ = record.send_time_ms;
  }
}

void SendTimeHistory::AddUntrackedOctets(uint64_t octets,
                                         int64_t send_time_ms) {
  if (send_time_ms < last_send_time_ms_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "ignoring untracked data for out of order packet.";
  }
  pending_untracked_octets_ += octets;
  if (send_time_ms > last_untracked_send_time_ms_)
    last_untracked_send_time_ms_ = send_time_ms;
}

bool SendTimeHistory::MarkSent(uint16_t sequence_number,
                               int64_t send_time_ms,
                               const DeliveryStamp& stamp) {
  const int64_t unwrapped = Unwrap(sequence_number, true);
  auto it = history_.find(unwrapped);
  if (it == history_.end())
    return false;
  SentPacketRecord& record = it->second;
  const bool had_send_time = record.send_time_ms >= 0;
  record.send_time_ms = send_time_ms;
  if (send_time_ms > last_send_time_ms_)
    last_send_time_ms_ = send_time_ms;
  record.stamp_sequence_number = stamp.sequence_number;
  record.stamp_send_time_ms = stamp.send_time_ms;
  record.stamp_arrival_time_ms = stamp.arrival_time_ms;
  if (!had_send_time)
    AddInFlight(record);
  if (pending_untracked_octets_ != 0) {
    const int64_t diff = last_untracked_send_time_ms_ - send_time_ms;
    if (diff > 0) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "appending acknowledged data for out of order packet. (Diff: "
          << diff << " ms.)";
    }
    record.unacknowledged_octets += pending_untracked_octets_;
    pending_untracked_octets_ = 0;
  }
  return true;
}

std::optional<SentPacketRecord> SendTimeHistory::Lookup(
    uint16_t sequence_number) const {
  auto it = history_.find(UnwrapConst(sequence_number));
  if (it == history_.end())
    return std::nullopt;
  return it->second;
}

DeliveryStamp SendTimeHistory::LookupStamp(uint16_t sequence_number) {
  auto it = history_.find(Unwrap(sequence_number, true));
  DeliveryStamp stamp;
  if (it == history_.end()) {
    stamp.arrival_time_ms = -1;
    return stamp;
  }
  stamp.sequence_number = it->second.stamp_sequence_number;
  stamp.send_time_ms = it->second.stamp_send_time_ms;
  stamp.arrival_time_ms = it->second.stamp_arrival_time_ms;
  return stamp;
}

bool SendTimeHistory::ResolveFeedback(SentPacketRecord* record, bool erase) {
  const int64_t unwrapped = Unwrap(record->sequence_number, true);
  AdvanceAcknowledged(unwrapped);
  auto it = history_.find(unwrapped);
  if (it == history_.end())
    return false;
  const int64_t arrival = record->arrival_time_ms;
  *record = it->second;
  record->arrival_time_ms = arrival;
  it->second.arrival_time_ms = arrival;
  if (erase) {
    RemoveInFlight(it->second);
    history_.erase(it);
  }
  return true;
}

void SendTimeHistory::AdvanceAcknowledged(int64_t unwrapped) {
  if (acknowledged_mark_ && *acknowledged_mark_ >= unwrapped)
    return;
  auto it = acknowledged_mark_ ? history_.lower_bound(*acknowledged_mark_)
                               : history_.begin();
  for (; it != history_.end() && it->first <= unwrapped; ++it)
    RemoveInFlight(it->second);
  acknowledged_mark_ = unwrapped;
}

uint64_t SendTimeHistory::InFlightOctets(uint16_t local_net_id,
                                         uint16_t remote_net_id) const {
  auto it = in_flight_octets_.find({local_net_id, remote_net_id});
  if (it == in_flight_octets_.end() || it->second < 0)
    return 0;
  return static_cast<uint64_t>(it->second);
}

std::optional<int64_t> SendTimeHistory::FirstUnackedSendTime() const {
  if (!acknowledged_mark_)
    return std::nullopt;
  auto it = history_.find(*acknowledged_mark_);
  if (it == history_.end() || it->second.send_time_ms == -1)
    return std::nullopt;
  return it->second.send_time_ms;
}

void SendTimeHistory::ExpireOlderThan(int64_t now_ms) {
  while (!history_.empty() &&
         now_ms - history_.begin()->second.creation_time_ms >
             packet_age_limit_ms_) {
    RemoveInFlight(history_.begin()->second);
    history_.erase(history_.begin());
  }
}

void SendTimeHistory::Clear() {
  while (!history_.empty()) {
    RemoveInFlight(history_.begin()->second);
    history_.erase(history_.begin());
  }
}

SendTimeHistory::WindowOctets SendTimeHistory::CountWindowOctets(
    uint16_t end_sequence_number,
    uint16_t start_sequence_number) {
  WindowOctets sums;
  if (start_sequence_number == 0)
    return sums;
  const int64_t start = Unwrap(start_sequence_number, true);
  for (auto it = history_.upper_bound(start); it != history_.end(); ++it) {
    const SentPacketRecord& record = it->second;
    if (record.sequence_number <= start_sequence_number ||
        record.sequence_number > end_sequence_number)
      break;
    const uint32_t size = static_cast<uint32_t>(record.payload_size);
    if (record.arrival_time_ms == 0)
      sums.no_feedback += size;
    else if (record.arrival_time_ms == -1)
      sums.lost += size;
    else
      sums.arrived += size;
  }
  return sums;
}

}  // namespace nbr
