/*
 * ReorderOptimizer keeps a sliding-window histogram of how far reordered
 * audio packets arrived out of order (in packets), answers percentile
 * queries on it so that the delay manager can size its target for
 * reordering, and detects the end of a period of heavy reordering (the
 * delay manager then resets its inter-arrival histogram). Entries leave the
 * window by RTP time; with aging, entries far above the typical depth leave
 * sooner. The number of entries is also capped, so a stream whose
 * timestamps stop advancing cannot grow the window without bound.
 *
 * Per packet the work is O(log n): an expiry index finds the first entry
 * past its lifetime without walking the window (with aging the window is
 * walked only when an entry expired or the typical depth moved); the
 * percentile walks start at the highest occupied bucket and their answers
 * are kept until the window changes.
 * Owned by the delay manager; no lock (used under the node's mutex). Times
 * come from the injected clock.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_REORDER_OPTIMIZER_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_REORDER_OPTIMIZER_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/audio_jitter_buffer/reorder_expiry_index.h"

namespace nbr {

struct ReorderOptimizerSettings {
  uint64_t bucket_count = 256;
  int32_t window_ms = 30000;
  int32_t aging = 0;
  int32_t adaptive_percentile = 0;
  int32_t outlier_span = 0;
  int32_t recovery_threshold = 0;
};

struct ReorderEntry {
  int32_t bucket = 0;
  int64_t inserted_ms = 0;
  uint32_t timestamp = 0;
  int32_t entry_window_ms = 0;
  // Position in the optimizer's expiry index.
  uint32_t slot = 0;
};

struct ReorderSecond {
  int32_t count = 0;
  int64_t start_ms = 0;
  int32_t dtx_count = 0;
};

struct ReorderIntervalHist {
  int32_t tail10_index = 0;
  int32_t tail25_index = 0;
  uint64_t bucket_count = 0;
  int32_t window_ms = 0;
  bool outlier_rule = false;
  int32_t outlier_span = 0;
  bool aging = false;
  int32_t recovery_threshold = 0;
  std::deque<ReorderEntry> entries;
  std::vector<int32_t> histogram;
  int32_t period_count = 0;
  int64_t period_start_ms = 0;
  int32_t period_dtx = 0;
  std::deque<ReorderSecond> seconds;
};

class ReorderOptimizer {
 public:
  // Most entries the window holds; the oldest leaves first beyond it.
  static constexpr size_t kMaxEntries = 4096;

  // `clock` is not owned; null reads the platform's steady clock.
  ReorderOptimizer(const ReorderOptimizerSettings& settings, NbrClock* clock);
  ~ReorderOptimizer();

  // True when the stream recovered from a bad network.
  bool Update(int32_t iat_packets,
              uint32_t timestamp,
              uint32_t sample_rate_hz,
              bool reordered,
              bool ignored,
              bool dtx);
  int32_t TargetPackets(double percent) const;

  void SetAging(bool on);
  void SetAdaptivePercentile(bool on);
  void SetOutlierSpan(int32_t span);
  void SetRecoveryThreshold(int32_t threshold);

  const ReorderIntervalHist& window() const { return window_; }
  const ReorderOptimizerSettings& settings() const { return settings_; }

 private:
  int64_t NowMs() const;
  int32_t TailIndex(double share) const;
  int32_t Walk(double percent) const;
  int32_t TargetPacketsUncached(double percent) const;
  bool CheckRecovery(int32_t bucket, int64_t now, bool dtx);
  void RemoveEntryBucket(const ReorderEntry& entry);
  void AddEntryBucket(int32_t bucket);
  int32_t AgedWindowMs(int32_t bucket) const;
  int WindowClass(int32_t window_ms) const;
  int32_t ClassWindowMs(int window_class) const;
  void IndexAdd(ReorderEntry* entry);
  void RebuildIndex();
  void WalkExpiry(uint32_t timestamp, uint32_t sample_rate_hz);

  ReorderOptimizerSettings settings_;
  NbrClock* clock_;
  ReorderIntervalHist window_;
  // Highest bucket with entries, -1 when empty.
  int32_t top_bucket_ = -1;
  ReorderExpiryIndex index_;
  // With aging: every entry's lifetime already follows `aged_tail25_`.
  bool aged_ = false;
  int32_t aged_tail25_ = 0;
  // Changes with every change of the window's histogram.
  uint64_t version_ = 0;
  struct CachedTarget {
    bool valid = false;
    uint64_t version = 0;
    double percent = 0;
    bool adaptive = false;
    bool outlier_rule = false;
    int32_t tail10 = 0;
    int32_t span = 0;
    int32_t value = 0;
  };
  mutable CachedTarget cached_[2];
  mutable int cached_next_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_REORDER_OPTIMIZER_H_
