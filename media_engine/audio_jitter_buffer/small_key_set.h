/*
 * SmallKeySet is a set of at most N/2 32-bit keys in one array of N slots
 * (N a power of two): open addressing with linear probing, and deletion by
 * moving later keys of the same run back, so lookups never need markers.
 * Insert, erase and lookup take O(1) expected time and never allocate. For
 * the per-packet timestamp histories of the audio jitter buffer. Inserting
 * beyond N/2 keys is refused (returns false). Not thread safe.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_SMALL_KEY_SET_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_SMALL_KEY_SET_H_

#include <stddef.h>
#include <stdint.h>

#include <array>

namespace nbr {

template <size_t N>
class SmallKeySet {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "N must be a power of two");

 public:
  bool Contains(uint32_t key) const {
    for (size_t i = Home(key); used_[i]; i = (i + 1) & (N - 1)) {
      if (keys_[i] == key)
        return true;
    }
    return false;
  }
  // Adds `key`; false when the set is at its N/2 limit (nothing added).
  bool Insert(uint32_t key) {
    size_t i = Home(key);
    for (; used_[i]; i = (i + 1) & (N - 1)) {
      if (keys_[i] == key)
        return true;
    }
    if (size_ >= N / 2)
      return false;
    keys_[i] = key;
    used_[i] = true;
    ++size_;
    return true;
  }
  // Removes `key` if present.
  void Erase(uint32_t key) {
    size_t i = Home(key);
    for (; used_[i]; i = (i + 1) & (N - 1)) {
      if (keys_[i] == key)
        break;
    }
    if (!used_[i])
      return;
    // Moves back every later key of the run whose home does not lie in the
    // cyclic range (i, j], so each stays reachable from its home.
    size_t j = i;
    for (;;) {
      j = (j + 1) & (N - 1);
      if (!used_[j])
        break;
      const size_t home = Home(keys_[j]);
      const bool stays =
          i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays)
        continue;
      keys_[i] = keys_[j];
      i = j;
    }
    used_[i] = false;
    --size_;
  }
  void Clear() {
    used_.fill(false);
    size_ = 0;
  }
  size_t size() const { return size_; }

 private:
  static size_t Home(uint32_t key) {
    // Fibonacci hashing: the top bits of key * 2^32 / phi.
    return static_cast<size_t>(static_cast<uint32_t>(key * 2654435769u)) * N >>
           32;
  }

  std::array<uint32_t, N> keys_{};
  std::array<bool, N> used_{};
  size_t size_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_SMALL_KEY_SET_H_
