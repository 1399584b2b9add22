#ifndef BASE_RTC_BUFFER_QUEUE_H_
#define BASE_RTC_BUFFER_QUEUE_H_

#include <stddef.h>

#include <deque>
#include <memory>
#include <vector>

#include "base/rtc/critical_section.h"

namespace rtc {

// A bounded, thread-safe FIFO of whole packets. Packet buffers are recycled
// through a free list, so a steady stream allocates nothing after warm-up.
class BufferQueue {
 public:
  // `capacity`: most packets that may wait. `default_size`: smallest capacity
  // of a newly made packet buffer.
  BufferQueue(size_t capacity, size_t default_size);
  BufferQueue(const BufferQueue&) = delete;
  BufferQueue& operator=(const BufferQueue&) = delete;
  virtual ~BufferQueue();

  // Number of waiting packets.
  size_t size() const;

  // Drops every waiting packet (their buffers are kept for reuse).
  void Clear();

  // Takes the front packet and copies up to `bytes` octets of it into
  // `buffer`; the rest of a longer packet is lost. False when empty.
  bool ReadFront(void* buffer, size_t bytes, size_t* bytes_read);

  // Appends a packet of `bytes` octets. False (nothing changed) when
  // `capacity` packets wait already.
  bool WriteBack(const void* data, size_t bytes, size_t* bytes_written);

 protected:
  // Called, with the lock held, when a write made an empty queue non-empty.
  virtual void NotifyReadable() {}
  // Called, with the lock held, when a read made a full queue non-full.
  virtual void NotifyWritable() {}

 private:
  // A growable octet buffer.
  struct Packet {
    explicit Packet(size_t initial_capacity);
    void SetData(const void* data, size_t bytes);

    std::unique_ptr<char[]> octets;
    size_t size = 0;
    size_t capacity = 0;
  };

  const size_t capacity_;
  const size_t default_size_;
  CriticalSection crit_;
  std::deque<std::unique_ptr<Packet>> queue_;
  std::vector<std::unique_ptr<Packet>> free_list_;
};

}  // namespace rtc

#endif  // BASE_RTC_BUFFER_QUEUE_H_
