/*
 * What the send-side congestion-control node writes into the send records of
 * the global context: per send pipeline the allocator's result and the
 * per-layer send figures (NBRSendSideStatistics, part of the video and audio
 * send statistics records), and the encoder target the pipeline's encoder
 * reads (NBRSendSideEncoderTarget, part of the send sub-pipeline contexts).
 * Everything here is written under `mutex` or is atomic: the node writes from
 * its worker queue and its sending threads while the report side reads.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_SEND_SIDE_RECORDS_H_
#define MEDIA_ENGINE_CONTEXT_NBR_SEND_SIDE_RECORDS_H_

#include <stdint.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/media/nbr_metrics.h"

namespace nbr {

struct NBRSendSideLayerStatistics {
  // The layer's two send rates (bps) as the encoder side reports them.
  uint32_t send_rates[2] = {0, 0};
  // The pacer snapshot's two values.
  int64_t pacer_values[2] = {0, 0};
  uint32_t resend_span_ms = 0;
  uint32_t resend_count = 0;
  std::array<uint32_t, 7> frame_control{};
  // The last encode time (ms) seen on input, -1 none; the lag between it
  // and the encode time of the packet sent, and encode-to-send time (ms).
  int64_t last_input_encode_ms = -1;
  int64_t encode_lag_ms = 0;
  int64_t encode_to_send_ms = 0;
  // Capture-to-send delays (ms) of media packets.
  std::unique_ptr<NbrWindowedSamples> send_delays =
      std::make_unique<NbrWindowedSamples>(200);
};

struct NBRSendSideStatistics {
  explicit NBRSendSideStatistics(size_t layers) : layers(layers) {}

  std::mutex mutex;
  uint32_t allocation_total = 0;
  // The allocator's sub-pipeline state: seven values and a percentage.
  std::array<uint32_t, 7> allocator_state{};
  int32_t allocator_percent = 0;
  std::vector<NBRSendSideLayerStatistics> layers;
  // Audio: capture-to-send delays (ms).
  NbrAverageMetric send_delay_average;
};

struct NBRSendSideEncoderTarget {
  // Encoder rate of the last allocation (bps, 0 none yet).
  std::atomic<uint32_t> encoder_rate_bps{0};
  std::mutex layer_mutex;
  int32_t layer_budget = 0;
  int32_t layer_count = 0;
};

// The congestion-control figures of the send side, engine-wide.
struct NBRCongestionControlStatistics {
  std::mutex mutex;
  // Set each round.
  int32_t receiver_limit = 0;
  int32_t loss_based_bitrate = 0;
  int32_t delay_state = 0;
  int32_t capacity_estimate_bps = 0;
  int32_t mean_loss_percent = 0;
  int32_t delay_ms = 0;
  int32_t deviation = 0;
  uint32_t link_flags = 0;
  // The network controller's loss of the last receiver reports (0 to 1).
  float fraction_loss = 0;
  int32_t estimator_bandwidth = 0;
  int32_t plos[3] = {0, 0, 0};
  int32_t congestion_backoffs = 0;
  int32_t hold_count = 0;
  int32_t last_probe_target = 0;
  int32_t reserved_after_probe = 0;
  // Two values that only the reserved report section feeds (0 while absent).
  int32_t reserved_section_values[2] = {0, 0};
  // Gauges.
  int64_t reserved_gauges[3] = {0, 0, 0};
  int64_t limit_decrease_count = 0;
  int64_t loss_decrease_count = 0;
  // Counters (running totals).
  int64_t current_rate_count = 0;
  int64_t estimator_query_count = 0;
  int64_t valid_samples = 0;
  int64_t computed_samples = 0;
  int64_t send_kbps_sum = 0;
  int64_t receive_kbps_sum = 0;
  int64_t feedbacks_without_valid_sample = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_SEND_SIDE_RECORDS_H_
