// The packets waiting in the paced sender. Packets are grouped into streams by
// a 64-bit key; among streams the lowest priority value goes first and,
// within one priority, the stream that has sent the fewest octets, so streams
// of different rates share the link round-robin. Within a stream: priority,
// then retransmissions, then arrival order. The queue also keeps the time
// packets wait while not paused.
//
// No lock of its own: the paced sender calls it under its lock. BeginPop is
// called only on a non-empty queue with nothing popped, followed by exactly
// one CancelPop or FinalizePop.
#ifndef MEDIA_ENGINE_NET_PACER_PACKET_QUEUE_H_
#define MEDIA_ENGINE_NET_PACER_PACKET_QUEUE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace nbr {

struct QueuedPacket {
  // 0 is the highest priority.
  int32_t priority = 0;
  uint64_t stream_key = 0;
  uint16_t sequence_number = 0;
  int64_t capture_time_ms = 0;
  // Inside the queue: the enqueue time minus the pause-time sum at that
  // moment.
  int64_t enqueue_time_ms = 0;
  uint64_t octets = 0;
  bool retransmission = false;
  uint64_t enqueue_order = 0;
  // Carried for the paced sender and its sink.
  bool history_flag = false;
  int32_t media_class = 0;
  int64_t frame_word = 0;
  int32_t frame_tag = 0;
  std::multiset<int64_t>::iterator enqueue_time_it;
};

class PacerPacketQueue {
 public:
  // A stream may lead another by at most this many octets.
  static constexpr uint64_t kMaxLeadingOctets = 1400;

  explicit PacerPacketQueue(int64_t start_time_ms);
  ~PacerPacketQueue();

  PacerPacketQueue(const PacerPacketQueue&) = delete;
  PacerPacketQueue& operator=(const PacerPacketQueue&) = delete;

  void Push(const QueuedPacket& packet);
  // Takes the next packet out of its stream and keeps it as the popped one.
  const QueuedPacket& BeginPop();
  // Puts the popped packet back; counts and schedule are as before.
  void CancelPop();
  // Completes the pop: counts, waiting time, stream credit and schedule.
  void FinalizePop();

  bool Empty() const { return stream_priorities_.empty(); }
  uint64_t SizeInPackets() const { return size_packets_; }
  uint64_t SizeInOctets() const { return size_octets_; }
  // The unadjusted enqueue time of the oldest packet; 0 when empty.
  int64_t OldestEnqueueTimeMs() const;
  int64_t AverageQueueTimeMs() const;
  void UpdateQueueTime(int64_t now_ms);
  void SetPauseState(bool paused, int64_t now_ms);

  int64_t queue_time_sum_ms() const { return queue_time_sum_ms_; }
  int64_t pause_time_sum_ms() const { return pause_time_sum_ms_; }
  uint64_t max_octets() const { return max_octets_; }
  // Octets a stream has been credited with; 0 for an unknown key.
  uint64_t StreamOctets(uint64_t stream_key) const;

 private:
  // (priority, stream octets) -> stream key.
  using PriorityMap = std::multimap<std::pair<int32_t, uint64_t>, uint64_t>;

  struct PacketOrder {
    // True when `a` is served after `b` (a max-heap keeps the first served on
    // top).
    bool operator()(const QueuedPacket& a, const QueuedPacket& b) const;
  };

  struct PacerStream {
    uint64_t octets = 0;
    uint64_t stream_key = 0;
    std::vector<QueuedPacket> heap;
    std::optional<PriorityMap::iterator> priority_it;
  };

  int64_t time_last_updated_ms_;
  std::optional<QueuedPacket> popped_;
  PacerStream* popped_stream_ = nullptr;
  bool paused_ = false;
  uint64_t size_packets_ = 0;
  uint64_t size_octets_ = 0;
  uint64_t max_octets_ = kMaxLeadingOctets;
  int64_t queue_time_sum_ms_ = 0;
  int64_t pause_time_sum_ms_ = 0;
  PriorityMap stream_priorities_;
  std::map<uint64_t, PacerStream> streams_;
  std::multiset<int64_t> enqueue_times_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_PACER_PACKET_QUEUE_H_
