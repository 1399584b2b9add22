// The statistics record of one candidate pair, its per-kind packet counters
// and the packet-loss estimate made from the share of answered pings.
// Plain values; the connection that owns them lives on the network thread.
#ifndef PC_ICE_CONNECTION_INFO_H_
#define PC_ICE_CONNECTION_INFO_H_

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "pc/ice/candidate.h"

namespace vexo {

class Connection;

// Kind codes of data packets.
enum PacketKindCode : int32_t {
  kPacketKindUnclassified = -1,
  kPacketKindRtp = 0,
  kPacketKindRtcp = 1,
  kPacketKindDataChannel = 2,  // First octet 0xC7.
  kPacketKindOwn3 = 3,         // First octet 0x13.
  kPacketKindDtls = 4,
};

struct PacketKindCounters {
  uint64_t rtp_packets = 0;
  uint64_t rtp_octets = 0;
  uint64_t rtp_prefixed = 0;
  uint64_t rtcp_packets = 0;
  uint64_t rtcp_octets = 0;
  uint64_t rtcp_prefixed = 0;
  uint64_t kind3_packets = 0;
  uint64_t kind3_octets = 0;
  uint64_t kind3_prefixed = 0;
  uint64_t kind2_packets = 0;
  uint64_t kind2_octets = 0;
  uint64_t kind2_prefixed = 0;
  uint64_t dtls_packets = 0;
  uint64_t dtls_octets = 0;
  uint64_t dtls_prefixed = 0;
  uint64_t largest_packet_size = 0;
  int32_t largest_packet_kind = kPacketKindUnclassified;

  // Counts one packet of `size` octets; returns its kind code. Never reads
  // past `size`.
  int32_t Classify(const uint8_t* data, size_t size);
};

struct ConnectionInfo {
  ConnectionInfo();
  ConnectionInfo(const ConnectionInfo&);
  ConnectionInfo& operator=(const ConnectionInfo&);
  ~ConnectionInfo();

  bool best_connection = false;
  bool standby_connection = false;
  bool writable = false;
  bool connected = true;
  bool receiving = false;
  bool timeout = false;
  bool new_connection = false;
  uint64_t rtt = 0;
  uint64_t sent_total_octets = 0;
  uint64_t sent_octets_per_second = 0;
  uint64_t sent_discarded_packets = 0;
  uint64_t sent_total_packets = 0;
  uint64_t sent_ping_requests_total = 0;
  uint64_t sent_ping_requests_before_first_response = 0;
  uint64_t sent_ping_responses = 0;
  uint64_t recv_total_octets = 0;
  uint64_t recv_octets_per_second = 0;
  uint64_t recv_total_packets = 0;
  uint64_t recv_ping_requests = 0;
  uint64_t recv_ping_responses = 0;
  double packet_loss = 0.0;
  Candidate local_candidate;
  Candidate remote_candidate;
  const Connection* key = nullptr;
  int state = 0;
  uint64_t priority = 0;
  bool nominated = false;
  uint64_t total_round_trip_time_ms = 0;
  std::optional<uint32_t> current_round_trip_time_ms;
  PacketKindCounters sent_kinds;
  PacketKindCounters recv_kinds;
  std::string text;
};

// Tracks which pings were answered. Times are milliseconds of the caller's
// clock; nothing here reads a clock.
class PacketLossEstimator {
 public:
  PacketLossEstimator(int64_t consider_lost_after_ms, int64_t forget_after_ms);
  ~PacketLossEstimator();

  void ExpectResponse(const std::string& id, int64_t sent_time);
  void ReceivedResponse(const std::string& id, int64_t received_time);
  void UpdateResponseRate(int64_t now);
  double get_response_rate() const { return response_rate_; }
  size_t tracked_packet_count_for_testing() const { return tracked_.size(); }

 private:
  struct PacketInfo {
    int64_t sent_time;
    bool response_received;
  };
  void MaybeForgetOldRequests(int64_t now);

  const int64_t consider_lost_after_ms_;
  const int64_t forget_after_ms_;
  int64_t last_forgot_at_ = 0;
  std::unordered_map<std::string, PacketInfo> tracked_;
  double response_rate_ = 1.0;
};

}  // namespace vexo

#endif  // PC_ICE_CONNECTION_INFO_H_
