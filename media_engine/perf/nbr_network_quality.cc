#include "media_engine/perf/nbr_network_quality.h"

#include <algorithm>

namespace vexo {
namespace nbr_network_quality {

// x reaches `bound` (with the small tolerance every comparison uses).
bool Reaches(double x, double bound) {
  return x >= bound + 0.0001;
}

// 0 to 4: where x lies against the threshold in quarters.
int32_t Bucket(double x, double threshold) {
  if (Reaches(x, threshold))
    return 4;
  if (!Reaches(x, threshold / 4))
    return 0;
  if (Reaches(x, threshold * 3 / 4))
    return 3;
  if (Reaches(x, threshold / 2))
    return 2;
  return 1;
}

int32_t Reported(const NetworkQualityConfig& config,
                 int32_t headroom_class,
                 int32_t level) {
  if (!config.headroom_adjust)
    return level;
  if (headroom_class == 1)
    return std::max(level - 2, 1);
  if (headroom_class == 3)
    return std::min(level + 1, 5);
  return level;
}

// Leaves the zero run and the rise runs of a state that moved.
void EnterState(BandwidthState* s, uint32_t state) {
  if (s->state != state) {
    s->rise_run = 0;
    s->second_rise_run = 0;
  }
  s->state = state;
}

}  // namespace nbr_network_quality

void EvaluateNetworkMos(const NetworkQualityConfig& config,
                        const NetworkMosInput& input,
                        int32_t* level,
                        int32_t* headroom_class,
                        int32_t* reported_level) {
  namespace nq = nbr_network_quality;
  *level = 0;
  *headroom_class = 0;
  *reported_level = 0;
  if (!config.evaluation_enabled)
    return;
  if (input.audio && input.screen && !config.rate_audio_screen_streams)
    return;
  const bool screen_values = input.screen && !input.audio;
  if (input.send_side) {
    if (input.rtt <= 0)
      return;
    const double delay_threshold =
        screen_values ? config.screen_delay_threshold : config.delay_threshold;
    const double loss_threshold =
        screen_values ? config.screen_loss_threshold : config.loss_threshold;
    int32_t value = 1 + std::max(nq::Bucket(input.rtt, delay_threshold),
                                 nq::Bucket(input.loss, loss_threshold));
    const float w = config.cpu_override && input.cpu_usage > config.cpu_limit
                        ? 1.0f
                        : input.rate_ratio;
    if (config.rate_ratio_raise) {
      if (w < config.rate_ratio_threshold / 2) {
        if (value < 4)
          value = 3;
      } else if (w < config.rate_ratio_threshold) {
        if (value < 3)
          value = 2;
      }
    }
    *level = value;
    if (value < 1 || value > 5)
      return;
    const float headroom_threshold = screen_values
                                         ? config.screen_headroom_loss_threshold
                                         : config.headroom_loss_threshold;
    if (nq::Reaches(input.remote_loss, headroom_threshold))
      *headroom_class = 3;
    else if (nq::Reaches(input.remote_loss, headroom_threshold / 2))
      *headroom_class = 2;
    else if (input.rate_ratio < config.rate_ratio_threshold)
      *headroom_class = 2;
    else
      *headroom_class = 1;
  } else {
    *level = input.mos_level_in;
    if (*level < 1 || *level > 5)
      return;
    if (input.e2e_delay > 0) {
      const int64_t e2e_threshold = screen_values
                                        ? config.screen_e2e_delay_threshold
                                        : config.e2e_delay_threshold;
      const float stall_threshold =
          input.audio    ? config.audio_stall_ratio_threshold
          : input.screen ? config.screen_stall_ratio_threshold
                         : config.video_stall_ratio_threshold;
      if (input.e2e_delay > e2e_threshold ||
          input.stall_ratio > stall_threshold) {
        *headroom_class = 3;
      } else if (input.stall_ratio > stall_threshold / 2 &&
                 input.e2e_delay > e2e_threshold / 2) {
        *headroom_class = 2;
      } else {
        *headroom_class = 1;
      }
    }
  }
  *reported_level = nq::Reported(config, *headroom_class, *level);
}

void AdjustNetworkLevel(const NetworkQualityConfig& config,
                        int32_t headroom_class,
                        int32_t own_level,
                        int32_t* adjusted_level,
                        int32_t* secondary) {
  *adjusted_level = 0;
  if (own_level != 0 && config.evaluation_enabled) {
    *adjusted_level =
        nbr_network_quality::Reported(config, headroom_class, own_level);
    return;
  }
  if (secondary)
    *secondary = 0;
}

int32_t ClassifyBandwidth(BandwidthState* s, int32_t v) {
  namespace nq = nbr_network_quality;
  const int32_t x = s->exlow_threshold;
  const int32_t l = s->low_threshold;
  const int32_t m = s->margin;
  const int32_t e = s->hold_cycles;
  bool zero_kept = false;
  if (s->state == 0) {
    if (v <= l && v <= x) {
      if (v <= 0)
        return v;
      nq::EnterState(s, 3);
      s->held = v;
      return x;
    }
    nq::EnterState(s, v > l ? 1 : 2);
  } else if (v == 0) {
    // A run of zero estimates keeps the held value, then gives up.
    s->rise_run = 0;
    s->second_rise_run = 0;
    ++s->zero_run;
    if (s->zero_run >= e / 2) {
      s->zero_run = 0;
      nq::EnterState(s, 0);
    } else {
      zero_kept = true;
    }
  } else {
    s->zero_run = 0;
    if (s->state == 1) {
      if (v < x)
        nq::EnterState(s, 3);
      else if (v < l)
        nq::EnterState(s, 2);
    } else if (s->state == 2) {
      if (v < x) {
        nq::EnterState(s, 3);
      } else if (v > l + m) {
        if (++s->rise_run > e)
          nq::EnterState(s, 1);
      } else {
        s->rise_run = 0;
      }
    } else {
      if (v > x + m) {
        if (++s->second_rise_run > e)
          nq::EnterState(s, 2);
      } else {
        s->second_rise_run = 0;
      }
    }
  }
  int32_t result = v;
  if (s->state == 2 && v > l)
    result = l;
  else if (s->state == 3)
    result = x;
  else if (zero_kept)
    result = s->held;
  if (result > 0)
    s->held = result;
  return result;
}

void SetBandwidthThresholds(const NetworkQualityConfig& config,
                            uint32_t active_streams,
                            BandwidthState* state) {
  const int32_t a = active_streams >= 3 ? config.addition : 0;
  state->exlow_threshold = config.bw_exlow_threshold + a;
  state->low_threshold = config.bw_low_threshold + a;
}

void UpdateBandwidthStates(BandwidthStateBlock* block,
                           uint32_t active_send_streams,
                           int32_t send_estimate_kbps,
                           uint32_t active_receive_streams,
                           int32_t receive_bandwidth) {
  SetBandwidthThresholds(block->config, active_send_streams, &block->send);
  SetBandwidthThresholds(block->config, active_receive_streams,
                         &block->receive);
  block->send_bandwidth = ClassifyBandwidth(&block->send, send_estimate_kbps);
  block->receive_bandwidth =
      ClassifyBandwidth(&block->receive, receive_bandwidth);
}

}  // namespace vexo
