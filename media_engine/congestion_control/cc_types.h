// Quantities and records that travel between the parts of the send-side
// congestion control: rate, time and size scalars with their infinities, the
// per-packet records of the send-time history and the feedback adapter, and
// the records the network controller produces. All are plain values.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_CC_TYPES_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_CC_TYPES_H_

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "media_engine/net/fec_protection_params.h"

namespace nbr {

// Bits per second.
using CcRate = int64_t;
// Microseconds of the monotonic clock.
using CcTime = int64_t;
// Microseconds.
using CcDuration = int64_t;
// Octets; always finite.
using CcSize = int64_t;

constexpr int64_t kCcPlusInfinity = std::numeric_limits<int64_t>::max();
constexpr int64_t kCcMinusInfinity = std::numeric_limits<int64_t>::min();

inline bool CcIsFinite(int64_t value) {
  return value != kCcPlusInfinity && value != kCcMinusInfinity;
}
inline bool CcIsInfinite(int64_t value) {
  return !CcIsFinite(value);
}

// a - b with the infinities: +inf on the left or -inf on the right gives +inf,
// -inf on the left or +inf on the right gives -inf.
int64_t CcSub(int64_t a, int64_t b);
// a + b; an infinite operand gives that infinity (+inf wins over -inf), a
// finite sum that overflows saturates.
int64_t CcAdd(int64_t a, int64_t b);
// A real number truncated toward zero and saturated to the infinities; NaN
// gives 0.
int64_t CcFromDouble(double value);
// A real number rounded to the nearest integer (halves away from zero) and
// saturated to the infinities; NaN gives 0.
int64_t CcRoundFromDouble(double value);
// value x factor, truncated (or rounded when `round` is set) and saturated.
int64_t CcScale(int64_t value, double factor, bool round = false);
// (us + 500) / 1000 for us >= 0, (us - 500) / 1000 otherwise; infinities stay.
int64_t CcUsToMs(int64_t us);
// ms x 1000; infinities stay.
int64_t CcMsToUs(int64_t ms);
// Octets sent at `rate_bps` over `span_us`, halves rounded up.
int64_t CcOctetsAtRate(CcRate rate_bps, CcDuration span_us);
// Saturates a 64-bit value to int32.
int32_t CcSaturateInt32(int64_t value);
// A real number truncated to int32, saturating at the limits; NaN gives 0.
int32_t CcTruncateToInt32(double value);

// Shared output of the delay detectors.
enum DelayState : int32_t {
  kDelayNormal = 0,
  kDelayUnderusing = 1,
  kDelayOverusing = 2,
};

// The over-use hysteresis both delay detectors apply. `signal` is compared
// with +-`threshold`. Above it, time over-using accumulates (half the send
// delta on the first such update), and over-use is declared on the second
// qualifying update once that time exceeds `overusing_time_threshold` while
// `value` has not fallen below `previous_value`. Below -threshold the state
// is under-use, in between normal; both reset the accumulation.
struct OveruseHysteresis {
  DelayState Update(double signal,
                    double threshold,
                    double value,
                    double previous_value,
                    double send_delta_ms,
                    double overusing_time_threshold);

  double time_over_using = -1;
  int32_t overuse_counter = 0;
  DelayState state = kDelayNormal;
};

// Pacing and probe-cluster information the paced sender attaches to a packet.
// Congestion control reads the four probe fields and carries the pacer's
// fields unchanged.
struct PacingInfo {
  PacingInfo() = default;
  PacingInfo(int32_t cluster_id, int32_t min_probes, int32_t min_octets)
      : probe_cluster_id(cluster_id),
        probe_cluster_min_probes(min_probes),
        probe_cluster_min_octets(min_octets) {}

  bool operator==(const PacingInfo& other) const {
    return probe_bitrate_bps == other.probe_bitrate_bps &&
           probe_cluster_id == other.probe_cluster_id &&
           probe_cluster_min_probes == other.probe_cluster_min_probes &&
           probe_cluster_min_octets == other.probe_cluster_min_octets;
  }
  bool operator!=(const PacingInfo& other) const { return !(*this == other); }

  static constexpr int32_t kNotAProbe = -1;

  int32_t probe_bitrate_bps = -1;
  int32_t probe_cluster_id = kNotAProbe;
  int32_t probe_cluster_min_probes = -1;
  int32_t probe_cluster_min_octets = -1;
  // The paced sender's tag (SetPacingRatesAndTag).
  int32_t pacer_value_a = -1;
  // The paced sender's pacing rate in kbps.
  int64_t pacer_value_b = -1;
  int64_t pacer_value_c = 0;
  int64_t pacer_value_d = 0;
  bool pacer_flag = true;
};

// The adapter's newest acknowledged packet, stamped into every packet marked
// sent after it. Sequence number 0 means no stamp.
struct DeliveryStamp {
  uint16_t sequence_number = 0;
  int64_t send_time_ms = 0;
  int64_t arrival_time_ms = 0;
};

// One packet of the send-time history and of the adapter's feedback walk.
// Times are milliseconds with -1 meaning unset.
struct SentPacketRecord {
  SentPacketRecord() = default;
  // A record of the feedback walk.
  SentPacketRecord(int64_t arrival_time_ms, uint16_t sequence_number);
  SentPacketRecord(int64_t creation_time_ms,
                   int64_t arrival_time_ms,
                   int64_t send_time_ms,
                   uint16_t sequence_number,
                   uint64_t payload_size,
                   uint16_t local_net_id,
                   uint16_t remote_net_id,
                   const PacingInfo& pacing_info,
                   uint16_t rtp_sequence_number,
                   uint64_t media_ssrcid,
                   uint8_t packet_type);
  SentPacketRecord(int64_t arrival_time_ms,
                   int64_t send_time_ms,
                   uint16_t sequence_number,
                   uint64_t payload_size,
                   const PacingInfo& pacing_info,
                   uint16_t rtp_sequence_number,
                   uint64_t media_ssrcid,
                   uint8_t packet_type);
  // The form of the adapter's RegisterPacket.
  SentPacketRecord(int64_t creation_time_ms,
                   uint16_t sequence_number,
                   uint64_t payload_size,
                   uint16_t local_net_id,
                   uint16_t remote_net_id,
                   const PacingInfo& pacing_info,
                   uint16_t rtp_sequence_number,
                   uint64_t media_ssrcid,
                   uint8_t packet_type);

  int64_t creation_time_ms = -1;
  int64_t arrival_time_ms = -1;
  int64_t send_time_ms = -1;
  uint16_t sequence_number = 0;
  int64_t unwrapped_sequence_number = -1;
  uint64_t payload_size = 0;
  uint64_t unacknowledged_octets = 0;
  uint16_t local_net_id = 0;
  uint16_t remote_net_id = 0;
  PacingInfo pacing_info;
  uint16_t rtp_sequence_number = 0;
  uint64_t media_ssrcid = 0;
  uint8_t packet_type = 0;
  uint16_t stamp_sequence_number = 0;
  int64_t stamp_send_time_ms = 0;
  int64_t stamp_arrival_time_ms = 0;
};

// What the adapter reports for a sent packet.
struct SentPacketReport {
  CcTime send_time = kCcPlusInfinity;
  CcSize size = 0;
  CcSize unacknowledged_octets = 0;
  PacingInfo pacing_info;
  int64_t sequence_number = 0;
  CcSize octets_in_flight = 0;
  // The send-side controller writes its allocated media bitrate here.
  int32_t reserved = -1;
  uint16_t rtp_sequence_number = 0;
  uint64_t media_ssrcid = 0;
  uint8_t packet_type = 0;
};

// One packet of a FeedbackReport.
struct PacketDeliveryResult {
  SentPacketReport sent_packet;
  CcTime receive_time = kCcPlusInfinity;
};

// What the adapter reports for one transport feedback packet.
struct FeedbackReport {
  // Results whose receive time is finite.
  std::vector<PacketDeliveryResult> ReceivedPackets() const;
  // Results whose receive time is exactly +infinity.
  std::vector<PacketDeliveryResult> LostPackets() const;
  std::vector<PacketDeliveryResult> AllPackets() const {
    return packet_results;
  }

  CcTime feedback_time = kCcPlusInfinity;
  CcTime first_unacked_send_time = kCcPlusInfinity;
  CcSize octets_in_flight = 0;
  CcSize prior_octets_in_flight = 0;
  // Ordered by arrival time, then send time, then sequence number.
  std::vector<PacketDeliveryResult> packet_results;
  // Packets the history did not know; +infinity for the unreceived ones.
  std::vector<CcTime> arrival_times_without_send_record;
  int32_t delivery_rate_kbps = 0;
  float loss_ratio = 0.0f;
  int32_t sending_rate_kbps = 0;
};

// LinkQualityReport flag bits.
constexpr int64_t kLinkGood = 1;
constexpr int64_t kLinkLowRate = 2;
constexpr int64_t kLinkStableLoss = 4;
constexpr int64_t kLinkHighJitter = 8;

// Link-quality and loss state. The link-quality estimation fills the first
// block, the network controller the rest.
struct LinkQualityReport {
  int32_t capacity_estimate_bps = 0;
  int32_t floor_rate_bps = 0;
  int32_t mean_loss_percent = 0;
  int32_t delay_ms = 0;
  int32_t deviation = 0;
  int64_t flags = 0;
  float remote_loss_c = 0.0f;
  float loss = 0.0f;
  uint8_t flag = 0;
  int32_t rtt_ms = 0;
  int32_t measured_rtt_ms = 0;
  float fraction_loss = 0.0f;
  uint8_t flag_a = 1;
  uint8_t flag_b = 0;
  uint8_t no_feedback = 0;
  int32_t value_d = 0;
};

// The target-rate section of every network-controller update.
struct TargetRateRecord {
  CcTime at_time = kCcPlusInfinity;
  LinkQualityReport link_quality;
  int32_t target_bitrate_bps = 0;
  int32_t pacer_queue_time_ms = 0;
  float rate_factor = 1.0f;
};

struct PacingSection {
  CcTime at_time = kCcPlusInfinity;
  CcRate pacing_rate = 0;
  CcRate padding_rate = 0;
  CcDuration window = 300000;
  bool enabled = true;
};

struct GainSection {
  int32_t count = 0;
  int32_t cycle_index = 0;
  double pacing_gain = 1.0;
  int64_t window_octets = 0;
};

// A probe cluster asked of the paced sender.
struct ProbeClusterRequest {
  int64_t at_time_us = 0;
  int64_t target_rate_bps = 0;
  int64_t target_duration_us = 0;
  int32_t target_probe_count = 0;
  int32_t value_a = 1;
  int32_t value_b = 0;
  int32_t value_c = 0;
  int32_t value_d = 0;
  // The pacer assigns ids.
  int32_t id = -1;
};

// What every network-controller operation returns.
struct CcUpdate {
  std::optional<int64_t> reserved_window;
  std::optional<PacingSection> pacing;
  std::vector<ProbeClusterRequest> probe_clusters;
  std::optional<GainSection> gain;
  TargetRateRecord target;
};

// The network controller's statistics snapshot.
struct CcStatistics {
  int32_t delay_based_bitrate = 0;
  int32_t receiver_limit = 0;
  int32_t loss_based_bitrate = 0;
  int32_t delay_state = 0;
  LinkQualityReport link_quality;
  int32_t estimator_bandwidth = 0;
  int32_t current_rate_count = 0;
  int32_t estimator_query_count = 0;
  int32_t plos_a = 0;
  int32_t plos_b = 0;
  int32_t plos_c = 0;
  int32_t valid_samples = 0;
  int32_t computed_samples = 0;
  int32_t send_kbps_sum = 0;
  int32_t receive_kbps_sum = 0;
  int32_t congestion_backoffs = 0;
  int32_t feedbacks_without_valid_sample = 0;
  int32_t hold_count = 0;
  int32_t reserved_a = 0;
  int32_t reserved_b = 0;
  int32_t reserved_c = 0;
  int32_t loss_decrease_count = 0;
  int32_t limit_decrease_count = 0;
  int32_t reserved_d = 0;
  int32_t probe_estimate = 0;
  int32_t reserved_e = 0;
  int32_t last_probe_target = 0;
};

// Two optional sections; the first is filled by no operation of this system.
struct CcStatisticsReport {
  void Reset() {
    reserved_section.reset();
    statistics.reset();
  }
  std::optional<LinkQualityReport> reserved_section;
  std::optional<CcStatistics> statistics;
};

// Handed to the paced sender's CreateProbeCluster is ProbeClusterRequest
// above; its target rate uses kCcPlusInfinity / kCcMinusInfinity for the
// infinities.

// The congestion controller's side of the paced sender: the sender calls it,
// without holding its own lock, when a queued packet's turn comes or when it
// wants padding.
class PacingSink {
 public:
  virtual ~PacingSink() = default;
  // `stream_key` is (pipeline id << 32) | SSRC. Sets *sent_size to the octets
  // sent (0 when the packet was not found). Returns false only when the
  // packet must stay queued and the pacing pass must stop.
  virtual bool time_to_send_packet(uint64_t stream_key,
                                   uint16_t sequence_number,
                                   int64_t capture_time_ms,
                                   bool retransmission,
                                   const PacingInfo& info,
                                   int32_t* sent_size,
                                   bool history_flag) = 0;
  // Sends up to `octets` of padding or probe payload; returns the octets sent.
  virtual uint64_t time_to_send_padding(uint64_t octets,
                                        const PacingInfo& info) = 0;
};

// The network state the bandwidth allocator hands to a resilience strategy.
struct NetworkStateSample {
  uint32_t alt_rtt_ms = 0;
  float loss_fraction = 0.0f;
  bool congested = false;
  uint32_t rtt_ms = 0;
  uint32_t fallback_rtt_ms = 0;
  float fallback_loss_fraction = 0.0f;
};

// The allocator's split of one pipeline's bitrate between media and
// protection (a resilience strategy's SplitBitrate fills the outputs).
struct BitrateSplit {
  // In.
  uint32_t total_bps = 0;
  // 1 = snap the media rate to the observer's maximum target above 95 %.
  int32_t mode = 0;
  float factor = 1.0f;
  uint32_t threshold = 0;
  // Out.
  int32_t protection_bitrate_bps = 0;
  int32_t media_target_bps = 0;
  bool retransmission_limited = false;
  int32_t retransmission_budget_bps = 0;
  uint64_t granted_level = 0;
  // Low 32 bits: secondary level; high 32 bits: level hold time in ms.
  uint64_t secondary_level_word = 0;
  FecProtectionParams delta_params;
  FecProtectionParams key_params;
};

// One pipeline's allocation as the allocator keeps it.
struct AllocationSourceRecord {
  bool valid = false;
  // Zero means the allocation is empty.
  int32_t value = 0;
  int32_t target_kbps = 0;
  // 0 = use the target.
  int32_t max_kbps = 0;

  bool Usable() const { return valid && value != 0; }
  // The maximum, or the target when no maximum is set, in kbps.
  int32_t MaxOrTargetKbps() const {
    return max_kbps != 0 ? max_kbps : target_kbps;
  }
};

// The allocator's per-pipeline allocation lookup, shared with the resilience
// strategies that bound their rates by it.
class AllocationSource {
 public:
  virtual ~AllocationSource() = default;
  virtual AllocationSourceRecord FindAllocationSource(
      int32_t pipeline_id) const = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_CC_TYPES_H_
