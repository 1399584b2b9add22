/*
 * The short list of (RTT, clock offset) samples that the remote NTP time
 * estimator collects between two estimates: only RTTs of 1..300 ms, sorted by
 * RTT (equal RTTs in arrival order), at most ten entries. Adding never
 * allocates: room for eleven entries is reserved up front. Not locked; the
 * owner holds its own mutex.
 */
#ifndef MEDIA_ENGINE_ESTIMATORS_NBR_NTP_OFFSET_SAMPLE_LIST_H_
#define MEDIA_ENGINE_ESTIMATORS_NBR_NTP_OFFSET_SAMPLE_LIST_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace nbr {

struct NBRNtpOffsetSample {
  int64_t rtt_ms = 0;
  int64_t offset_ms = 0;
};

class NBRNtpOffsetSampleList {
 public:
  static constexpr size_t kMaxEntries = 10;
  static constexpr int64_t kMinRttMs = 1;
  static constexpr int64_t kMaxRttMs = 300;

  NBRNtpOffsetSampleList() { entries_.reserve(kMaxEntries + 1); }

  void Add(int64_t rtt_ms, int64_t offset_ms);
  // Keeps the reserved room.
  void Clear() { entries_.clear(); }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const NBRNtpOffsetSample& operator[](size_t i) const { return entries_[i]; }
  std::vector<NBRNtpOffsetSample>::const_iterator begin() const {
    return entries_.begin();
  }
  std::vector<NBRNtpOffsetSample>::const_iterator end() const {
    return entries_.end();
  }
  size_t capacity() const { return entries_.capacity(); }

 private:
  std::vector<NBRNtpOffsetSample> entries_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ESTIMATORS_NBR_NTP_OFFSET_SAMPLE_LIST_H_
