#include "media_engine/audio_jitter_buffer/reorder_optimizer.h"

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

ReorderOptimizer::ReorderOptimizer(const ReorderOptimizerSettings& settings,
                                   NbrClock* clock)
    : settings_(settings), clock_(clock) {
  window_.bucket_count = settings.bucket_count;
  window_.window_ms = settings.window_ms;
  window_.outlier_rule = settings.aging != 0;
  window_.aging = settings.aging != 0;
  window_.outlier_span = settings.outlier_span;
  window_.recovery_threshold = settings.recovery_threshold;
  window_.histogram.assign(settings.bucket_count, 0);
}

ReorderOptimizer::~ReorderOptimizer() = default;

int64_t ReorderOptimizer::NowMs() const {
  return (clock_ ? clock_->NowNs() : SteadyNowNs()) / 1000000;
}

int32_t ReorderOptimizer::TailIndex(double share) const {
  const size_t n = window_.entries.size();
  int64_t limit = static_cast<int64_t>(static_cast<double>(n) * share / 100.0);
  if (limit < 1)
    limit = 1;
  // Buckets above the highest occupied one add nothing to the sum.
  int64_t sum = 0;
  for (int64_t i = top_bucket_; i >= 0; --i) {
    sum += window_.histogram[static_cast<size_t>(i)];
    if (sum > limit)
      return static_cast<int32_t>(i);
  }
  return -1;
}

void ReorderOptimizer::AddEntryBucket(int32_t bucket) {
  window_.histogram[static_cast<size_t>(bucket)] += 1;
  top_bucket_ = std::max(top_bucket_, bucket);
  ++version_;
}

void ReorderOptimizer::RemoveEntryBucket(const ReorderEntry& entry) {
  ++version_;
  if (entry.bucket >= 0 &&
      static_cast<size_t>(entry.bucket) < window_.histogram.size()) {
    window_.histogram[static_cast<size_t>(entry.bucket)] -= 1;
    while (top_bucket_ >= 0 &&
           window_.histogram[static_cast<size_t>(top_bucket_)] == 0) {
      --top_bucket_;
    }
  }
}

int32_t ReorderOptimizer::AgedWindowMs(int32_t bucket) const {
  const int32_t d =
      window_.tail25_index <= 0 ? 0 : bucket - window_.tail25_index;
  const int32_t w = window_.window_ms;
  if (d >= 31)
    return w / 3;
  if (d >= 21)
    return w / 2;
  if (d >= 11)
    return (4 * w) / 6;
  return w;
}

int32_t ReorderOptimizer::ClassWindowMs(int window_class) const {
  const int32_t w = window_.window_ms;
  switch (window_class) {
    case 0:
      return w;
    case 1:
      return (4 * w) / 6;
    case 2:
      return w / 2;
    default:
      return w / 3;
  }
}

int ReorderOptimizer::WindowClass(int32_t window_ms) const {
  const int32_t w = window_.window_ms;
  if (window_ms == w)
    return 0;
  if (window_ms == (4 * w) / 6)
    return 1;
  if (window_ms == w / 2)
    return 2;
  return 3;
}

void ReorderOptimizer::IndexAdd(ReorderEntry* entry) {
  if (!index_.HasRoom()) {
    // Compacts the slots; `entry` is in the window already.
    RebuildIndex();
    return;
  }
  entry->slot =
      index_.Add(WindowClass(entry->entry_window_ms), entry->timestamp);
}

void ReorderOptimizer::RebuildIndex() {
  // Room for half as many entries again before the next compaction.
  const size_t n = window_.entries.size();
  index_.Reset(n + n / 2 + 64);
  for (ReorderEntry& entry : window_.entries) {
    entry.slot =
        index_.Add(WindowClass(entry.entry_window_ms), entry.timestamp);
  }
}

void ReorderOptimizer::WalkExpiry(uint32_t timestamp, uint32_t sample_rate_hz) {
  for (auto it = window_.entries.begin(); it != window_.entries.end();) {
    if (window_.aging)
      it->entry_window_ms = AgedWindowMs(it->bucket);
    const uint32_t window_ticks =
        static_cast<uint32_t>(it->entry_window_ms) * sample_rate_hz / 1000u;
    if (static_cast<uint32_t>(timestamp - it->timestamp) > window_ticks) {
      RemoveEntryBucket(*it);
      it = window_.entries.erase(it);
      if (!window_.aging)
        break;
    } else {
      ++it;
    }
  }
  RebuildIndex();
}

bool ReorderOptimizer::Update(int32_t iat_packets,
                              uint32_t timestamp,
                              uint32_t sample_rate_hz,
                              bool reordered,
                              bool /*ignored*/,
                              bool dtx) {
  const int64_t now = NowMs();
  const int32_t bucket = reordered ? iat_packets - 1 : -1;
  if (bucket >= 0 && static_cast<uint64_t>(bucket) < window_.bucket_count) {
    const size_t n = window_.entries.size();
    window_.tail10_index = n < 5 ? 0 : TailIndex(10.0);
    if (window_.aging)
      window_.tail25_index = n < 5 ? 0 : TailIndex(25.0);
    window_.entries.push_back({bucket, now, timestamp, window_.window_ms});
    AddEntryBucket(bucket);
    while (window_.entries.size() > kMaxEntries) {
      RemoveEntryBucket(window_.entries.front());
      index_.Remove(window_.entries.front().slot);
      window_.entries.pop_front();
    }
    ReorderEntry& added = window_.entries.back();
    if (window_.aging && aged_ && window_.tail25_index == aged_tail25_) {
      // The aging pass would give the new entry this lifetime.
      added.entry_window_ms = AgedWindowMs(bucket);
    }
    IndexAdd(&added);
  }

  // Expiry by RTP time: with aging each entry's lifetime follows its depth
  // and every expired entry leaves; without, the first expired one leaves.
  uint32_t ticks[ReorderExpiryIndex::kClasses];
  for (int c = 0; c < ReorderExpiryIndex::kClasses; ++c) {
    ticks[c] = static_cast<uint32_t>(ClassWindowMs(c)) * sample_rate_hz / 1000u;
  }
  const int64_t first = index_.FirstExpired(timestamp, ticks);
  if (window_.aging) {
    if (!aged_ || window_.tail25_index != aged_tail25_ ||
        first != ReorderExpiryIndex::kNone) {
      WalkExpiry(timestamp, sample_rate_hz);
      aged_ = true;
      aged_tail25_ = window_.tail25_index;
    }
  } else {
    aged_ = false;
    if (first == ReorderExpiryIndex::kUnknown) {
      WalkExpiry(timestamp, sample_rate_hz);
    } else if (first >= 0) {
      const uint32_t slot = static_cast<uint32_t>(first);
      const size_t at = index_.CountBefore(slot);
      auto it = window_.entries.begin() + static_cast<ptrdiff_t>(at);
      RemoveEntryBucket(*it);
      index_.Remove(slot);
      window_.entries.erase(it);
    }
  }

  if (window_.recovery_threshold > 0)
    return CheckRecovery(bucket, now, dtx);
  return false;
}

bool ReorderOptimizer::CheckRecovery(int32_t bucket, int64_t now, bool dtx) {
  if (window_.period_start_ms > 0) {
    if (bucket > 0) {
      window_.period_count += 1;
      window_.period_dtx += dtx ? 1 : 0;
    }
  }
  if (window_.period_start_ms <= 0 || now - window_.period_start_ms >= 5000) {
    window_.period_count = 1;
    window_.period_start_ms = now;
    window_.period_dtx = dtx ? 1 : 0;
    return false;
  }
  bool closed = false;
  if (now - window_.period_start_ms >= 1000) {
    window_.seconds.push_back(
        {window_.period_count, window_.period_start_ms, window_.period_dtx});
    window_.period_count = 0;
    window_.period_start_ms = now;
    window_.period_dtx = 0;
    while (window_.seconds.size() > 10)
      window_.seconds.pop_front();
    closed = true;
  }
  if (!closed || window_.seconds.size() < 7 || window_.tail10_index < 12)
    return false;

  const size_t n = window_.seconds.size();
  const ReorderSecond& newest = window_.seconds[n - 1];
  const ReorderSecond& second = window_.seconds[n - 2];
  const int32_t cur_sum =
      std::min(newest.count, 100) + std::min(second.count, 100);
  const int32_t dtx_sum = newest.dtx_count + second.dtx_count;
  const int64_t cutoff = second.start_ms;
  int32_t old_sum = 0;
  for (size_t i = 3; i <= 7; ++i)
    old_sum += std::min(window_.seconds[n - i].count, 100);

  if (dtx_sum > 2)
    return false;
  const int32_t cur_rps = cur_sum / 2;
  const int32_t old_rps = old_sum / 5;
  if (cur_rps >= window_.recovery_threshold ||
      old_rps <= window_.recovery_threshold + cur_rps) {
    return false;
  }
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "recovered from bad net, old_rps:" << old_rps
      << ",cur_rps:" << cur_rps;
  window_.seconds.clear();
  for (auto it = window_.entries.begin(); it != window_.entries.end();) {
    if (it->inserted_ms < cutoff) {
      RemoveEntryBucket(*it);
      it = window_.entries.erase(it);
    } else {
      ++it;
    }
  }
  RebuildIndex();
  return true;
}

int32_t ReorderOptimizer::Walk(double p) const {
  const size_t n = window_.entries.size();
  const double q = (p > 100.0 || p < 0.0) ? 0.0 : 100.0 - p;
  int64_t limit = static_cast<int64_t>(q * static_cast<double>(n) / 100.0);
  if (limit == 0 && q > 0.0)
    limit = 1;
  const int32_t span = window_.outlier_span <= 0 ? 35 : window_.outlier_span;
  int64_t sum = 0;
  for (int64_t i = top_bucket_; i >= 0; --i) {
    const int32_t count = window_.histogram[static_cast<size_t>(i)];
    if (window_.outlier_rule && count > 0 && window_.tail10_index > 0 &&
        i - window_.tail10_index > span) {
      continue;
    }
    sum += count;
    if (sum > limit)
      return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t ReorderOptimizer::TargetPackets(double percent) const {
  // The answer only changes with the window or the walk's settings.
  const bool adaptive = settings_.adaptive_percentile != 0;
  for (const CachedTarget& c : cached_) {
    if (c.valid && c.version == version_ && c.percent == percent &&
        c.adaptive == adaptive && c.outlier_rule == window_.outlier_rule &&
        c.tail10 == window_.tail10_index && c.span == window_.outlier_span) {
      return c.value;
    }
  }
  CachedTarget& slot = cached_[cached_next_];
  cached_next_ = (cached_next_ + 1) % 2;
  slot = CachedTarget{true,
                      version_,
                      percent,
                      adaptive,
                      window_.outlier_rule,
                      window_.tail10_index,
                      window_.outlier_span,
                      TargetPacketsUncached(percent)};
  return slot.value;
}

int32_t ReorderOptimizer::TargetPacketsUncached(double percent) const {
  const size_t n = window_.entries.size();
  if (n < 5)
    return 1;
  if (!settings_.adaptive_percentile)
    return Walk(percent) + 1;
  const double p1 = percent - 0.1;
  const int32_t i1 = Walk(p1);
  if (i1 < 15)
    return i1 + 1;
  const double p2 = p1 - std::min(3.0 * static_cast<double>(n) / 150.0, 3.0);
  const int32_t i2 = Walk(p2);
  if ((i1 + 1) - (i2 + 1) > 1)
    return i2 + 1;
  return i1 + 1;
}

void ReorderOptimizer::SetAging(bool on) {
  settings_.aging = on ? 1 : 0;
  window_.aging = on;
  window_.outlier_rule = on;
}

void ReorderOptimizer::SetAdaptivePercentile(bool on) {
  settings_.adaptive_percentile = on ? 1 : 0;
}

void ReorderOptimizer::SetOutlierSpan(int32_t span) {
  settings_.outlier_span = span;
  window_.outlier_span = span;
}

void ReorderOptimizer::SetRecoveryThreshold(int32_t threshold) {
  settings_.recovery_threshold = threshold;
  window_.recovery_threshold = threshold;
}

}  // namespace nbr
