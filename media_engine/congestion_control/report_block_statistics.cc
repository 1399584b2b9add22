#include "media_engine/congestion_control/report_block_statistics.h"

namespace nbr {

void ReportBlockStatistics::StoreRecord(const NetworkReportRecord& record,
                                        uint32_t key,
                                        int64_t now_ms) {
  rtc::CritScope scope(&lock_);
  current_ = record;
  if (sources_.size() < kMaxSources)
    sources_[record.source_ssrc] = now_ms;
  current_->store_time_ms = now_ms;
  current_->key = key;
  by_key_[key] = current_;
  WatchSingleSourceLocked(now_ms);
}

void ReportBlockStatistics::Expire(int64_t now_ms) {
  rtc::CritScope scope(&lock_);
  for (auto it = sources_.begin(); it != sources_.end();) {
    if (now_ms - it->second >= kExpireMs)
      it = sources_.erase(it);
    else
      ++it;
  }
  if (sources_.empty()) {
    first_loss_time_ms_ = -1;
    clean_ = true;
    current_.reset();
  }
  for (auto it = by_key_.begin(); it != by_key_.end();) {
    if (!it->second || now_ms - it->second->store_time_ms >= kExpireMs)
      it = by_key_.erase(it);
    else
      ++it;
  }
  WatchSingleSourceLocked(now_ms);
}

void ReportBlockStatistics::Clear() {
  rtc::CritScope scope(&lock_);
  first_loss_time_ms_ = -1;
  clean_ = true;
  sources_.clear();
  current_.reset();
}

size_t ReportBlockStatistics::SourceCount() const {
  rtc::CritScope scope(&lock_);
  return sources_.size();
}

bool ReportBlockStatistics::IsClean() const {
  rtc::CritScope scope(&lock_);
  return clean_;
}

int64_t ReportBlockStatistics::FirstLossTime() const {
  rtc::CritScope scope(&lock_);
  return first_loss_time_ms_;
}

std::optional<NetworkReportRecord> ReportBlockStatistics::RecordForKey(
    uint32_t key) const {
  rtc::CritScope scope(&lock_);
  auto it = by_key_.find(key);
  if (it == by_key_.end() || !it->second)
    return std::nullopt;
  if (sources_.count(it->second->source_ssrc) == 0)
    return std::nullopt;
  return it->second;
}

std::optional<NetworkReportRecord> ReportBlockStatistics::CurrentRecord()
    const {
  rtc::CritScope scope(&lock_);
  if (!SingleSourceLocked())
    return std::nullopt;
  return current_;
}

std::optional<NetworkReportRecord> ReportBlockStatistics::RecordForKeyIfSingle(
    uint32_t key) const {
  rtc::CritScope scope(&lock_);
  if (!SingleSourceLocked())
    return std::nullopt;
  auto it = by_key_.find(key);
  if (it == by_key_.end())
    return std::nullopt;
  return it->second;
}

bool ReportBlockStatistics::SingleSourceLocked() const {
  return sources_.size() == 1 && current_.has_value() &&
         sources_.begin()->first == current_->source_ssrc;
}

void ReportBlockStatistics::WatchSingleSourceLocked(int64_t now_ms) {
  if (sources_.size() != 1 || !current_)
    return;
  if (current_->reported_rate_kbps != 0 && current_->value9 != 0 &&
      first_loss_time_ms_ == -1) {
    first_loss_time_ms_ = now_ms;
  }
  if (current_->value4 > 2 ||
      (current_->value7 >= 1 && current_->value7 <= 1499))
    clean_ = false;
}

}  // namespace nbr
