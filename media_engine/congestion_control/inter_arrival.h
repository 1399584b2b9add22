// Groups packets by their send time and, each time a group completes, gives
// how much later it was sent, how much later it arrived and how much bigger it
// was than the previous group. Send timestamps are 32-bit and wrap.
//
// No lock; one owner serialises all calls.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_INTER_ARRIVAL_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_INTER_ARRIVAL_H_

#include <cstdint>

namespace nbr {

class InterArrival {
 public:
  // 5 ms in units of 2^-26 s.
  static constexpr uint32_t kGroupLengthTicks = 335544;
  static constexpr double kMsPerTick = 1000.0 / (1 << 26);

  InterArrival(uint32_t group_length_ticks,
               double ms_per_tick,
               bool burst_grouping);

  // True when a group completed and the deltas were written and passed the
  // plausibility check. The outputs are written only when a group completes.
  bool ComputeDeltas(uint32_t send_timestamp,
                     int64_t arrival_time_ms,
                     int64_t system_time_ms,
                     uint64_t packet_size,
                     int64_t* timestamp_delta,
                     int64_t* arrival_time_delta_ms,
                     int32_t* packet_size_delta,
                     bool skip_plausibility_check);
  void Reset();

  // The 24-bit absolute send time of a send time in ms, shifted left by 8.
  static uint32_t SendTimestampFromMs(int64_t send_time_ms);
  // a is later than b (wrap-aware).
  static bool IsNewerTimestamp(uint32_t a, uint32_t b);
  // Signed difference a - b of two wrapping timestamps.
  static int64_t TimestampDiff(uint32_t a, uint32_t b);

 private:
  struct PacketGroup {
    bool IsEmpty() const { return complete_time_ms == -1; }
    int64_t size = 0;
    uint32_t first_timestamp = 0;
    uint32_t timestamp = 0;
    int64_t first_arrival_ms = -1;
    int64_t complete_time_ms = -1;
    int64_t last_system_time_ms = -1;
  };

  bool BelongsToBurst(int64_t arrival_time_ms, uint32_t timestamp) const;

  uint32_t group_length_ticks_;
  PacketGroup current_group_;
  PacketGroup previous_group_;
  double ms_per_tick_;
  bool burst_grouping_;
  int32_t reordered_count_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_INTER_ARRIVAL_H_
