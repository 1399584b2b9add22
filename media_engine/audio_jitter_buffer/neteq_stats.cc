#include "media_engine/audio_jitter_buffer/neteq_stats.h"

#include <algorithm>

#include "media_engine/audio_jitter_buffer/delay_manager.h"
#include "media_engine/audio_jitter_buffer/sequence_order.h"

namespace nbr {

float NetEqStats::Ratio(uint64_t numerator, uint64_t denominator) {
  if (numerator == 0)
    return 0.0f;
  if (denominator <= numerator)
    return 1.0f;
  return static_cast<float>(static_cast<double>(numerator) /
                            (static_cast<double>(denominator) + 0.01));
}

void NetEqStats::AddReservedCount(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  operations_.reserved_count += n;
}

void NetEqStats::DiscardedSecondary(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  secondary_discarded_packets_ += n;
}

void NetEqStats::DiscardedPrimary(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  primary_discarded_packets_ += n;
}

void NetEqStats::PacketsInserted(uint64_t n) {
  inserted_packets_ += n;
}

void NetEqStats::OldPacketsDropped(uint64_t n) {
  old_dropped_packets_ += n;
}

void NetEqStats::SequenceReceived(uint16_t seq) {
  if (last_sequence_number_ != 0 &&
      IsNewerSequenceNumber(seq, last_sequence_number_) &&
      seq > last_sequence_number_) {
    sequence_lost_packets_ += seq - last_sequence_number_ - 1;
  }
  last_sequence_number_ = seq;
}

void NetEqStats::DelayedPacketOutage(int32_t samples,
                                     int32_t /*sample_rate_hz*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  lifetime_.outage_samples_total += static_cast<uint64_t>(samples);
}

void NetEqStats::LightFlushed() {
  std::lock_guard<std::mutex> lock(mutex_);
  operations_.light_flushes += 1;
}

void NetEqStats::AddLostSamples(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  lost_samples_ += n;
}

void NetEqStats::AddSecondaryDecodedSamples(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  secondary_decoded_samples_ += n;
}

void NetEqStats::AddRetransmittedDecodedSamples(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  retransmitted_decoded_samples_ += n;
}

void NetEqStats::AddEmittedDelay(uint64_t samples, uint64_t waiting_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  lifetime_.delay_ms_samples += samples * waiting_ms;
  lifetime_.emitted_samples += samples;
}

void NetEqStats::RecordWaitingTime(int32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_times_.size() >= 100)
    waiting_times_.pop_front();
  waiting_times_.push_back(ms);
  operations_.last_waiting_ms = static_cast<uint64_t>(static_cast<int64_t>(ms));
}

void NetEqStats::AdvancePlayout(int32_t samples, int32_t sample_rate_hz) {
  std::lock_guard<std::mutex> lock(mutex_);
  samples_since_report_ += static_cast<uint64_t>(samples);
  if (sample_rate_hz > 0 &&
      samples_since_report_ > static_cast<uint64_t>(sample_rate_hz) * 60) {
    lost_samples_ = 0;
    samples_since_report_ = 0;
    inserted_packets_ = 0;
    old_dropped_packets_ = 0;
    sequence_lost_packets_ = 0;
  }
  lifetime_.samples_received += static_cast<uint64_t>(samples);
  advance_calls_ += 1;
}

void NetEqStats::AddStall(int32_t ms, bool new_event, int64_t wall_now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  stall_ms_total_ += static_cast<uint64_t>(ms);
  const int64_t start = wall_now_ms - ms;
  bool append = true;
  if (stall_starts_ms_.size() >= 1001) {
    stall_starts_ms_.clear();
    stall_durations_ms_.clear();
  } else if (!stall_starts_ms_.empty() &&
             start - stall_starts_ms_.back() <= stall_durations_ms_.back()) {
    stall_durations_ms_.back() += ms;
    append = false;
  }
  if (append) {
    stall_starts_ms_.push_back(start);
    stall_durations_ms_.push_back(ms);
  }
  if (new_event)
    stall_events_ += 1;
}

void NetEqStats::ClearReportCountersLocked() {
  preemptive_report_samples_ = 0;
  accelerate_report_samples_ = 0;
  added_zero_samples_ = 0;
  expanded_voice_samples_ = 0;
  expanded_noise_samples_ = 0;
  lost_samples_ = 0;
  samples_since_report_ = 0;
  waiting_times_.clear();
  secondary_decoded_samples_ = 0;
  secondary_discarded_packets_ = 0;
  retransmitted_decoded_samples_ = 0;
  primary_discarded_packets_ = 0;
  stall_ms_total_ = 0;
  stall_events_ = 0;
  stall_starts_ms_.clear();
  stall_durations_ms_.clear();
  advance_calls_ = 0;
  inserted_packets_ = 0;
  old_dropped_packets_ = 0;
  sequence_lost_packets_ = 0;
}

void NetEqStats::GetNetworkStats(uint64_t samples_per_packet,
                                 NetEqNetworkStats* out) {
  if (!out)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t since = samples_since_report_;
  const uint64_t arrived = inserted_packets_ + sequence_lost_packets_;
  out->loss_rate = Ratio(lost_samples_, since);
  out->sequence_loss_rate = Ratio(sequence_lost_packets_, arrived);
  out->old_drop_rate = Ratio(old_dropped_packets_, arrived);
  out->expand_rate =
      Ratio(expanded_voice_samples_ + expanded_noise_samples_, since);
  out->speech_expand_rate = Ratio(expanded_voice_samples_, since);
  out->preemptive_rate = Ratio(preemptive_report_samples_, since);
  out->accelerate_rate = Ratio(accelerate_report_samples_, since);
  out->secondary_decoded_rate = Ratio(secondary_decoded_samples_, since);
  const uint64_t secondary_discarded =
      secondary_discarded_packets_ * samples_per_packet;
  out->secondary_discarded_rate = Ratio(
      secondary_discarded, secondary_decoded_samples_ + secondary_discarded);
  out->retransmitted_decoded_rate =
      Ratio(retransmitted_decoded_samples_, since);
  const uint64_t primary_discarded =
      primary_discarded_packets_ * samples_per_packet;
  out->primary_discarded_rate = Ratio(
      primary_discarded, retransmitted_decoded_samples_ + primary_discarded);
  out->added_zero_samples = added_zero_samples_;

  if (waiting_times_.empty()) {
    out->mean_waiting_ms = out->median_waiting_ms = out->min_waiting_ms =
        out->max_waiting_ms = -1;
  } else {
    std::vector<int32_t> w(waiting_times_.begin(), waiting_times_.end());
    std::sort(w.begin(), w.end());
    const size_t n = w.size();
    out->median_waiting_ms = (w[(n - 1) / 2] + w[n / 2]) / 2;
    out->min_waiting_ms = w.front();
    out->max_waiting_ms = w.back();
    double sum = 0;
    for (int32_t v : w)
      sum += v;
    out->mean_waiting_ms = static_cast<int32_t>(sum / static_cast<double>(n));
  }
  out->advance_calls = advance_calls_;
  out->stall_ms_total = stall_ms_total_;
  out->stall_events = stall_events_;
  out->stall_starts_ms = std::move(stall_starts_ms_);
  out->stall_durations_ms = std::move(stall_durations_ms_);
  ClearReportCountersLocked();
}

void NetEqStats::FillDelayManagerStats(const DelayManager& delay_manager,
                                       NetEqNetworkStats* out,
                                       float ms_per_packet) {
  if (!out)
    return;
  const int32_t target = delay_manager.TargetLevel();
  if (delay_manager.UsesMsUnits()) {
    out->preferred_buffer_ms = static_cast<uint16_t>(target);
  } else {
    out->preferred_buffer_ms = static_cast<uint16_t>(
        static_cast<int32_t>((target >> 8) * ms_per_packet));
  }
  out->peaks_found = delay_manager.PeakActive() ? 1 : 0;
}

NetEqLifetimeStats NetEqStats::GetLifetimeStats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lifetime_;
}

NetEqOperationsStats NetEqStats::GetOperationsStats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return operations_;
}

}  // namespace nbr
