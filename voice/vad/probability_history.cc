#include "voice/vad/probability_history.h"

namespace nbr {

std::unique_ptr<ProbabilityHistory> ProbabilityHistory::Create(int size) {
  if (size <= 0)
    return nullptr;
  return std::unique_ptr<ProbabilityHistory>(new ProbabilityHistory(size));
}

ProbabilityHistory::ProbabilityHistory(int size)
    : buffer_(static_cast<size_t>(size), 0.0), size_(size) {}

void ProbabilityHistory::Insert(double value) {
  if (is_full_)
    sum_ -= buffer_[index_];
  sum_ += value;
  buffer_[index_] = value;
  ++index_;
  if (index_ == size_) {
    index_ = 0;
    is_full_ = true;
  }
}

double ProbabilityHistory::Mean() const {
  if (is_full_)
    return sum_ / size_;
  return index_ > 0 ? sum_ / index_ : 0.0;
}

int ProbabilityHistory::AgeToSlot(int age, int* slot) const {
  if (age < 0 || age >= size_ || (!is_full_ && age >= index_))
    return -1;
  int s = index_ - age - 1;
  if (s < 0)
    s += size_;
  *slot = s;
  return 0;
}

int ProbabilityHistory::GetByAge(int age, double* value) const {
  int slot;
  if (AgeToSlot(age, &slot) != 0)
    return -1;
  *value = buffer_[slot];
  return 0;
}

int ProbabilityHistory::SetByAge(int age, double value) {
  int slot;
  if (AgeToSlot(age, &slot) != 0)
    return -1;
  sum_ += value - buffer_[slot];
  buffer_[slot] = value;
  return 0;
}

void ProbabilityHistory::Reset() {
  is_full_ = false;
  index_ = 0;
  sum_ = 0.0;
}

int ProbabilityHistory::RemoveTransient(int width, double threshold) {
  if (!is_full_ && index_ < width + 2)
    return 0;
  double newest;
  if (GetByAge(0, &newest) != 0)
    return -1;
  if (!(newest < threshold))
    return 0;
  if (SetByAge(0, 0.0) != 0)
    return -1;
  int k = 0;
  for (int age = width + 1; age >= 1; --age) {
    double value;
    if (GetByAge(age, &value) != 0)
      return -1;
    if (value < threshold) {
      k = age;
      break;
    }
  }
  for (int age = k; age >= 1; --age) {
    if (SetByAge(age, 0.0) != 0)
      return -1;
  }
  return 0;
}

}  // namespace nbr
