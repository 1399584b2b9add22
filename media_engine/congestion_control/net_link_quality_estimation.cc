#include "media_engine/congestion_control/net_link_quality_estimation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "base/rtc/logging.h"

namespace nbr {

namespace {

int64_t LinkQualityMs(int64_t us) {
  return (us + 500) / 1000;
}

}  // namespace

NetLinkQualityEstimation::NetLinkQualityEstimation(
    const StreamOptions& /*options*/)
    : bins_(static_cast<size_t>(winsize_)) {}

NetLinkQualityEstimation::~NetLinkQualityEstimation() = default;

void NetLinkQualityEstimation::SetLossStdThresholds(
    const CongestionControlConfig& config) {
  loss_std_big_thresh_ = config.loss_std_big.value_or(0.2f);
  loss_std_small_thresh_ = config.loss_std_small.value_or(0.125f);
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "net_status set loss_std_big_thresh: " << loss_std_big_thresh_
      << ", loss_std_small_thresh: " << loss_std_small_thresh_;
}

void NetLinkQualityEstimation::SetWindowPeriod(int32_t bin_width_ms) {
  if (bin_width_ms <= 0)
    return;
  bin_width_ms_ = bin_width_ms;
  winsize_ = std::max(1, 3500 / bin_width_ms);
  sample_step_ = 500 / bin_width_ms;
  sample_readiness_ = 2500 / bin_width_ms;
  sample_span_ = std::min(2000 / bin_width_ms, winsize_ - 1);
  bins_.assign(static_cast<size_t>(winsize_), LossWindowBin());
  head_index_ = 0;
  current_index_ = 0;
}

int16_t NetLinkQualityEstimation::Wrap(int32_t index) const {
  index %= winsize_;
  if (index < 0)
    index += winsize_;
  return static_cast<int16_t>(index);
}

void NetLinkQualityEstimation::EmptyHeadBin() {
  bins_[head_index_] = LossWindowBin();
  head_index_ = Wrap(head_index_ + 1);
  ++window_base_;
}

void NetLinkQualityEstimation::AdvanceLossWindow(int64_t now_ms) {
  const int64_t d = std::min<int64_t>(feedback_rtt_ms_, 5000);
  const int64_t target = (now_ms - d - 2999) / bin_width_ms_;
  if (target - window_base_ > winsize_) {
    // The whole ring slides out: every bin is emptied.
    bins_.assign(static_cast<size_t>(winsize_), LossWindowBin());
    head_index_ = Wrap(static_cast<int32_t>(
        (head_index_ + (target - window_base_)) % winsize_));
    window_base_ = target;
  }
  while (window_base_ < target)
    EmptyHeadBin();
  while (window_base_ < frontier_ && bins_[head_index_].IsEmpty())
    EmptyHeadBin();
}

void NetLinkQualityEstimation::AddToLossWindow(int64_t seq,
                                               int64_t send_ms,
                                               int64_t receive_ms,
                                               int32_t size) {
  const int64_t bin = send_ms / bin_width_ms_;
  const int64_t offset = bin - window_base_;
  if (offset < 0)
    return;
  if (offset >= winsize_) {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "net lossrate frontier offset exceeed winsize";
    return;
  }
  frontier_ = bin;
  current_index_ = Wrap(head_index_ + static_cast<int32_t>(offset));
  LossWindowBin& entry = bins_[current_index_];
  entry.newest_send_ms = entry.newest_send_ms == 0
                             ? send_ms
                             : std::max(entry.newest_send_ms, send_ms);
  entry.oldest_send_ms = entry.oldest_send_ms == 0
                             ? send_ms
                             : std::min(entry.oldest_send_ms, send_ms);
  entry.octets += size;
  entry.highest_seq =
      entry.highest_seq == 0 ? seq : std::max(entry.highest_seq, seq);
  entry.lowest_seq =
      entry.lowest_seq == 0 ? seq : std::min(entry.lowest_seq, seq);
  if (receive_ms > 0 && entry.received < 127)
    entry.received += 1;
}

void NetLinkQualityEstimation::ComputeLossRateSample() {
  if (!(window_base_ > last_sample_base_ + sample_step_))
    return;
  if (frontier_ < window_base_ + sample_readiness_) {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "net lossrate sample not enough";
    return;
  }
  const int16_t start = head_index_;
  int16_t end = Wrap(head_index_ + sample_span_);
  while (bins_[end].IsEmpty() && end != current_index_)
    end = Wrap(end + 1);
  int32_t received = 0;
  int64_t octets = 0;
  for (int16_t i = start;; i = Wrap(i + 1)) {
    received += bins_[i].received;
    if (i == end)
      break;
    octets += bins_[i].octets;
  }
  const int64_t dt = bins_[end].newest_send_ms - bins_[start].oldest_send_ms;
  float rate = 0;
  if (dt > 0) {
    rate = static_cast<float>(octets) * 8.0f / static_cast<float>(dt);
  } else {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "lossrate warnning send_time_delta invalid senbr=0";
  }
  const int32_t expected = static_cast<int32_t>(bins_[end].highest_seq -
                                                bins_[start].lowest_seq + 1);
  const int32_t lost = expected - received;
  if (lost < 0 || bins_[end].highest_seq <= 0 || bins_[start].lowest_seq <= 0 ||
      expected <= 0) {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "net lossrate sample invalid";
    return;
  }
  LossRateSample sample;
  sample.loss =
      static_cast<float>(lost) * 100.0f / static_cast<float>(expected);
  sample.rate_kbps = rate;
  last_sample_base_ = window_base_;
  samples_.push_back(sample);
  UpdateLossStatistics();
}

void NetLinkQualityEstimation::UpdateLossStatistics() {
  while (samples_.size() > static_cast<size_t>(sample_count_limit_))
    samples_.pop_front();
  low_loss_peak_ = 0;
  float sum = 0;
  std::vector<int32_t> integer_losses;
  for (const LossRateSample& sample : samples_) {
    if (sample.loss <= 3.0f && sample.rate_kbps > low_loss_peak_)
      low_loss_peak_ = sample.rate_kbps;
    sum += sample.loss;
    integer_losses.push_back(static_cast<int32_t>(sample.loss));
  }
  if (samples_.empty() ||
      samples_.size() < static_cast<size_t>(sample_count_limit_))
    return;
  const float count = static_cast<float>(samples_.size());
  mean_loss_ = sum / count;
  float squares = 0;
  for (int32_t loss : integer_losses)
    squares += (loss - mean_loss_) * (loss - mean_loss_);
  const float deviation = std::sqrt(squares / count);
  deviation_factor_ =
      mean_loss_ >= 25 ? loss_std_small_thresh_ : loss_std_big_thresh_;
  if (mean_loss_ < high_loss_threshold_) {
    unstable_count_ = 0;
    stable_count_ = 0;
    flags_ &= ~static_cast<uint64_t>(kLinkStableLoss);
    return;
  }
  deviation_limit_ = mean_loss_ * deviation_factor_;
  if (deviation <= deviation_limit_) {
    unstable_count_ = 0;
    stable_count_ += 1;
    if (stable_count_ >= stable_limit_)
      flags_ |= kLinkStableLoss;
  } else {
    stable_count_ = 0;
    const int32_t before = unstable_count_++;
    if (before >= unstable_limit_)
      flags_ &= ~static_cast<uint64_t>(kLinkStableLoss);
  }
}

void NetLinkQualityEstimation::AddToGoodputGroup(int64_t seq,
                                                 int64_t send_ms,
                                                 int64_t receive_ms,
                                                 int32_t size) {
  if (receive_ms < 0)
    return;
  GoodputGroup& group = current_group_;
  if (!group.IsEmpty() && seq == group.last_seq + 1 &&
      send_ms <= group.first_send_ms + 5 && size >= 200 &&
      receive_ms >= group.last_receive_ms) {
    group.last_seq = seq;
    group.last_send_ms = send_ms;
    group.last_receive_ms = receive_ms;
    group.last_size = size;
    group.total_octets += size;
    return;
  }
  if (!group.IsEmpty() && group.last_seq > group.first_seq) {
    const int64_t dt = group.last_receive_ms - group.first_receive_ms;
    const int32_t octets = group.total_octets - group.first_size;
    const float rate = static_cast<float>(static_cast<double>(octets) * 8.0 /
                                          (static_cast<double>(dt) + 0.1));
    if (goodput_ * 0.5f > rate)
      low_rate_run_ = static_cast<int16_t>(std::min(low_rate_run_ + 1, 21));
    else
      low_rate_run_ = 0;
    if (goodput_ < 1500.0f && rate > 2.0f * goodput_)
      high_rate_run_ = static_cast<int16_t>(std::min(high_rate_run_ + 1, 21));
    else
      high_rate_run_ = 0;
    if (dt >= 0) {
      if (low_rate_run_ > 2 || high_rate_run_ >= 3) {
        while (groups_.size() >= 2)
          groups_.pop_front();
        low_rate_run_ = 0;
        high_rate_run_ = 0;
      }
      groups_.push_back(group);
      new_group_ = true;
    }
  }
  group = GoodputGroup();
  group.first_seq = group.last_seq = seq;
  group.first_send_ms = group.last_send_ms = send_ms;
  group.first_receive_ms = group.last_receive_ms = receive_ms;
  group.first_size = group.last_size = size;
  group.total_octets = size;
}

void NetLinkQualityEstimation::UpdateGoodput(int64_t now_ms) {
  if (groups_.empty() || !new_group_)
    return;
  if (flags_ & kLinkStableLoss) {
    goodput_window_ms_ =
        mean_loss_ >= 35 ? 5000 : (mean_loss_ >= 25 ? 4000 : 3000);
  } else {
    goodput_window_ms_ = 2500;
  }
  if (flags_ & kLinkHighJitter)
    goodput_window_ms_ = 5000;
  const int64_t rtt = std::min<int64_t>(feedback_rtt_ms_, 5000);
  while (!groups_.empty() &&
         groups_.front().first_send_ms + rtt + goodput_window_ms_ <= now_ms)
    groups_.pop_front();
  int64_t small_octets = 0, small_dt = 0, large_octets = 0, large_dt = 0;
  int64_t all_octets = 0, all_dt = 0;
  for (const GoodputGroup& group : groups_) {
    const int64_t octets = group.total_octets - group.first_size;
    const int64_t dt = group.last_receive_ms - group.first_receive_ms;
    if (octets >= 800) {
      large_octets += octets;
      large_dt += dt;
    } else {
      small_octets += octets;
      small_dt += dt;
    }
    all_octets += octets;
    all_dt += dt;
  }
  const float small_rate =
      small_dt != 0 ? static_cast<float>(small_octets) * 8.0f / small_dt : 0.0f;
  const float large_rate =
      large_dt != 0 ? static_cast<float>(large_octets) * 8.0f / large_dt : 0.0f;
  int64_t chosen_octets = all_octets;
  int64_t chosen_dt = all_dt;
  if (small_dt != 0 && large_dt != 0 && small_rate >= 1500.0f &&
      large_rate >= 1500.0f) {
    // Both kinds of burst are fast: use them all.
  } else if (small_rate > 1.5f * large_rate) {
    chosen_octets = small_octets;
    chosen_dt = small_dt;
  } else if (large_rate > 1.5f * small_rate) {
    chosen_octets = large_octets;
    chosen_dt = large_dt;
  }
  if (chosen_dt != 0) {
    const float rate = static_cast<float>(chosen_octets) * 8.0f / chosen_dt;
    if (rate != 0.0f) {
      goodput_ = rate;
      last_goodput_update_ms_ = now_ms;
    }
  }
  new_group_ = false;
}

void NetLinkQualityEstimation::UpdateFeedbackRtt(const FeedbackReport& report,
                                                 int64_t largest_receive_us) {
  if (CcIsInfinite(report.feedback_time))
    return;
  bool found = false;
  int64_t smallest = 0;
  for (const PacketDeliveryResult& result : report.packet_results) {
    if (CcIsInfinite(result.receive_time))
      continue;
    const int64_t m = (report.feedback_time - result.sent_packet.send_time) -
                      (largest_receive_us - result.receive_time);
    if (!found || m < smallest) {
      smallest = m;
      found = true;
    }
  }
  if (!found || smallest + 500 >= 10000000)
    return;
  const int64_t value =
      smallest >= 0 ? (smallest + 500) / 1000 : (smallest - 500) / 1000;
  if (feedback_rtt_ms_ == 0)
    feedback_rtt_ms_ = value;
  feedback_rtt_ms_ = static_cast<int64_t>(
      0.75f * static_cast<float>(feedback_rtt_ms_) + 0.25f * value);
}

void NetLinkQualityEstimation::UpdateDelayJitter(const FeedbackReport& report) {
  std::vector<PacketDeliveryResult> received = report.ReceivedPackets();
  if (received.size() < 3)
    return;
  std::sort(received.begin(), received.end(),
            [](const PacketDeliveryResult& a, const PacketDeliveryResult& b) {
              return std::make_tuple(LinkQualityMs(a.receive_time),
                                     LinkQualityMs(a.sent_packet.send_time),
                                     a.sent_packet.sequence_number) <
                     std::make_tuple(LinkQualityMs(b.receive_time),
                                     LinkQualityMs(b.sent_packet.send_time),
                                     b.sent_packet.sequence_number);
            });
  for (const PacketDeliveryResult& result : received) {
    const int64_t r = LinkQualityMs(result.receive_time);
    const int64_t s = LinkQualityMs(result.sent_packet.send_time);
    if (prev_receive_ms_ != 0 && prev_send_ms_ != 0) {
      const int32_t g =
          static_cast<int32_t>((s - prev_send_ms_) - (r - prev_receive_ms_));
      if (spacing_count_ <= 10)
        first_spacings_.push_back(g);
      if (spacing_count_ == 10) {
        InitDelayJitter();
      } else if (spacing_count_ >= 11) {
        const float n = static_cast<float>(spacing_count_);
        const float x = static_cast<float>(g);
        const float new_mean = (spacing_mean_ * n + x) / (n + 1);
        spacing_variance_ =
            ((n - 1) * spacing_variance_ + (x - new_mean) * (x - new_mean) +
             n * (spacing_mean_ - new_mean) * (spacing_mean_ - new_mean)) /
            n;
        spacing_mean_ = new_mean;
      }
      spacing_count_ += 1;
      spacing_magnitude_ = (spacing_magnitude_ * 15) / 16 +
                           static_cast<uint32_t>(std::abs(g)) / 16;
    }
    prev_receive_ms_ = r;
    prev_send_ms_ = s;
  }
}

void NetLinkQualityEstimation::InitDelayJitter() {
  if (first_spacings_.size() <= 9)
    return;
  float sum = 0;
  for (int32_t value : first_spacings_)
    sum += value;
  const float count = static_cast<float>(first_spacings_.size());
  spacing_mean_ = sum / count;
  float squares = 0;
  for (int32_t value : first_spacings_)
    squares += (value - spacing_mean_) * (value - spacing_mean_);
  spacing_variance_ = squares / count;
}

void NetLinkQualityEstimation::OnFeedbackReport(const FeedbackReport& report,
                                                int64_t now_ms) {
  int64_t largest_receive_us = kCcMinusInfinity;
  int received_count = 0;
  for (const PacketDeliveryResult& result : report.packet_results) {
    const int64_t send_ms = LinkQualityMs(result.sent_packet.send_time);
    int64_t receive_ms = -1;
    if (CcIsFinite(result.receive_time)) {
      receive_ms = LinkQualityMs(result.receive_time);
      largest_receive_us = std::max(largest_receive_us, result.receive_time);
      ++received_count;
    }
    if (window_base_ == 0) {
      window_base_ = send_ms / bin_width_ms_;
      head_index_ = 0;
    } else {
      AdvanceLossWindow(now_ms);
    }
    const int64_t seq = result.sent_packet.sequence_number;
    const int32_t size = static_cast<int32_t>(result.sent_packet.size);
    AddToLossWindow(seq, send_ms, receive_ms, size);
    AddToGoodputGroup(seq, send_ms, receive_ms, size);
  }
  ComputeLossRateSample();
  UpdateGoodput(now_ms);
  if (received_count > 1) {
    UpdateFeedbackRtt(report, largest_receive_us);
    UpdateDelayJitter(report);
  }
}

float NetLinkQualityEstimation::GetLinkQuality(LinkQualityReport* out,
                                               int64_t now_ms) {
  if (last_goodput_update_ms_ + 15000 <= now_ms) {
    *out = LinkQualityReport();
    out->flag_a = 0;
    goodput_ = 0;
    mean_loss_ = 0;
    feedback_rtt_ms_ = 0;
    spacing_variance_ = 0;
    spacing_magnitude_ = 0;
    low_loss_peak_ = 0;
    flags_ = 0;
    return 0;
  }
  out->capacity_estimate_bps = CcTruncateToInt32(1000.0 * goodput_);
  out->floor_rate_bps = CcTruncateToInt32(1000.0 * low_loss_peak_);
  out->mean_loss_percent = static_cast<int32_t>(mean_loss_);
  out->delay_ms = static_cast<int32_t>(feedback_rtt_ms_);
  if (goodput_ == 0.0f) {
    flags_ = 0;
  } else if (goodput_ <= 1500.0f) {
    flags_ |= kLinkLowRate;
  } else {
    flags_ &= ~static_cast<uint64_t>(kLinkLowRate);
  }
  const double d = std::sqrt(std::max(0.0f, spacing_variance_));
  if (spacing_magnitude_ > 50) {
    out->deviation = CcTruncateToInt32(2 * d);
    flags_ |= kLinkHighJitter;
  } else {
    out->deviation = CcTruncateToInt32(d);
    flags_ &= ~static_cast<uint64_t>(kLinkHighJitter);
  }
  if (goodput_ > 1500.0f && (flags_ & ~static_cast<uint64_t>(kLinkGood)) == 0)
    flags_ |= kLinkGood;
  else
    flags_ &= ~static_cast<uint64_t>(kLinkGood);
  out->flags = static_cast<int64_t>(flags_);
  return goodput_;
}

}  // namespace nbr
