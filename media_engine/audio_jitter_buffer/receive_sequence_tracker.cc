#include "media_engine/audio_jitter_buffer/receive_sequence_tracker.h"

namespace nbr {

void ReceiveSequenceTracker::RecordReceived(uint16_t sequence_number,
                                            int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  Entry& entry = entries_[sequence_number % kSize];
  if (entry.used && entry.sequence_number == sequence_number)
    return;
  entry.used = true;
  entry.sequence_number = sequence_number;
  entry.time_ms = now_ms;
}

std::optional<int64_t> ReceiveSequenceTracker::ReceivedAt(
    uint16_t sequence_number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Entry& entry = entries_[sequence_number % kSize];
  if (!entry.used || entry.sequence_number != sequence_number)
    return std::nullopt;
  return entry.time_ms;
}

void ReceiveSequenceTracker::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& entry : entries_)
    entry = Entry();
}

}  // namespace nbr
