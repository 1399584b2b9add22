// A running sum over the last N int32 values: each Add puts the value into a
// ring of N slots; once the ring is full the oldest value leaves the sum.
#ifndef BASE_MEDIA_NBR_MOVING_SUM_H_
#define BASE_MEDIA_NBR_MOVING_SUM_H_

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <vector>

namespace nbr {

class NbrMovingSum {
 public:
  // `size` slots; 0 is taken as 1.
  explicit NbrMovingSum(size_t size);

  void Add(int32_t value);
  // Sum of the values in the ring (64 bits: no overflow for any N).
  int64_t Sum() const;
  // Values in the ring (at most the size).
  size_t Count() const;
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::vector<int32_t> ring_;
  size_t next_ = 0;
  size_t count_ = 0;
  int64_t sum_ = 0;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_MOVING_SUM_H_
