// A vector whose storage is allocated once, at construction, so that the
// rendering thread can fill and clear it without allocating. Elements
// [0, size) are live; the rest is spare storage that keeps its contents.
// Only the *Growing operations allocate; they are for code off the
// rendering thread.
#ifndef EFFECTS_MUSIC_DSP_CORE_FIXED_CAPACITY_VECTOR_H_
#define EFFECTS_MUSIC_DSP_CORE_FIXED_CAPACITY_VECTOR_H_

#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <vector>

namespace Melodan::VuzezAVO::Core {

template <typename T>
class FixedCapacityVector {
 public:
  using iterator = T*;
  using const_iterator = const T*;

  // Storage of `capacity` value-initialised elements, size 0.
  explicit FixedCapacityVector(size_t capacity) : storage_(capacity) {}
  // Storage of `capacity` copies of `prototype`, size 0.
  FixedCapacityVector(size_t capacity, const T& prototype)
      : storage_(capacity, prototype) {}

  uint64_t size() const { return size_; }
  uint64_t capacity() const { return storage_.size(); }
  bool isEmpty() const { return size_ == 0; }
  bool isFull() const { return size_ == storage_.size(); }
  // Size 0; the storage and the spare elements stay as they are.
  void clear() { size_ = 0; }

  // Element i of the storage; raises std::out_of_range at or beyond the
  // capacity.
  T& at(size_t i) {
    if (i >= storage_.size()) {
      throw std::out_of_range("FixedCapacityVector::at: out_of_range");
    }
    return storage_[i];
  }
  const T& at(size_t i) const {
    if (i >= storage_.size()) {
      throw std::out_of_range("FixedCapacityVector::at: out_of_range");
    }
    return storage_[i];
  }
  T& operator[](size_t i) { return storage_[i]; }
  const T& operator[](size_t i) const { return storage_[i]; }

  // The live elements.
  iterator begin() { return storage_.data(); }
  iterator end() { return storage_.data() + size_; }
  const_iterator begin() const { return storage_.data(); }
  const_iterator end() const { return storage_.data() + size_; }

  // Appends without allocating; false when full.
  bool pushBack(const T& element) {
    if (isFull()) {
      return false;
    }
    storage_[size_++] = element;
    return true;
  }

  // Appends, first growing a full storage by 512 value-initialised elements.
  void pushBackGrowing(const T& element) { pushBackGrowing(element, T()); }
  // The same, growing with copies of `prototype`.
  void pushBackGrowing(const T& element, const T& prototype) {
    if (isFull()) {
      storage_.resize(storage_.size() + kGrowth, prototype);
    }
    storage_[size_++] = element;
  }

 protected:
  static constexpr size_t kGrowth = 512;

  // Makes the next spare element live and returns it; nullptr when full.
  T* makeNextLive() {
    if (isFull()) {
      return nullptr;
    }
    return &storage_[size_++];
  }

  std::vector<T> storage_;
  uint64_t size_ = 0;
};

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_CORE_FIXED_CAPACITY_VECTOR_H_
