#include "base/media/nbr_moving_sum.h"

namespace nbr {

NbrMovingSum::NbrMovingSum(size_t size) : ring_(size == 0 ? 1 : size, 0) {}

void NbrMovingSum::Add(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == ring_.size())
    sum_ -= ring_[next_];
  else
    ++count_;
  ring_[next_] = value;
  sum_ += value;
  next_ = (next_ + 1) % ring_.size();
}

int64_t NbrMovingSum::Sum() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sum_;
}

size_t NbrMovingSum::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

void NbrMovingSum::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  next_ = 0;
  count_ = 0;
  sum_ = 0;
}

}  // namespace nbr
