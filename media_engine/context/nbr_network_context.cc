#include "media_engine/context/nbr_network_context.h"

namespace nbr {

NBRNetworkContext::NBRNetworkContext()
    : NBRRemoteNtpTimeEstimator(std::make_shared<NbrSteadyClock>()) {}

NBRNetworkContext::~NBRNetworkContext() = default;

void NBRNetworkContext::Register(size_t n) {
  stream_values_a.assign(n, 0);
  stream_values_b.resize(n, 0);
  stream_value = 0;
  stream_flags.assign(n, 0);
  stream_values_c.resize(n, 0);
  stream_values_e.resize(n, 0);
  stream_values_d.assign(n, 0);
  stream_flags_2.resize(n, kNetworkDefaultFlag);
  // These two grow by n at every registration of the id.
  for (size_t i = 0; i < n; ++i) {
    stream_rings_a.push_back(std::make_unique<NbrWindowedSamples>(100));
    stream_rings_b.push_back(std::make_unique<NbrWindowedSamples>(100));
  }
  stream_counter = 0;
}

uint32_t NBRNetworkContext::LocalRtcpSsrc() const {
  if (local_rtcp_ssrc != 0)
    return local_rtcp_ssrc;
  return media_kind == 2 ? 1u : 0xFA17FA17u;
}

void NBRNetworkContext::UpdateRtcpSsrcs() {
  std::vector<uint32_t> wanted;
  if (is_sender)
    wanted = ssrc_list;
  else
    wanted.push_back(LocalRtcpSsrc());
  // Senders may already read the list: entries are rewritten in place while
  // the count stays the same.
  if (wanted.size() != rtcp_ssrcs.size()) {
    rtcp_ssrcs = std::move(wanted);
    return;
  }
  for (size_t i = 0; i < wanted.size(); ++i)
    rtcp_ssrcs[i] = wanted[i];
}

NBRNetworkStatistics::NBRNetworkStatistics(bool send) : send_(send) {
  if (send_) {
    for (auto& r : send_rates)
      r = std::make_unique<NbrRateStatistics>(100, 20);
    for (auto& a : averages_a)
      a = std::make_unique<NbrAverageMetric>();
    return;
  }
  for (auto& r : receive_rates)
    r = std::make_unique<NbrRateStatistics>(100, 20);
  for (auto& a : averages_a)
    a = std::make_unique<NbrAverageMetric>();
  max_a = std::make_unique<NbrMaxMetric>();
  average_b = std::make_unique<NbrAverageMetric>();
  histogram_a = std::make_unique<NbrHistogram>(1000, 200, 5);
  for (int i = 0; i < 7; ++i)
    gauges_a.push_back(std::make_unique<NbrCounter>(2000, 0, 0));
  for (int i = 0; i < 8; ++i)
    averages_c.push_back(std::make_unique<NbrAverageMetric>());
  histogram_b = std::make_unique<NbrHistogram>(1000, 200, 5);
  for (int i = 0; i < 31; ++i)
    gauges_b.push_back(std::make_unique<NbrCounter>(2000, 0, 0));
  for (auto& m : min_max_average)
    m = std::make_unique<NBRMinMaxAverage>();
  samples = std::make_unique<NbrWindowedSamples>(20);
  for (auto& a : averages_d)
    a = std::make_unique<NbrAverageMetric>();
}

NBRNetworkStatistics::~NBRNetworkStatistics() = default;

void NBRNetworkStatistics::AddEndToEndDelay(int64_t delay_ms) {
  std::lock_guard<std::mutex> lock(end_to_end_mutex_);
  if (end_to_end_delays_ms_.size() >= kMaxEndToEndDelaySamples)
    end_to_end_delays_ms_.pop_front();
  end_to_end_delays_ms_.push_back(delay_ms);
}

std::vector<int64_t> NBRNetworkStatistics::TakeEndToEndDelays() {
  std::lock_guard<std::mutex> lock(end_to_end_mutex_);
  std::vector<int64_t> taken(end_to_end_delays_ms_.begin(),
                             end_to_end_delays_ms_.end());
  end_to_end_delays_ms_.clear();
  return taken;
}

void NBRNetworkStatistics::RegisterSend(size_t n) {
  // The send-side node and the report cycle use the per-stream lists under
  // this mutex.
  std::unique_lock<std::mutex> lock(send_counts_mutex);
  packets_sent.resize(n, 0);
  octets_sent.resize(n, 0);
  stream_c.resize(n, 0);
  stream_d.resize(n, 0);
  stream_e.resize(n, kNetworkDefaultStreamValue);
  stream_f.resize(n, 0);
  stream_g.resize(n, 0);
  stream_h.resize(n, kNetworkDefaultStreamValue);
  stream_i.resize(n, 0);
  stream_j.resize(n, 0);
  stream_k.resize(n, kNetworkDefaultStreamValue);
  for (auto& v : stream_l)
    v.resize(n, 0);
  lock.unlock();
  stall_counters_a.reserve(stall_counters_a.size() + n);
  stall_counters_b.reserve(stall_counters_b.size() + n);
  for (size_t i = 0; i < n; ++i) {
    stall_counters_a.push_back(std::make_unique<NbrStallCounter>(500));
    stall_counters_b.push_back(std::make_unique<NbrStallCounter>(500));
  }
}

NBRNetworkCounters::NBRNetworkCounters() = default;

NBRNetworkStatisticsGroup::NBRNetworkStatisticsGroup()
    : receive_history(std::make_unique<NBRSequenceHistory>(300, 20)) {
  for (auto& r : traffic_rates)
    r = std::make_unique<NbrRateStatistics>(100, 20);
  network_statistics.max_load_factor(1.0f);
}

NBRNetworkStatisticsGroup::~NBRNetworkStatisticsGroup() = default;

}  // namespace nbr
