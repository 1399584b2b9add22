// The store of every packet that was given a transport-wide sequence number
// on the send side, from registration until the record ages out. Records are
// not erased by feedback: the arrival time is written back so the adapter can
// count the octets of a window that arrived, were lost or have had no feedback
// yet.
//
// No lock inside: the transport feedback adapter, its only user, guards every
// call with its own lock.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_SEND_TIME_HISTORY_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_SEND_TIME_HISTORY_H_

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "media_engine/congestion_control/cc_types.h"

namespace nbr {

class SendTimeHistory {
 public:
  struct WindowOctets {
    uint32_t arrived = 0;
    uint32_t lost = 0;
    uint32_t no_feedback = 0;
  };

  explicit SendTimeHistory(int64_t packet_age_limit_ms);

  void SetPacketAgeLimit(int64_t packet_age_limit_ms) {
    packet_age_limit_ms_ = packet_age_limit_ms;
  }
  int64_t packet_age_limit_ms() const { return packet_age_limit_ms_; }

  // Stores a copy with the unwrapped number and arrival time 0; a number
  // already stored keeps its old record.
  void Insert(const SentPacketRecord& record, int64_t now_ms);
  // Octets sent without a transport sequence number; they are attributed to
  // the next packet marked sent.
  void AddUntrackedOctets(uint64_t octets, int64_t send_time_ms);
  // False when the number is not stored.
  bool MarkSent(uint16_t sequence_number,
                int64_t send_time_ms,
                const DeliveryStamp& stamp);
  // Does not move the unwrapper.
  std::optional<SentPacketRecord> Lookup(uint16_t sequence_number) const;
  // The stored stamp of a packet; (0, send 0, arrival -1) when not stored.
  DeliveryStamp LookupStamp(uint16_t sequence_number);
  // Advances the acknowledged mark to the record's number; for a known number
  // copies the stored record into `record` keeping its arrival time, and
  // writes that arrival time back into the store.
  bool ResolveFeedback(SentPacketRecord* record, bool erase);
  void AdvanceAcknowledged(int64_t unwrapped_sequence_number);
  uint64_t InFlightOctets(uint16_t local_net_id, uint16_t remote_net_id) const;
  std::optional<int64_t> FirstUnackedSendTime() const;
  void ExpireOlderThan(int64_t now_ms);
  // Drops every record; the acknowledged mark and the unwrapper stay.
  void Clear();
  // Octets of the packets after `start` up to `end` (16-bit numbers).
  WindowOctets CountWindowOctets(uint16_t end_sequence_number,
                                 uint16_t start_sequence_number);

  size_t size() const { return history_.size(); }
  std::optional<int64_t> acknowledged_mark() const {
    return acknowledged_mark_;
  }

 private:
  int64_t Unwrap(uint16_t sequence_number, bool update);
  int64_t UnwrapConst(uint16_t sequence_number) const;
  void AddInFlight(const SentPacketRecord& record);
  void RemoveInFlight(const SentPacketRecord& record);
  bool CountsInFlight(const SentPacketRecord& record) const;

  int64_t packet_age_limit_ms_;
  uint64_t pending_untracked_octets_ = 0;
  int64_t last_send_time_ms_ = -1;
  int64_t last_untracked_send_time_ms_ = -1;
  int64_t last_unwrapped_ = -1;
  std::map<int64_t, SentPacketRecord> history_;
  std::optional<int64_t> acknowledged_mark_;
  std::map<std::pair<uint16_t, uint16_t>, int64_t> in_flight_octets_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_SEND_TIME_HISTORY_H_
