#include "base/media/nbr_metrics.h"

#include <algorithm>

#include "base/media/nbr_clock.h"

namespace nbr {

int64_t NbrSteadyNowMs() {
  return SteadyNowNs() / 1000000;
}

// ---------------------------------------------------------------------------
// NbrRateStatistics

NbrRateStatistics::NbrRateStatistics(int64_t bucket_ms, int64_t bucket_count)
    : bucket_ms_(bucket_ms > 0 ? bucket_ms : 1),
      bucket_count_(bucket_count > 0 ? bucket_count : 1),
      buckets_(static_cast<size_t>(bucket_count_ + 1), 0) {}

NbrRateStatistics::NbrRateStatistics(NbrRateStatistics&& other)
    : bucket_ms_(other.bucket_ms_), bucket_count_(other.bucket_count_) {
  std::lock_guard<std::mutex> lock(other.mutex_);
  buckets_ = std::move(other.buckets_);
  total_ = other.total_;
  index_ = other.index_;
  current_start_ms_ = other.current_start_ms_;
  first_update_ms_ = other.first_update_ms_;
  other.buckets_.assign(static_cast<size_t>(bucket_count_ + 1), 0);
  other.total_ = 0;
  other.index_ = 0;
  other.current_start_ms_ = -1;
}

NbrRateStatistics::~NbrRateStatistics() = default;

void NbrRateStatistics::StartLocked(int64_t now_ms) {
  first_update_ms_ = now_ms;
  current_start_ms_ = now_ms;
  index_ = 0;
  buckets_[0] = 0;
}

void NbrRateStatistics::UpdateAt(uint64_t amount, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_start_ms_ < 0)
    StartLocked(now_ms);
  const int64_t ring = bucket_count_ + 1;
  for (int64_t i = 0; i < ring && now_ms >= current_start_ms_ + bucket_ms_;
       ++i) {
    current_start_ms_ += bucket_ms_;
    index_ = (index_ + 1) % ring;
    buckets_[static_cast<size_t>(index_)] = 0;
  }
  // After a long silence the ring was cleared above; align the bucket start.
  if (now_ms >= current_start_ms_)
    current_start_ms_ = now_ms - ((now_ms - current_start_ms_) % bucket_ms_);
  buckets_[static_cast<size_t>(index_)] += amount;
  total_ += amount;
}

double NbrRateStatistics::RateAt(int64_t window_ms, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_start_ms_ < 0)
    return 0;
  const int64_t max_window = bucket_ms_ * bucket_count_;
  int64_t w = std::min(window_ms, max_window);
  int64_t k = 0;
  int64_t part = 0;
  if (first_update_ms_ + w < now_ms) {
    if (w <= 0)
      return 0;
    int64_t skip = now_ms + max_window - current_start_ms_ - w;
    if (skip < 0)
      skip = 0;
    k = skip / bucket_ms_;
    part = skip % bucket_ms_;
  } else {
    w = now_ms - first_update_ms_;
    if (w < bucket_ms_ || w <= 0)
      return 0;
    k = bucket_count_ - index_;
    part = 0;
  }
  if (k > bucket_count_)
    return 0;
  const int64_t ring = bucket_count_ + 1;
  int64_t i = (k + index_ + 1) % ring;
  uint64_t sum = (static_cast<uint64_t>(bucket_ms_ - part) *
                      buckets_[static_cast<size_t>(i)] +
                  static_cast<uint64_t>(bucket_ms_ / 2)) /
                 static_cast<uint64_t>(bucket_ms_);
  while (i != index_) {
    i = (i + 1) % ring;
    sum += buckets_[static_cast<size_t>(i)];
  }
  return static_cast<double>(sum) * 1000.0 / static_cast<double>(w);
}

double NbrRateStatistics::AverageRateAt(int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_start_ms_ < 0 || now_ms <= first_update_ms_)
    return 0;
  return static_cast<double>(total_) * 1000.0 /
         static_cast<double>(now_ms - first_update_ms_);
}

void NbrRateStatistics::Start(int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_start_ms_ < 0)
    StartLocked(now_ms);
}

void NbrRateStatistics::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_start_ms_ < 0)
    return;
  std::fill(buckets_.begin(), buckets_.end(), 0);
  total_ = 0;
  index_ = 0;
  current_start_ms_ = -1;
}

uint64_t NbrRateStatistics::Total() {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

// ---------------------------------------------------------------------------
// NbrRateLimiter

NbrRateLimiter::NbrRateLimiter(uint64_t window_ms,
                               std::unique_ptr<NbrRateStatistics> statistics)
    : statistics_(statistics ? std::move(statistics)
                             : std::make_unique<NbrRateStatistics>(100, 10)),
      window_ms_(window_ms) {}

bool NbrRateLimiter::TryUseRate(uint64_t octets, bool enforce) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t current = static_cast<uint32_t>(
      statistics_->Rate(static_cast<int64_t>(window_ms_)) + 0.5);
  if (current != 0 && enforce && window_ms_ > 0 &&
      current + octets * 8000 / window_ms_ > max_rate_bps_) {
    return false;
  }
  statistics_->Update(octets * 8);
  return true;
}

void NbrRateLimiter::SetMaxRate(uint32_t bps) {
  std::lock_guard<std::mutex> lock(mutex_);
  max_rate_bps_ = bps;
}

bool NbrRateLimiter::SetWindowSize(uint64_t window_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  window_ms_ = window_ms;
  statistics_->Reset();
  return true;
}

// ---------------------------------------------------------------------------
// Max, min and average metrics

void NbrMaxMetric::Update(int32_t value) {
  if (take_pending_) {
    take_pending_ = false;
    value_ = INT32_MIN;
  }
  value_ = std::max<int64_t>(value_, value);
}

int32_t NbrMaxMetric::TakeMax() {
  take_pending_ = true;
  return static_cast<int32_t>(value_);
}

void NbrMinMetric::Update(int32_t value) {
  if (take_pending_) {
    take_pending_ = false;
    value_ = INT32_MAX;
  }
  value_ = std::min(value_, value);
}

int32_t NbrMinMetric::TakeMin() {
  take_pending_ = true;
  return value_;
}

void NbrAverageMetric::Add(int32_t value) {
  const uint64_t extended = static_cast<uint64_t>(static_cast<int64_t>(value));
  if (take_pending_) {
    take_pending_ = false;
    count_ = 1;
    sample_count_ = 1;
    sum_ = extended;
    return;
  }
  ++count_;
  ++sample_count_;
  sum_ += extended;
}

uint64_t NbrAverageMetric::TakeSum() {
  take_pending_ = true;
  return sum_;
}

uint64_t NbrAverageMetric::TakeAverage() {
  take_pending_ = true;
  return count_ == 0 ? 0 : sum_ / count_;
}

// ---------------------------------------------------------------------------
// NbrWindowedSamples

namespace {

constexpr uint64_t kEmptyEntry = 0xFFFFFFFFull;  // Value 0, offset -1.

uint64_t PackEntry(int32_t value, int32_t offset) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(value)) << 32) |
         static_cast<uint32_t>(offset);
}
int32_t EntryValue(uint64_t entry) {
  return static_cast<int32_t>(static_cast<uint32_t>(entry >> 32));
}
int32_t EntryOffset(uint64_t entry) {
  return static_cast<int32_t>(static_cast<uint32_t>(entry));
}

}  // namespace

NbrWindowedSamples::NbrWindowedSamples(size_t capacity)
    : ring_(capacity > 0 ? capacity : 1, kEmptyEntry) {}

void NbrWindowedSamples::EnsureStarted() {
  if (!started_) {
    started_ = true;
    start_ms_ = NowMs();
  }
}

void NbrWindowedSamples::Add(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureStarted();
  const int64_t now = NowMs();
  int64_t offset = now - start_ms_;
  const size_t capacity = ring_.size();
  if (offset > INT32_MAX) {
    int64_t newest =
        written_ > 0 ? EntryOffset(ring_[(written_ - 1) % capacity]) : 0;
    int64_t shift = newest;
    if (offset - newest > INT32_MAX)
      shift = (1 << 30) - 1;
    for (uint64_t& entry : ring_) {
      if (entry == kEmptyEntry)
        continue;
      entry = PackEntry(EntryValue(entry),
                        static_cast<int32_t>(EntryOffset(entry) - shift));
    }
    start_ms_ += shift;
    offset -= shift;
    if (offset > INT32_MAX) {
      // Nothing of the old ring can be in any window any more.
      std::fill(ring_.begin(), ring_.end(), kEmptyEntry);
      written_ = 0;
      start_ms_ = now;
      offset = 0;
    }
  }
  ring_[written_ % capacity] = PackEntry(value, static_cast<int32_t>(offset));
  ++written_;
}

template <typename Fn>
int NbrWindowedSamples::ForEachInWindow(int64_t window_ms, Fn fn) {
  if (written_ == 0)
    return 0;
  const size_t capacity = ring_.size();
  const int64_t cutoff = NowMs() - start_ms_ - window_ms;
  const uint64_t limit = std::min<uint64_t>(written_, capacity);
  int count = 0;
  for (uint64_t i = 0; i < limit; ++i) {
    uint64_t entry = ring_[(written_ - 1 - i) % capacity];
    if (entry == kEmptyEntry || EntryOffset(entry) <= cutoff)
      break;
    fn(EntryValue(entry));
    ++count;
  }
  return count;
}

int32_t NbrWindowedSamples::Average(int64_t window_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t sum = 0;
  int count = ForEachInWindow(window_ms, [&](int32_t v) { sum += v; });
  last_window_count_ = count;
  return count == 0 ? 0 : static_cast<int32_t>(sum / count);
}

int64_t NbrWindowedSamples::Sum(int64_t window_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t sum = 0;
  int count = ForEachInWindow(window_ms, [&](int32_t v) { sum += v; });
  last_window_count_ = count;
  return sum;
}

int32_t NbrWindowedSamples::Max(int64_t window_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t result = INT32_MIN;
  ForEachInWindow(window_ms, [&](int32_t v) { result = std::max(result, v); });
  return result;
}

int32_t NbrWindowedSamples::Min(int64_t window_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (written_ == 0)
    return INT32_MAX;
  int32_t result = INT32_MAX;
  int count = ForEachInWindow(window_ms,
                              [&](int32_t v) { result = std::min(result, v); });
  return count == 0 ? 0 : result;
}

// ---------------------------------------------------------------------------
// NbrStallCounter

namespace {
constexpr int64_t kLongGapMs = 4000;
}  // namespace

NbrStallCounter::NbrStallCounter(int32_t threshold_ms)
    : threshold_ms_(threshold_ms) {}

NbrStallCounter::NbrStallCounter(const NbrStallCounter& other)
    : last_frame_ms_(other.last_frame_ms_),
      last_query_ms_(other.last_query_ms_),
      reference_ms_(0),
      stall_carried_(other.stall_carried_),
      stall_count_(other.stall_count_),
      stall_time_ms_(other.stall_time_ms_),
      threshold_ms_(other.threshold_ms_),
      long_gap_rule_(false),
      pending_long_stall_ms_(other.pending_long_stall_ms_),
      largest_reference_distance_ms_(other.largest_reference_distance_ms_),
      pending_stall_reference_ms_(other.pending_stall_reference_ms_),
      paused_(false) {}

void NbrStallCounter::OnFrame() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (paused_)
    return;
  const int64_t now = NowMs();
  if (last_frame_ms_ < 0) {
    last_frame_ms_ = now;
    return;
  }
  const int64_t gap = now - last_frame_ms_;
  last_frame_ms_ = now;
  if (!stall_carried_) {
    if (gap < threshold_ms_)
      return;
    ++stall_count_;
  }
  if (!(long_gap_rule_ && gap >= kLongGapMs))
    stall_time_ms_ += static_cast<int32_t>(gap);
  stall_carried_ = false;
}

int32_t NbrStallCounter::TakeStats() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = NowMs();
  const bool use_reference = long_gap_rule_ && reference_ms_ > 0;
  if (use_reference && now - reference_ms_ >= kLongGapMs + 1) {
    last_frame_ms_ = -1;
    stall_carried_ = false;
  }
  // No packet since the last frame: the sender is silent, nothing stalls.
  const bool silent = last_packet_ms_ >= 0 && last_packet_ms_ <= last_frame_ms_;
  if (last_frame_ms_ >= 0 && !silent) {
    if (now - last_frame_ms_ < threshold_ms_) {
      if (use_reference)
        pending_stall_reference_ms_ = reference_ms_;
    } else {
      int64_t gap = now - last_frame_ms_;
      last_frame_ms_ = now;
      if (!stall_carried_)
        ++stall_count_;
      if (use_reference) {
        const int64_t d = now - reference_ms_;
        if (d >= 1001 &&
            d > static_cast<int64_t>(largest_reference_distance_ms_)) {
          pending_long_stall_ms_ += gap;
          if (largest_reference_distance_ms_ == 0)
            pending_stall_reference_ms_ = reference_ms_;
          largest_reference_distance_ms_ = static_cast<uint32_t>(d);
          gap = 0;
        } else if (d < static_cast<int64_t>(largest_reference_distance_ms_)) {
          if (now - pending_stall_reference_ms_ <= 4010)
            gap += std::min<int64_t>(pending_long_stall_ms_, kLongGapMs);
          pending_long_stall_ms_ = 0;
          largest_reference_distance_ms_ = 0;
          pending_stall_reference_ms_ = reference_ms_;
        }
        if (d >= kLongGapMs + 1) {
          pending_long_stall_ms_ = 0;
          largest_reference_distance_ms_ = 0;
          pending_stall_reference_ms_ = reference_ms_;
          gap = 0;
        }
      }
      stall_time_ms_ += static_cast<int32_t>(gap);
      stall_carried_ = true;
    }
  }
  const int32_t result = stall_time_ms_ * 1000 + stall_count_;
  stall_time_ms_ = 0;
  stall_count_ = 0;
  return result;
}

void NbrStallCounter::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (paused_)
    return;
  const int64_t now = NowMs();
  if (last_frame_ms_ >= 0 && now - last_frame_ms_ >= threshold_ms_) {
    if (!stall_carried_)
      ++stall_count_;
    stall_time_ms_ += static_cast<int32_t>(now - last_frame_ms_);
  }
  paused_ = true;
  stall_carried_ = false;
  last_frame_ms_ = -1;
}

void NbrStallCounter::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!paused_)
    return;
  paused_ = false;
  last_frame_ms_ = -1;
}

void NbrStallCounter::SetThreshold(int32_t threshold_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  threshold_ms_ = threshold_ms;
}

void NbrStallCounter::SetLongGapRule(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  long_gap_rule_ = enabled;
}

void NbrStallCounter::SetLastPacketMs(int64_t last_packet_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_packet_ms_ = last_packet_ms;
}

void NbrStallCounter::SetReferenceTime(int64_t reference_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  reference_ms_ = reference_ms;
}

int32_t NbrStallCounter::ElapsedSinceLastQuery() {
  const int64_t now = NowMs();
  int32_t result = 0;
  if (last_query_ms_ > 0 && last_query_ms_ < now)
    result = static_cast<int32_t>(now - last_query_ms_);
  last_query_ms_ = now;
  return result;
}

// ---------------------------------------------------------------------------
// NbrWindowedVariance

void NbrWindowedVariance::Add(int32_t value) {
  const int64_t now = NowMs();
  const int64_t cutoff = now - window_ms_;
  if (cutoff > 0) {
    while (!samples_.empty() && samples_.back().first <= cutoff)
      samples_.pop_back();
  }
  samples_.emplace_front(now, value);
}

double NbrWindowedVariance::Variance(int64_t window_ms) {
  const int64_t cutoff = std::max<int64_t>(0, NowMs() - window_ms);
  double n = 0, sum = 0, sum_squares = 0;
  for (const auto& sample : samples_) {
    if (sample.first <= cutoff)
      break;
    n += 1;
    sum += sample.second;
    sum_squares += static_cast<double>(sample.second) * sample.second;
  }
  if (n == 0)
    return 0;
  const double mean = sum / n;
  return sum_squares / n - mean * mean;
}

}  // namespace nbr
