// Remembers which transport-wide sequence numbers a receive pipeline has
// seen, and when: a ring of 512 entries indexed by the sequence number, so a
// number is forgotten once 512 later numbers have been recorded. The
// receive-side congestion-control node records every packet it hands to its
// estimator; the audio jitter buffer reads the ring.
//
// Threads: RecordReceived and the readers may come from different threads;
// one mutex guards the ring.
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_RECEIVE_SEQUENCE_TRACKER_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_RECEIVE_SEQUENCE_TRACKER_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace nbr {

class ReceiveSequenceTracker {
 public:
  static constexpr size_t kSize = 512;

  ReceiveSequenceTracker() = default;
  ReceiveSequenceTracker(const ReceiveSequenceTracker&) = delete;
  ReceiveSequenceTracker& operator=(const ReceiveSequenceTracker&) = delete;

  // Notes `sequence_number` as received at `now_ms`, replacing whatever
  // number held its slot. A repeated number keeps its first arrival time.
  void RecordReceived(uint16_t sequence_number, int64_t now_ms);

  // The arrival time of `sequence_number` while its slot still holds it;
  // nothing when it was never recorded or has been overwritten.
  std::optional<int64_t> ReceivedAt(uint16_t sequence_number) const;

  // Forgets every number.
  void Reset();

 private:
  struct Entry {
    bool used = false;
    uint16_t sequence_number = 0;
    int64_t time_ms = 0;
  };

  mutable std::mutex mutex_;
  Entry entries_[kSize];
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_RECEIVE_SEQUENCE_TRACKER_H_
