/*
 * The last W values counted in B buckets (a value above B - 1 counts in the
 * top bucket), with an inverse-CDF lookup. Used for reordering distances by
 * the video NACK module and the sequence loss window. No lock.
 */
#ifndef MEDIA_ENGINE_ESTIMATORS_BUCKET_HISTOGRAM_H_
#define MEDIA_ENGINE_ESTIMATORS_BUCKET_HISTOGRAM_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace nbr {

class BucketHistogram {
 public:
  BucketHistogram(size_t num_buckets, size_t max_values);

  void Add(size_t value);
  size_t NumValues() const { return values_.size(); }
  // The smallest bucket count i + 1 whose cumulative share reaches p; 0 for
  // p <= 0 and the bucket count when no bucket reaches it.
  size_t InverseCdf(float probability) const;
  void Reset();

 private:
  std::vector<size_t> buckets_;
  std::vector<size_t> values_;
  size_t max_values_;
  size_t index_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ESTIMATORS_BUCKET_HISTOGRAM_H_
