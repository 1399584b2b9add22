/*
 * NBRNetRecoveryMetrics: what the packet recovery and encryption nodes count
 * for one receive (or send) pipeline, kept inside the pipeline's network
 * statistics. The packet recovery node is the only writer of the receive
 * figures and writes them under its own lock; the counters are atomic so
 * that the report side can read them from another thread. The metric classes
 * take their own locks where they have one.
 */
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_NET_RECOVERY_METRICS_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_NET_RECOVERY_METRICS_H_

#include <stdint.h>

#include <atomic>

#include "base/media/nbr_locked_metrics.h"
#include "base/media/nbr_metrics.h"

namespace nbr {

struct NBRNetRecoveryMetrics {
  // FEC groups as the receiver sees them start, finish or fail.
  NbrAverageMetric fec_packets_per_group;
  NbrAverageMetric media_packets_per_group;
  std::atomic<int64_t> groups_started{0};
  std::atomic<int64_t> groups_finished{0};
  std::atomic<int64_t> groups_direct_only{0};
  std::atomic<int64_t> groups_fec_only{0};
  std::atomic<int64_t> groups_retransmitted_only{0};
  // Retransmission and FEC together, and groups that needed neither and got
  // no direct packet either.
  std::atomic<int64_t> groups_retransmitted_and_fec{0};
  NbrAverageMetric recovery_delay_ms;
  NbrHistogram recovery_delay_histogram{2000, 1000, 20};
  std::atomic<int64_t> groups_failed{0};
  NbrAverageMetric failed_media_count;  // k of the failed groups
  NbrAverageMetric failed_fec_count;    // m
  NbrAverageMetric failed_media_received;
  NbrAverageMetric failed_fec_received;
  // Media packets rebuilt by FEC (packet class 5) handed on.
  std::atomic<int64_t> rebuilt_packets{0};

  // Received packets by class (1 protection, 4 media, 6 restored from RTX),
  // in bits per second and in packets, and the totals.
  NbrRateStatistics class1_rate{100, 20};
  NbrRateStatistics class4_rate{100, 20};
  NbrRateStatistics class6_rate{100, 20};
  std::atomic<int64_t> class1_packets{0};
  std::atomic<int64_t> class4_packets{0};
  std::atomic<int64_t> class6_packets{0};
  std::atomic<int64_t> total_octets{0};
  std::atomic<int64_t> total_packets{0};
  // Gaps between arrivals (ms).
  NbrMaxMetric arrival_gap_max;
  NbrMinMetric arrival_gap_min;
  NbrAverageMetric arrival_gap_average;

  // Whether the stream is protected by FEC (receive side).
  std::atomic<bool> fec_protected{false};

  // Send or receive side: the longest payload encryption or decryption (ms).
  NbrMaxMetric encryption_time_ms;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_NET_RECOVERY_METRICS_H_
