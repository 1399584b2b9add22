// A circular history of probabilities with a running sum, from which the
// pitch-based detector takes its prior. Ages count back from the newest
// value (age 0). Owned by its detector; one thread.
#ifndef VOICE_VAD_PROBABILITY_HISTORY_H_
#define VOICE_VAD_PROBABILITY_HISTORY_H_

#include <memory>
#include <vector>

namespace nbr {

class ProbabilityHistory {
 public:
  // Null when size <= 0.
  static std::unique_ptr<ProbabilityHistory> Create(int size);

  void Insert(double value);
  // Mean of the stored values; 0 while empty.
  double Mean() const;
  // Values stored: size when full, else the write index.
  int Level() const { return is_full_ ? size_ : index_; }
  double Oldest() const { return buffer_[is_full_ ? index_ : 0]; }

  // Each 0, or -1 for an age that holds no value.
  int GetByAge(int age, double* value) const;
  int SetByAge(int age, double value);
  int AgeToSlot(int age, int* slot) const;

  void Reset();

  // When the newest value is below `threshold`, zeroes it and the run of
  // values at or above the threshold back to the last low value within
  // width + 1 ages. 0, or -1 when an age on the way is not valid.
  int RemoveTransient(int width, double threshold);

 private:
  explicit ProbabilityHistory(int size);

  std::vector<double> buffer_;
  bool is_full_ = false;
  int index_ = 0;
  int size_;
  double sum_ = 0.0;
};

}  // namespace nbr

#endif  // VOICE_VAD_PROBABILITY_HISTORY_H_
