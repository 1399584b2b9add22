#include "media_engine/estimators/bucket_histogram.h"

#include <algorithm>

namespace nbr {

BucketHistogram::BucketHistogram(size_t num_buckets, size_t max_values)
    : buckets_(std::max<size_t>(num_buckets, 1), 0),
      max_values_(std::max<size_t>(max_values, 1)) {
  values_.reserve(max_values_);
}

void BucketHistogram::Add(size_t value) {
  value = std::min(value, buckets_.size() - 1);
  if (index_ < values_.size()) {
    --buckets_[values_[index_]];
    values_[index_] = value;
  } else {
    values_.push_back(value);
  }
  ++buckets_[value];
  index_ = (index_ + 1) % max_values_;
}

size_t BucketHistogram::InverseCdf(float probability) const {
  if (probability <= 0 || values_.empty())
    return 0;
  float sum = 0;
  const float n = static_cast<float>(values_.size());
  for (size_t i = 0; i < buckets_.size(); ++i) {
    sum += static_cast<float>(buckets_[i]) / n;
    if (sum >= probability)
      return i + 1;
  }
  return buckets_.size();
}

void BucketHistogram::Reset() {
  std::fill(buckets_.begin(), buckets_.end(), 0);
  values_.clear();
  index_ = 0;
}

}  // namespace nbr
