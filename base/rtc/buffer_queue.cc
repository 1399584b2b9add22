#include "base/rtc/buffer_queue.h"

#include <string.h>

#include <algorithm>

namespace rtc {

BufferQueue::Packet::Packet(size_t initial_capacity)
    : octets(initial_capacity > 0 ? new char[initial_capacity] : nullptr),
      capacity(initial_capacity) {}

void BufferQueue::Packet::SetData(const void* data, size_t bytes) {
  if (bytes > capacity) {
    size_t new_capacity = std::max(bytes, capacity + capacity / 2);
    octets.reset(new char[new_capacity]);
    capacity = new_capacity;
  }
  if (bytes > 0)
    memcpy(octets.get(), data, bytes);
  size = bytes;
}

BufferQueue::BufferQueue(size_t capacity, size_t default_size)
    : capacity_(capacity), default_size_(default_size) {}

BufferQueue::~BufferQueue() {
  CritScope cs(&crit_);
  queue_.clear();
  free_list_.clear();
}

size_t BufferQueue::size() const {
  CritScope cs(&crit_);
  return queue_.size();
}

void BufferQueue::Clear() {
  CritScope cs(&crit_);
  while (!queue_.empty()) {
    free_list_.push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
}

bool BufferQueue::ReadFront(void* buffer, size_t bytes, size_t* bytes_read) {
  CritScope cs(&crit_);
  if (queue_.empty())
    return false;
  bool was_writable = queue_.size() < capacity_;
  std::unique_ptr<Packet> packet = std::move(queue_.front());
  queue_.pop_front();
  size_t copied = std::min(bytes, packet->size);
  if (copied > 0)
    memcpy(buffer, packet->octets.get(), copied);
  if (bytes_read)
    *bytes_read = copied;
  free_list_.push_back(std::move(packet));
  if (!was_writable)
    NotifyWritable();
  return true;
}

bool BufferQueue::WriteBack(const void* data,
                            size_t bytes,
                            size_t* bytes_written) {
  CritScope cs(&crit_);
  if (queue_.size() >= capacity_)
    return false;
  bool was_readable = !queue_.empty();
  std::unique_ptr<Packet> packet;
  if (!free_list_.empty()) {
    packet = std::move(free_list_.back());
    free_list_.pop_back();
  } else {
    packet.reset(new Packet(std::max(bytes, default_size_)));
  }
  packet->SetData(data, bytes);
  if (bytes_written)
    *bytes_written = bytes;
  queue_.push_back(std::move(packet));
  if (!was_readable)
    NotifyReadable();
  return true;
}

}  // namespace rtc
