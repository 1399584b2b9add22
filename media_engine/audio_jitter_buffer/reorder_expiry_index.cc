#include "media_engine/audio_jitter_buffer/reorder_expiry_index.h"

#include <algorithm>
#include <limits>

namespace nbr {

namespace reorder_expiry_index_internal {

constexpr int64_t kOffsetLimit = int64_t{1} << 30;

}  // namespace reorder_expiry_index_internal

ReorderExpiryIndex::Node ReorderExpiryIndex::Empty() {
  Node n;
  n.count = 0;
  for (int c = 0; c < kClasses; ++c) {
    n.low[c] = std::numeric_limits<int32_t>::max();
    n.high[c] = std::numeric_limits<int32_t>::min();
  }
  return n;
}

void ReorderExpiryIndex::Reset(size_t capacity) {
  uint32_t cap = 64;
  while (cap < capacity)
    cap *= 2;
  // Memory changes only when the window outgrew it or shrank well below:
  // rebuilds at a steady size reuse the tree.
  if (cap < capacity_ && cap * 4 > capacity_)
    cap = capacity_;
  if (cap != capacity_ || nodes_.size() != 2 * static_cast<size_t>(cap)) {
    capacity_ = cap;
    nodes_.assign(2 * static_cast<size_t>(cap), Empty());
  } else {
    std::fill(nodes_.begin(), nodes_.end(), Empty());
  }
  next_slot_ = 0;
  exact_ = true;
}

void ReorderExpiryIndex::Set(uint32_t slot, const Node& leaf) {
  size_t i = static_cast<size_t>(capacity_) + slot;
  nodes_[i] = leaf;
  for (i /= 2; i >= 1; i /= 2) {
    const Node& a = nodes_[2 * i];
    const Node& b = nodes_[2 * i + 1];
    Node& n = nodes_[i];
    n.count = a.count + b.count;
    for (int c = 0; c < kClasses; ++c) {
      n.low[c] = std::min(a.low[c], b.low[c]);
      n.high[c] = std::max(a.high[c], b.high[c]);
    }
  }
}

uint32_t ReorderExpiryIndex::Add(int window_class, uint32_t timestamp) {
  using reorder_expiry_index_internal::kOffsetLimit;
  if (count() == 0) {
    // Nothing is stored relative to the old anchor: start from here.
    anchor_ = timestamp;
    exact_ = true;
  }
  const int64_t offset = static_cast<int32_t>(timestamp - anchor_);
  if (offset > kOffsetLimit || offset < -kOffsetLimit)
    exact_ = false;
  Node leaf = Empty();
  leaf.count = 1;
  const int c = std::min(std::max(window_class, 0), kClasses - 1);
  leaf.low[c] = static_cast<int32_t>(offset);
  leaf.high[c] = static_cast<int32_t>(offset);
  const uint32_t slot = next_slot_++;
  Set(slot, leaf);
  return slot;
}

void ReorderExpiryIndex::Remove(uint32_t slot) {
  if (slot < next_slot_)
    Set(slot, Empty());
}

int64_t ReorderExpiryIndex::FirstExpired(uint32_t timestamp,
                                         const uint32_t ticks[kClasses]) const {
  using reorder_expiry_index_internal::kOffsetLimit;
  if (count() == 0)
    return kNone;
  if (!exact_)
    return kUnknown;
  const int64_t now = static_cast<int32_t>(timestamp - anchor_);
  if (now > kOffsetLimit || now < -kOffsetLimit)
    return kUnknown;
  int64_t low[kClasses];
  for (int c = 0; c < kClasses; ++c) {
    if (ticks[c] > kOffsetLimit)
      return kUnknown;
    low[c] = now - ticks[c];
  }
  // With every offset and `now` within 2^30 of the anchor, an entry at
  // offset o has (timestamp - its timestamp) mod 2^32 = now - o when that is
  // not negative, and a value above 2^31 (past any window) when it is.
  auto outside = [&](const Node& n) {
    for (int c = 0; c < kClasses; ++c) {
      if (n.low[c] < low[c] || n.high[c] > now)
        return true;
    }
    return false;
  };
  if (!outside(nodes_[1]))
    return kNone;
  size_t i = 1;
  while (i < capacity_)
    i = outside(nodes_[2 * i]) ? 2 * i : 2 * i + 1;
  return static_cast<int64_t>(i - capacity_);
}

size_t ReorderExpiryIndex::CountBefore(uint32_t slot) const {
  size_t total = 0;
  size_t l = capacity_;
  size_t r = static_cast<size_t>(capacity_) + slot;
  while (l < r) {
    if (l & 1)
      total += static_cast<size_t>(nodes_[l++].count);
    if (r & 1)
      total += static_cast<size_t>(nodes_[--r].count);
    l /= 2;
    r /= 2;
  }
  return total;
}

}  // namespace nbr
