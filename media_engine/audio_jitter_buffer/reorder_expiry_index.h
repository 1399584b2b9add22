/*
 * ReorderExpiryIndex answers, for the reorder optimizer's window, "which is
 * the first entry (in window order) whose RTP timestamp lies outside its
 * lifetime" in O(log n) instead of a walk over the window. Entries occupy
 * positions (slots) in window order; a tree over the slots keeps, per
 * lifetime class, the lowest and highest timestamp below each node, as
 * offsets from an anchor timestamp. The offsets are exact while all
 * timestamps lie within 2^30 ticks of the anchor; otherwise the index says
 * it cannot tell and the caller walks the window. Slots are not reused
 * until the caller rebuilds the index (when `HasRoom()` turns false).
 * Memory grows only at a rebuild, never per entry. Not thread safe.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_REORDER_EXPIRY_INDEX_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_REORDER_EXPIRY_INDEX_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace nbr {

class ReorderExpiryIndex {
 public:
  static constexpr int kClasses = 4;
  // FirstExpired's answers besides a slot.
  static constexpr int64_t kNone = -1;
  static constexpr int64_t kUnknown = -2;

  // Forgets all entries and makes room for at least `capacity` slots.
  void Reset(size_t capacity);
  // True while a slot is left for Add.
  bool HasRoom() const { return next_slot_ < capacity_; }
  // Places an entry of lifetime class `window_class` (0..3) at the next
  // slot and returns the slot. HasRoom() must be true.
  uint32_t Add(int window_class, uint32_t timestamp);
  // Takes the entry at `slot` out.
  void Remove(uint32_t slot);
  // The first slot whose entry lies outside [timestamp - ticks[c],
  // timestamp] (mod 2^32) for its class c, kNone when every entry is
  // inside, kUnknown when the offsets cannot tell.
  int64_t FirstExpired(uint32_t timestamp,
                       const uint32_t ticks[kClasses]) const;
  // Entries at slots below `slot`.
  size_t CountBefore(uint32_t slot) const;
  size_t count() const { return nodes_.empty() ? 0 : nodes_[1].count; }

 private:
  struct Node {
    int32_t count;
    int32_t low[kClasses];
    int32_t high[kClasses];
  };
  static Node Empty();
  void Set(uint32_t slot, const Node& leaf);

  std::vector<Node> nodes_;  // 1-based heap; leaves at capacity_ + slot.
  uint32_t capacity_ = 0;
  uint32_t next_slot_ = 0;
  uint32_t anchor_ = 0;
  bool exact_ = true;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_REORDER_EXPIRY_INDEX_H_
