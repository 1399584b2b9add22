#include "media_engine/congestion_control/inter_arrival.h"

#include "base/rtc/logging.h"

namespace nbr {

InterArrival::InterArrival(uint32_t group_length_ticks,
                           double ms_per_tick,
                           bool burst_grouping)
    : group_length_ticks_(group_length_ticks),
      ms_per_tick_(ms_per_tick),
      burst_grouping_(burst_grouping) {}

uint32_t InterArrival::SendTimestampFromMs(int64_t send_time_ms) {
  const uint64_t abs_send_time =
      static_cast<uint64_t>((send_time_ms * (int64_t{1} << 18) + 500) / 1000) &
      0xFFFFFF;
  return static_cast<uint32_t>(abs_send_time << 8);
}

bool InterArrival::IsNewerTimestamp(uint32_t a, uint32_t b) {
  const uint32_t diff = a - b;
  if (diff == 0x80000000u)
    return a > b;
  return diff != 0 && diff < 0x80000000u;
}

int64_t InterArrival::TimestampDiff(uint32_t a, uint32_t b) {
  if (a == b)
    return 0;
  if (IsNewerTimestamp(a, b))
    return static_cast<int64_t>(static_cast<uint32_t>(a - b));
  return -static_cast<int64_t>(static_cast<uint32_t>(b - a));
}

void InterArrival::Reset() {
  current_group_ = PacketGroup();
  previous_group_ = PacketGroup();
  reordered_count_ = 0;
}

bool InterArrival::BelongsToBurst(int64_t arrival_time_ms,
                                  uint32_t timestamp) const {
  if (!burst_grouping_)
    return false;
  const uint32_t timestamp_diff = timestamp - current_group_.timestamp;
  const int64_t send_delta_ms =
      static_cast<int64_t>(timestamp_diff * ms_per_tick_ + 0.5);
  if (send_delta_ms == 0)
    return true;
  const int64_t arrival_delta_ms =
      arrival_time_ms - current_group_.complete_time_ms;
  const int32_t propagation_delta_ms =
      static_cast<int32_t>(arrival_delta_ms - send_delta_ms);
  return propagation_delta_ms < 0 && arrival_delta_ms <= 5 &&
         arrival_time_ms - current_group_.first_arrival_ms < 100;
}

bool InterArrival::ComputeDeltas(uint32_t timestamp,
                                 int64_t arrival_time_ms,
                                 int64_t system_time_ms,
                                 uint64_t packet_size,
                                 int64_t* timestamp_delta,
                                 int64_t* arrival_time_delta_ms,
                                 int32_t* packet_size_delta,
                                 bool skip_plausibility_check) {
  bool calculated_deltas = false;
  if (current_group_.IsEmpty()) {
    current_group_.timestamp = timestamp;
    current_group_.first_timestamp = timestamp;
    current_group_.first_arrival_ms = arrival_time_ms;
  } else if (static_cast<int32_t>(timestamp - current_group_.first_timestamp) <
             0) {
    // Out of order: older than the group being filled.
    return false;
  } else if (BelongsToBurst(arrival_time_ms, timestamp)) {
    if (IsNewerTimestamp(timestamp, current_group_.timestamp))
      current_group_.timestamp = timestamp;
  } else if (timestamp - current_group_.first_timestamp > group_length_ticks_) {
    if (!previous_group_.IsEmpty()) {
      const int64_t ts_delta =
          TimestampDiff(current_group_.timestamp, previous_group_.timestamp);
      const int64_t arr_delta =
          current_group_.complete_time_ms - previous_group_.complete_time_ms;
      const int64_t system_delta = current_group_.last_system_time_ms -
                                   previous_group_.last_system_time_ms;
      if (arr_delta - system_delta >= 3000) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "The arrival time clock offset has changed (diff = "
            << arr_delta - system_delta << " ms), resetting.";
        Reset();
        return false;
      }
      if (arr_delta < 0) {
        const int32_t before = reordered_count_++;
        if (before < 2)
          return false;
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Packets are being reordered on the path from the socket to "
               "the bandwidth estimator. Ignoring this packet for bandwidth "
               "estimation, resetting.";
        Reset();
        return false;
      }
      reordered_count_ = 0;
      *timestamp_delta = ts_delta;
      *arrival_time_delta_ms = arr_delta;
      *packet_size_delta = static_cast<int32_t>(current_group_.size) -
                           static_cast<int32_t>(previous_group_.size);
      calculated_deltas = true;
    }
    previous_group_ = current_group_;
    current_group_ = PacketGroup();
    current_group_.first_timestamp = timestamp;
    current_group_.timestamp = timestamp;
    current_group_.first_arrival_ms = arrival_time_ms;
    current_group_.size = 0;
  } else {
    if (IsNewerTimestamp(timestamp, current_group_.timestamp))
      current_group_.timestamp = timestamp;
  }
  current_group_.size += static_cast<int64_t>(packet_size);
  current_group_.complete_time_ms = arrival_time_ms;
  current_group_.last_system_time_ms = system_time_ms;

  if (!calculated_deltas)
    return false;
  if (!skip_plausibility_check) {
    const double send_delta_ms =
        static_cast<double>(*timestamp_delta) * 1000.0 / (1 << 26);
    const int64_t diff =
        static_cast<int64_t>(*arrival_time_delta_ms - send_delta_ms);
    if (diff < -200 || diff > 200) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "bypass packet by time diff too large:" << diff;
      return false;
    }
  }
  return true;
}

}  // namespace nbr
