/*
 * FixedRing is a first-in first-out queue of at most N values kept in one
 * array, for the per-packet histories of the audio jitter buffer: pushing
 * and popping never allocate. Pushing onto a full ring drops the oldest
 * value first. Not thread safe.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_FIXED_RING_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_FIXED_RING_H_

#include <stddef.h>

#include <array>

namespace nbr {

template <typename T, size_t N>
class FixedRing {
 public:
  class ConstIterator {
   public:
    ConstIterator(const FixedRing* ring, size_t i) : ring_(ring), i_(i) {}
    const T& operator*() const { return (*ring_)[i_]; }
    const T* operator->() const { return &(*ring_)[i_]; }
    ConstIterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const ConstIterator& o) const { return i_ != o.i_; }
    bool operator==(const ConstIterator& o) const { return i_ == o.i_; }

   private:
    const FixedRing* ring_;
    size_t i_;
  };

  // Appends `value`; on a full ring the oldest value leaves first.
  void push_back(const T& value) {
    if (size_ == N)
      pop_front();
    items_[(head_ + size_) % N] = value;
    ++size_;
  }
  // Removes the oldest value; does nothing on an empty ring.
  void pop_front() {
    if (size_ == 0)
      return;
    head_ = (head_ + 1) % N;
    --size_;
  }
  // Removes the newest value; does nothing on an empty ring.
  void pop_back() {
    if (size_ != 0)
      --size_;
  }
  void clear() { head_ = size_ = 0; }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // Oldest and newest values; the ring must not be empty.
  const T& front() const { return items_[head_]; }
  const T& back() const { return items_[(head_ + size_ - 1) % N]; }
  // The i-th oldest value, i < size().
  const T& operator[](size_t i) const { return items_[(head_ + i) % N]; }
  ConstIterator begin() const { return ConstIterator(this, 0); }
  ConstIterator end() const { return ConstIterator(this, size_); }

 private:
  std::array<T, N> items_{};
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_FIXED_RING_H_
