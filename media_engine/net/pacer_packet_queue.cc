#include "media_engine/net/pacer_packet_queue.h"

#include <algorithm>

namespace nbr {

bool PacerPacketQueue::PacketOrder::operator()(const QueuedPacket& a,
                                               const QueuedPacket& b) const {
  if (a.priority != b.priority)
    return a.priority > b.priority;
  if (a.retransmission != b.retransmission)
    return b.retransmission;
  return a.enqueue_order > b.enqueue_order;
}

PacerPacketQueue::PacerPacketQueue(int64_t start_time_ms)
    : time_last_updated_ms_(start_time_ms) {}

PacerPacketQueue::~PacerPacketQueue() = default;

void PacerPacketQueue::Push(const QueuedPacket& packet) {
  auto found = streams_.find(packet.stream_key);
  if (found == streams_.end()) {
    found = streams_.emplace(packet.stream_key, PacerStream()).first;
    found->second.stream_key = packet.stream_key;
  }
  PacerStream& stream = found->second;
  if (!stream.priority_it) {
    stream.priority_it = stream_priorities_.emplace(
        std::make_pair(packet.priority, stream.octets), packet.stream_key);
  } else if (packet.priority < (*stream.priority_it)->first.first) {
    stream_priorities_.erase(*stream.priority_it);
    stream.priority_it = stream_priorities_.emplace(
        std::make_pair(packet.priority, stream.octets), packet.stream_key);
  }

  QueuedPacket queued = packet;
  queued.enqueue_time_it = enqueue_times_.insert(packet.enqueue_time_ms);
  UpdateQueueTime(packet.enqueue_time_ms);
  queued.enqueue_time_ms = packet.enqueue_time_ms - pause_time_sum_ms_;
  stream.heap.push_back(queued);
  std::push_heap(stream.heap.begin(), stream.heap.end(), PacketOrder());
  ++size_packets_;
  size_octets_ += packet.octets;
}

const QueuedPacket& PacerPacketQueue::BeginPop() {
  const uint64_t key = stream_priorities_.begin()->second;
  PacerStream& stream = streams_[key];
  std::pop_heap(stream.heap.begin(), stream.heap.end(), PacketOrder());
  popped_ = stream.heap.back();
  stream.heap.pop_back();
  popped_stream_ = &stream;
  return *popped_;
}

void PacerPacketQueue::CancelPop() {
  if (!popped_ || !popped_stream_)
    return;
  popped_stream_->heap.push_back(*popped_);
  std::push_heap(popped_stream_->heap.begin(), popped_stream_->heap.end(),
                 PacketOrder());
  popped_.reset();
  popped_stream_ = nullptr;
}

void PacerPacketQueue::FinalizePop() {
  if (Empty() || !popped_ || !popped_stream_)
    return;
  PacerStream& stream = *popped_stream_;
  const QueuedPacket& packet = *popped_;
  if (stream.priority_it) {
    stream_priorities_.erase(*stream.priority_it);
    stream.priority_it.reset();
  }
  queue_time_sum_ms_ -=
      time_last_updated_ms_ - packet.enqueue_time_ms - pause_time_sum_ms_;
  enqueue_times_.erase(packet.enqueue_time_it);

  // An idle stream re-enters at most kMaxLeadingOctets behind the leader, so
  // an old deficit cannot monopolise the link.
  const uint64_t floor =
      max_octets_ > kMaxLeadingOctets ? max_octets_ - kMaxLeadingOctets : 0;
  stream.octets = std::max(stream.octets + packet.octets, floor);
  max_octets_ = std::max(max_octets_, stream.octets);

  size_octets_ -= packet.octets;
  --size_packets_;
  if (!stream.heap.empty()) {
    stream.priority_it = stream_priorities_.emplace(
        std::make_pair(stream.heap.front().priority, stream.octets),
        stream.stream_key);
  }
  popped_.reset();
  popped_stream_ = nullptr;
}

int64_t PacerPacketQueue::OldestEnqueueTimeMs() const {
  return enqueue_times_.empty() ? 0 : *enqueue_times_.begin();
}

int64_t PacerPacketQueue::AverageQueueTimeMs() const {
  if (Empty() || size_packets_ == 0)
    return 0;
  return queue_time_sum_ms_ / static_cast<int64_t>(size_packets_);
}

void PacerPacketQueue::UpdateQueueTime(int64_t now_ms) {
  if (now_ms == time_last_updated_ms_)
    return;
  const int64_t delta = now_ms - time_last_updated_ms_;
  if (paused_)
    pause_time_sum_ms_ += delta;
  else
    queue_time_sum_ms_ += delta * static_cast<int64_t>(size_packets_);
  time_last_updated_ms_ = now_ms;
}

void PacerPacketQueue::SetPauseState(bool paused, int64_t now_ms) {
  if (paused == paused_)
    return;
  UpdateQueueTime(now_ms);
  paused_ = paused;
}

uint64_t PacerPacketQueue::StreamOctets(uint64_t stream_key) const {
  auto it = streams_.find(stream_key);
  return it == streams_.end() ? 0 : it->second.octets;
}

}  // namespace nbr
