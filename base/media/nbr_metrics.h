#ifndef BASE_MEDIA_NBR_METRICS_H_
#define BASE_MEDIA_NBR_METRICS_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace nbr {

// Steady-clock milliseconds; the metrics below read time through a virtual
// NowMs() that defaults to this, so tests can replace the clock.
int64_t NbrSteadyNowMs();

// Amount per second over a sliding window of buckets. Thread-safe.
class NbrRateStatistics {
 public:
  NbrRateStatistics(int64_t bucket_ms, int64_t bucket_count);
  NbrRateStatistics(NbrRateStatistics&& other);
  virtual ~NbrRateStatistics();

  void Update(uint64_t amount) { UpdateAt(amount, NowMs()); }
  void UpdateAt(uint64_t amount, int64_t now_ms);
  double Rate(int64_t window_ms) { return RateAt(window_ms, NowMs()); }
  double RateAt(int64_t window_ms, int64_t now_ms);
  double AverageRate() { return AverageRateAt(NowMs()); }
  double AverageRateAt(int64_t now_ms);
  void Start(int64_t now_ms);
  void Reset();
  uint64_t Total();

  virtual int64_t NowMs() { return NbrSteadyNowMs(); }

 private:
  void StartLocked(int64_t now_ms);

  int64_t bucket_ms_;
  int64_t bucket_count_;
  std::vector<uint64_t> buckets_;
  uint64_t total_ = 0;
  int64_t index_ = 0;
  int64_t current_start_ms_ = -1;
  int64_t first_update_ms_ = 0;
  std::mutex mutex_;
};

// Admits packets so that a rate stays under a maximum. Thread-safe.
class NbrRateLimiter {
 public:
  // `statistics` replaces the default 100 ms x 10 statistics (tests).
  explicit NbrRateLimiter(
      uint64_t window_ms,
      std::unique_ptr<NbrRateStatistics> statistics = nullptr);

  bool TryUseRate(uint64_t octets, bool enforce);
  void SetMaxRate(uint32_t bps);
  bool SetWindowSize(uint64_t window_ms);

 private:
  std::mutex mutex_;
  std::unique_ptr<NbrRateStatistics> statistics_;
  uint64_t window_ms_;
  uint32_t max_rate_bps_ = UINT32_MAX;
};

// Maximum since the last take; two takes without an update give the same value.
class NbrMaxMetric {
 public:
  virtual ~NbrMaxMetric() = default;
  void Update(int32_t value);
  int32_t TakeMax();

 private:
  int64_t value_ = INT32_MIN;
  bool take_pending_ = false;
};

class NbrMinMetric {
 public:
  virtual ~NbrMinMetric() = default;
  void Update(int32_t value);
  int32_t TakeMin();

 private:
  int32_t value_ = INT32_MAX;
  bool take_pending_ = false;
};

class NbrAverageMetric {
 public:
  virtual ~NbrAverageMetric() = default;
  void Add(int32_t value);
  uint64_t TakeSum();
  uint64_t TakeAverage();
  int32_t Count() const { return sample_count_; }

 private:
  uint64_t count_ = 0;
  uint64_t sum_ = 0;
  int32_t sample_count_ = 0;
  bool take_pending_ = false;
};

// Average, sum, maximum or minimum of the samples of the last N ms, kept in
// a ring of fixed capacity. Thread-safe: a media thread adds while the
// statistics and control passes read on theirs.
class NbrWindowedSamples {
 public:
  explicit NbrWindowedSamples(size_t capacity);
  virtual ~NbrWindowedSamples() = default;

  void Add(int32_t value);
  int32_t Average(int64_t window_ms);
  int64_t Sum(int64_t window_ms);
  int32_t Max(int64_t window_ms);
  int32_t Min(int64_t window_ms);
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    written_ = 0;
  }
  int LastWindowCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_window_count_;
  }

  virtual int64_t NowMs() { return NbrSteadyNowMs(); }

 private:
  // Calls fn(value) for every sample in the window; returns how many.
  template <typename Fn>
  int ForEachInWindow(int64_t window_ms, Fn fn);
  void EnsureStarted();

  mutable std::mutex mutex_;
  std::vector<uint64_t> ring_;
  uint64_t written_ = 0;
  int last_window_count_ = 0;
  // The clock origin is taken at the first use so that a replaced NowMs()
  // (not reachable from the constructor) is the one that counts.
  bool started_ = false;
  int64_t start_ms_ = 0;
};

// Number and total length of gaps between frames longer than a threshold.
// Thread-safe except ElapsedSinceLastQuery.
class NbrStallCounter {
 public:
  explicit NbrStallCounter(int32_t threshold_ms);
  NbrStallCounter(const NbrStallCounter& other);
  virtual ~NbrStallCounter() = default;

  void OnFrame();
  // Stall time in ms x 1000 + stall count, both reset afterwards.
  int32_t TakeStats();
  void Pause();
  void Resume();
  void SetThreshold(int32_t threshold_ms);
  void SetLongGapRule(bool enabled);
  void SetReferenceTime(int64_t reference_ms);
  // The time of the last received packet. While no packet has arrived since
  // the last frame, a gap in progress is the sender's silence, not a stall:
  // TakeStats does not count it.
  void SetLastPacketMs(int64_t last_packet_ms);
  int32_t ElapsedSinceLastQuery();

  virtual int64_t NowMs() { return NbrSteadyNowMs(); }

 private:
  int64_t last_frame_ms_ = -1;
  int64_t last_query_ms_ = -1;
  int64_t reference_ms_ = 0;
  bool stall_carried_ = false;
  int32_t stall_count_ = 0;
  int32_t stall_time_ms_ = 0;
  int32_t threshold_ms_;
  bool long_gap_rule_ = false;
  std::mutex mutex_;
  int64_t pending_long_stall_ms_ = 0;
  uint32_t largest_reference_distance_ms_ = 0;
  int64_t pending_stall_reference_ms_ = 0;
  bool paused_ = false;
  int64_t last_packet_ms_ = -1;  // -1: never set
};

// Variance of the samples of the last N ms. One thread at a time.
class NbrWindowedVariance {
 public:
  explicit NbrWindowedVariance(int32_t window_ms) : window_ms_(window_ms) {}
  virtual ~NbrWindowedVariance() = default;

  void Add(int32_t value);
  double Variance(int64_t window_ms);
  void Clear() { samples_.clear(); }

  virtual int64_t NowMs() { return NbrSteadyNowMs(); }

 private:
  std::deque<std::pair<int64_t, int32_t>> samples_;  // Newest first.
  int32_t window_ms_;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_METRICS_H_
