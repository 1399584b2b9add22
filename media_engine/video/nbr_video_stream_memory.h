// StreamMemory: the memory block that carries an encoded video payload (an
// Annex B octet stream) inside an encoded-video media unit, with the list of
// its NAL units, head room in front of the payload so that a NAL unit can be
// grown or shrunk in place by moving the shorter side, and padding behind it
// that can be zero-filled for readers that look past the end.
//
// A stream memory has no lock: one owner writes it before the media unit is
// pushed on; afterwards the receiving nodes only read it.
//
// A stream memory made by FromAnnexBReference reads the caller's octets in
// place instead of holding a copy; its first write (or a call of the
// non-const data() or release()) copies them into a buffer of its own.
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_STREAM_MEMORY_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_STREAM_MEMORY_H_

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "media_engine/framework/nbr_memory.h"

namespace nbr {

// One NAL unit of the payload: `offset` of its header octet (after the start
// code) relative to the first payload octet, `length` without the start code.
struct StreamFragment {
  size_t offset = 0;
  size_t length = 0;
  bool operator==(const StreamFragment& o) const {
    return offset == o.offset && length == o.length;
  }
  bool operator!=(const StreamFragment& o) const { return !(*this == o); }
};

class StreamMemory : public NBRMemory {
 public:
  using Fragment = StreamFragment;

  // Head room in front of the payload of an allocated buffer; also the spare
  // octets behind capacity and padding.
  static constexpr size_t kHeadRoom = 8;
  // `replace_fragment` never moves the payload front beyond this index.
  static constexpr size_t kMaxFrontOffset = 16;

  explicit StreamMemory(size_t capacity);
  StreamMemory(size_t capacity, size_t padding_size);
  // Adopts `buffer` (allocated with new[]; ownership passes) of
  // `buffer_size` octets holding `length` payload octets at its start.
  StreamMemory(uint8_t* buffer,
               size_t buffer_size,
               size_t length,
               size_t padding_size);
  // Takes over the buffer; the fragment list is copied.
  StreamMemory(StreamMemory&& other) noexcept;
  ~StreamMemory() override;

  static std::unique_ptr<StreamMemory> Create(size_t capacity);
  // A stream memory holding a copy of an Annex B stream with its NAL units
  // recorded (3- and 4-octet start codes); null for a failed allocation.
  static std::unique_ptr<StreamMemory> FromAnnexB(const uint8_t* data,
                                                  size_t size);
  // The same NAL units over the caller's octets, without copying them, for
  // a caller whose octets stay unchanged and alive as long as the memory
  // and every media unit holding it (the send path's packetizer, which
  // reads within size()). It has no padding: a reader that looks past the
  // end (a decoder) takes FromAnnexB's copy. Null for null data with a
  // size or a failed allocation.
  static std::unique_ptr<StreamMemory> FromAnnexBReference(const uint8_t* data,
                                                           size_t size);

  int32_t memory_type() const override { return kMemoryTypeStream; }
  StreamMemory* as_stream_memory() override { return this; }
  const StreamMemory* as_stream_memory() const override { return this; }

  // A referencing memory copies the caller's octets first (null when that
  // fails).
  uint8_t* data() {
    if (external_ != nullptr && !TakeOwnCopy())
      return nullptr;
    return buffer_.get() + front_offset_;
  }
  const uint8_t* data() const {
    return external_ != nullptr ? external_ : buffer_.get() + front_offset_;
  }
  const uint8_t* end() const { return data() + length_; }
  size_t size() const { return length_; }
  size_t capacity() const { return capacity_; }
  size_t padding_size() const { return padding_size_; }
  size_t total_capacity() const { return capacity_ + padding_size_; }
  size_t front_offset() const { return front_offset_; }
  bool has_buffer() const { return buffer_ != nullptr || external_ != nullptr; }
  // True while the memory reads the caller's octets in place.
  bool is_reference() const { return external_ != nullptr; }

  std::vector<StreamFragment>& fragments() { return fragments_; }
  const std::vector<StreamFragment>& fragments() const { return fragments_; }
  size_t fragment_count() const { return fragments_.size(); }
  uint32_t fragment_offset(size_t i) const {
    return static_cast<uint32_t>(fragments_[i].offset);
  }
  uint32_t fragment_length(size_t i) const {
    return static_cast<uint32_t>(fragments_[i].length);
  }
  const uint8_t* fragment_data(size_t i) const {
    return data() + fragments_[i].offset;
  }
  // Hands the buffer (new[]) to the caller; the memory is left without one.
  uint8_t* release();

  bool reset();
  bool append(const uint8_t* src, size_t n);
  bool push_back(uint8_t octet);
  bool zero_padding();
  bool add_fragment(size_t offset, size_t length);
  // Replaces the NAL unit recorded at fragment `offset` by n octets.
  bool replace_fragment(size_t offset, const uint8_t* src, size_t n);
  bool append_nal(const uint8_t* src, size_t n);
  bool append_nal_with_start_code(const uint8_t* src, size_t n);
  // Converts one NAL unit with a 4-octet big-endian length prefix into
  // Annex B: the NAL length, or -1 without a buffer or when the prefix
  // claims more than the `src_size` octets at src (nothing appended then).
  int32_t append_length_prefixed_nal(const uint8_t* src, size_t src_size);
  bool copy_out(size_t offset, size_t n, uint8_t* dst) const;

 private:
  StreamMemory() = default;
  // Replaces the caller's octets of a referencing memory by a copy with
  // head room and padding; false (nothing changed) when it fails.
  bool TakeOwnCopy();
  bool CheckBuffer();
  // Makes room for `needed` payload octets; growth is geometric.
  bool Grow(size_t minimum);
  bool EnsureRoom(size_t needed_end, size_t minimum);

  size_t padding_size_ = 8;
  size_t capacity_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffer_size_ = 0;
  size_t front_offset_ = kHeadRoom;
  size_t length_ = 0;
  std::vector<StreamFragment> fragments_;
  // The caller's octets of a referencing memory (null otherwise).
  const uint8_t* external_ = nullptr;
};

// A pool of stream memories of one capacity. A stream memory is free again
// once no media unit holds it; it is cleared when handed out again.
class StreamMemoryPool {
 public:
  StreamMemoryPool(size_t initial_count,
                   size_t max_count,
                   size_t memory_capacity);
  ~StreamMemoryPool();

  StreamMemoryPool(const StreamMemoryPool&) = delete;
  StreamMemoryPool& operator=(const StreamMemoryPool&) = delete;

  // A free stream memory, a new one while fewer than max_count exist, or
  // empty when the pool is exhausted.
  std::shared_ptr<StreamMemory> acquire();
  // acquire() followed by reset().
  std::shared_ptr<StreamMemory> acquire_cleared();

  size_t max_count() const { return max_count_; }
  size_t created_count() const;
  size_t memory_capacity() const { return memory_capacity_; }

 private:
  StreamMemory* CreateMemory() const;

  const size_t max_count_;
  size_t created_count_ = 0;
  std::function<StreamMemory*()> factory_;
  std::list<std::shared_ptr<StreamMemory>> memories_;
  mutable std::mutex mutex_;
  const size_t memory_capacity_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_STREAM_MEMORY_H_
