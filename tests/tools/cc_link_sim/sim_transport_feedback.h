// The simulator's transport-wide feedback record: what one RTCP transport
// feedback packet carries (base sequence number, status count, 24-bit
// reference time in 64 ms units, received packets with 250 us deltas). It
// stands in for the RTP/RTCP layer's TransportFeedback packet, which replaces
// it once that layer is in the tree; the builder applies the same limits
// (16-bit deltas, packets in sequence order).
#ifndef TESTS_TOOLS_CC_LINK_SIM_SIM_TRANSPORT_FEEDBACK_H_
#define TESTS_TOOLS_CC_LINK_SIM_SIM_TRANSPORT_FEEDBACK_H_

#include <cstdint>
#include <vector>

#include "media_engine/congestion_control/transport_feedback_adapter.h"

namespace nbr {
namespace cc_link_sim {

class SimTransportFeedback {
 public:
  // Reference time in microseconds; kept in 64 ms units, 24 bits.
  void SetBase(uint16_t base_sequence_number, int64_t reference_time_us);
  // False when the packet cannot take the number (behind the last one or a
  // delta outside 16 bits of 250 us ticks).
  bool AddReceivedPacket(uint16_t sequence_number, int64_t time_us);

  uint16_t base_sequence_number() const { return base_sequence_number_; }
  uint16_t packet_status_count() const { return status_count_; }
  int64_t BaseTimeMicros() const { return int64_t{reference_time_} * 64000; }
  bool empty() const { return received_.empty(); }

  // What the feedback adapter reads of it.
  TransportFeedbackView ToView() const;

 private:
  uint16_t base_sequence_number_ = 0;
  uint32_t reference_time_ = 0;
  uint16_t status_count_ = 0;
  int64_t last_time_us_ = 0;
  std::vector<TransportFeedbackView::ReceivedPacket> received_;
};

}  // namespace cc_link_sim
}  // namespace nbr

#endif  // TESTS_TOOLS_CC_LINK_SIM_SIM_TRANSPORT_FEEDBACK_H_
