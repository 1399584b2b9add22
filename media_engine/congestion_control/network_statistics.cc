#include "media_engine/congestion_control/network_statistics.h"

#include <algorithm>
#include <limits>

#include "base/rtc/logging.h"

namespace nbr {

namespace network_statistics {

// The smallest multiple of 10 that is not below `value`.
int64_t Up10(int64_t value) {
  return ((value + 9) / 10) * 10;
}

// Drops every sample older than the window from the front of `window`, then
// appends `sample`, dropping the oldest when the window is full.
template <typename Sample>
void AddToWindow(std::deque<Sample>* window,
                 const Sample& sample,
                 int64_t now_ms) {
  while (!window->empty() &&
         window->front().time_ms < now_ms - NetworkStatistics::kWindowMs) {
    window->pop_front();
  }
  if (window->size() >= NetworkStatistics::kWindowSize)
    window->pop_front();
  window->push_back(sample);
}

}  // namespace network_statistics

void NetworkStatistics::OnReportBlocks(const std::vector<ReportBlock>& blocks,
                                       int64_t rtt_ms,
                                       uint32_t max_loss_value,
                                       int64_t now_ms) {
  rtc::CritScope scope(&lock_);
  if (blocks.empty())
    return;
  for (const ReportBlock& block : blocks) {
    auto it = sequence_numbers_.find(block.source_ssrc());
    if (it == sequence_numbers_.end()) {
      sequence_numbers_[block.source_ssrc()] = block.extended_high_seq_num();
      continue;
    }
    const int32_t advance =
        static_cast<int32_t>(block.extended_high_seq_num() - it->second);
    if (advance > 0) {
      weighted_loss_ += static_cast<int64_t>(advance) * block.fraction_lost();
      packets_ += advance;
      it->second = block.extended_high_seq_num();
    } else if (advance < 0) {
      // The remote receiver restarted its count: take the new number as the
      // base and go on, so later reports keep feeding the windows.
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Received report block where extended high sequence number goes "
             "backwards, ignoring.";
      it->second = block.extended_high_seq_num();
    }
  }
  if (packets_ < kMinPackets)
    return;

  int64_t loss = (weighted_loss_ + packets_ - 1) / packets_;
  loss = std::min<int64_t>(loss & 0xff, 250);
  LossSample sample;
  sample.time_ms = now_ms;
  sample.loss = static_cast<int32_t>(network_statistics::Up10(loss));
  sample.packets = packets_;
  weighted_loss_ = 0;
  packets_ = 0;
  AddLossSample(sample, now_ms);

  IndicatorSample indicators;
  indicators.time_ms = now_ms;
  indicators.values[0] = static_cast<uint8_t>(max_loss_value & 0xff);
  indicators.values[1] = static_cast<uint8_t>((max_loss_value >> 8) & 0xff);
  indicators.values[2] = static_cast<uint8_t>((max_loss_value >> 16) & 0xff);
  AddIndicatorSample(indicators, now_ms);

  RttSample rtt;
  rtt.time_ms = now_ms;
  rtt.value = static_cast<int32_t>(
      std::clamp<int64_t>(rtt_ms, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()));
  AddRttSample(rtt, now_ms);
}

void NetworkStatistics::AddLossSample(const LossSample& sample,
                                      int64_t now_ms) {
  rtc::CritScope scope(&lock_);
  network_statistics::AddToWindow(&loss_window_, sample, now_ms);
  int64_t weighted = 0;
  int64_t packets = 0;
  int32_t largest = 0;
  for (const LossSample& entry : loss_window_) {
    weighted += static_cast<int64_t>(entry.loss) * entry.packets;
    packets += entry.packets;
    largest = std::max(largest, entry.loss);
  }
  int64_t h = 0;
  if (loss_window_.size() >= 3) {
    const int64_t mean = packets < 1 ? 0 : weighted / packets;
    h = (mean + 1) / 2 + (static_cast<int64_t>(sample.loss) + 1) / 2;
  }
  average_loss_ = static_cast<int32_t>(network_statistics::Up10(h));
  max_loss_ = static_cast<int32_t>(network_statistics::Up10(largest));
}

void NetworkStatistics::AddIndicatorSample(const IndicatorSample& sample,
                                           int64_t now_ms) {
  rtc::CritScope scope(&lock_);
  network_statistics::AddToWindow(&indicator_window_, sample, now_ms);
  uint8_t maxima[3] = {0, 0, 0};
  for (const IndicatorSample& entry : indicator_window_) {
    for (int i = 0; i < 3; ++i)
      maxima[i] = std::max(maxima[i], entry.values[i]);
  }
  if (indicator_window_.size() < 3 && maxima[0] == 0)
    maxima[1] = maxima[2] = 0;
  for (int i = 0; i < 3; ++i)
    indicator_max_[i] = maxima[i];
}

void NetworkStatistics::AddRttSample(const RttSample& sample, int64_t now_ms) {
  rtc::CritScope scope(&lock_);
  network_statistics::AddToWindow(&rtt_window_, sample, now_ms);
  int64_t sum = 0;
  for (const RttSample& entry : rtt_window_)
    sum += entry.value;
  const int64_t mean = sum / static_cast<int64_t>(rtt_window_.size());
  smoothed_rtt_ms_ = static_cast<int32_t>(
      (static_cast<int64_t>(sample.value) + 1) / 2 + (mean + 1) / 2);
}

NetworkStatisticsSummary NetworkStatistics::Summary() const {
  rtc::CritScope scope(&lock_);
  NetworkStatisticsSummary summary;
  summary.indicator_max1 = indicator_max_[0];
  summary.indicator_max2 = indicator_max_[1];
  summary.indicator_max3 = indicator_max_[2];
  summary.smoothed_rtt_ms =
      static_cast<uint16_t>(std::clamp<int32_t>(smoothed_rtt_ms_, 0, 65535));
  summary.average_loss =
      static_cast<uint8_t>(std::clamp<int32_t>(average_loss_, 0, 255));
  summary.max_loss =
      static_cast<uint8_t>(std::clamp<int32_t>(max_loss_, 0, 255));
  return summary;
}

}  // namespace nbr
