#include "tests/tools/cc_link_sim/sim_transport_feedback.h"

namespace nbr {
namespace cc_link_sim {

void SimTransportFeedback::SetBase(uint16_t base_sequence_number,
                                   int64_t reference_time_us) {
  base_sequence_number_ = base_sequence_number;
  reference_time_ = static_cast<uint32_t>(reference_time_us / 64000) & 0xFFFFFF;
  // Deltas are taken from the unwrapped reference time.
  last_time_us_ = (reference_time_us / 64000) * 64000;
  status_count_ = 0;
  received_.clear();
}

bool SimTransportFeedback::AddReceivedPacket(uint16_t sequence_number,
                                             int64_t time_us) {
  const uint16_t index =
      static_cast<uint16_t>(sequence_number - base_sequence_number_);
  if (!received_.empty() &&
      index < static_cast<uint16_t>(received_.back().sequence_number -
                                    base_sequence_number_ + 1))
    return false;
  const int64_t ticks = (time_us - last_time_us_) / 250;
  if (ticks < -32768 || ticks > 32767)
    return false;
  received_.push_back({sequence_number, static_cast<int16_t>(ticks)});
  last_time_us_ += ticks * 250;
  status_count_ = static_cast<uint16_t>(index + 1);
  return true;
}

TransportFeedbackView SimTransportFeedback::ToView() const {
  TransportFeedbackView view;
  view.packet_status_count = status_count_;
  view.base_sequence_number = base_sequence_number_;
  view.base_time_us = BaseTimeMicros();
  view.received_packets = received_;
  return view;
}

}  // namespace cc_link_sim
}  // namespace nbr
