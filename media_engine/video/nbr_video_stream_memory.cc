#include "media_engine/video/nbr_video_stream_memory.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/video/nbr_nalu.h"

namespace nbr {

namespace {

uint8_t* NewOctets(size_t n) {
  return new (std::nothrow) uint8_t[n];
}

}  // namespace

StreamMemory::StreamMemory(size_t capacity) : StreamMemory(capacity, 8) {}

StreamMemory::StreamMemory(size_t capacity, size_t padding_size)
    : padding_size_(padding_size), capacity_(capacity) {
  buffer_size_ = capacity + padding_size + 2 * kHeadRoom;
  buffer_.reset(NewOctets(buffer_size_));
  if (!buffer_) {
    buffer_size_ = 0;
    capacity_ = 0;
  }
}

StreamMemory::StreamMemory(uint8_t* buffer,
                           size_t buffer_size,
                           size_t length,
                           size_t padding_size)
    : padding_size_(padding_size),
      capacity_(buffer_size >= padding_size ? buffer_size - padding_size : 0),
      buffer_(buffer),
      buffer_size_(buffer_size),
      front_offset_(0),
      length_(std::min(length, capacity_)) {}

StreamMemory::StreamMemory(StreamMemory&& other) noexcept
    : padding_size_(other.padding_size_),
      capacity_(other.capacity_),
      buffer_(std::move(other.buffer_)),
      buffer_size_(other.buffer_size_),
      front_offset_(other.front_offset_),
      length_(other.length_),
      fragments_(other.fragments_),
      external_(other.external_) {
  other.buffer_size_ = 0;
  other.external_ = nullptr;
}

StreamMemory::~StreamMemory() = default;

std::unique_ptr<StreamMemory> StreamMemory::Create(size_t capacity) {
  return std::make_unique<StreamMemory>(capacity);
}

std::unique_ptr<StreamMemory> StreamMemory::FromAnnexB(const uint8_t* data,
                                                       size_t size) {
  auto memory = std::make_unique<StreamMemory>(size);
  if (!memory->has_buffer() || (size != 0 && !memory->append(data, size)))
    return nullptr;
  const std::vector<NaluIndex> indices = FindNaluIndices(memory->data(), size);
  memory->fragments_.reserve(indices.size());
  for (const NaluIndex& index : indices)
    memory->add_fragment(index.payload_start_offset, index.payload_size);
  return memory;
}

std::unique_ptr<StreamMemory> StreamMemory::FromAnnexBReference(
    const uint8_t* data,
    size_t size) {
  static const uint8_t kNoOctets[1] = {0};
  if (data == nullptr && size != 0)
    return nullptr;
  std::unique_ptr<StreamMemory> memory(new (std::nothrow) StreamMemory());
  if (!memory)
    return nullptr;
  memory->external_ = data != nullptr ? data : kNoOctets;
  memory->padding_size_ = 0;
  memory->capacity_ = size;
  memory->front_offset_ = 0;
  memory->length_ = size;
  const std::vector<NaluIndex> indices =
      FindNaluIndices(memory->external_, size);
  memory->fragments_.reserve(indices.size());
  for (const NaluIndex& index : indices)
    memory->add_fragment(index.payload_start_offset, index.payload_size);
  return memory;
}

bool StreamMemory::TakeOwnCopy() {
  if (external_ == nullptr)
    return true;
  const size_t padding = 8;
  const size_t size = length_ + padding + 2 * kHeadRoom;
  uint8_t* own = NewOctets(size);
  if (own == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "stream memory copy of " << length_ << " octets failed";
    return false;
  }
  if (length_ != 0)
    memcpy(own + kHeadRoom, external_, length_);
  buffer_.reset(own);
  buffer_size_ = size;
  capacity_ = length_;
  padding_size_ = padding;
  front_offset_ = kHeadRoom;
  external_ = nullptr;
  return true;
}

uint8_t* StreamMemory::release() {
  if (!TakeOwnCopy())
    return nullptr;
  buffer_size_ = 0;
  return buffer_.release();
}

bool StreamMemory::CheckBuffer() {
  if (!TakeOwnCopy())
    return false;
  if (buffer_)
    return true;
  RTC_LOG_M(LM_VIDEO, LS_ERROR) << "buffer is null!";
  return false;
}

bool StreamMemory::Grow(size_t minimum) {
  const size_t new_capacity = std::max(capacity_ * 3 / 2, minimum);
  const size_t new_size = new_capacity + padding_size_ + 2 * kHeadRoom;
  uint8_t* grown = NewOctets(new_size);
  if (grown == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "stream memory growth to " << new_capacity << " failed";
    return false;
  }
  if (length_ != 0)
    memcpy(grown + kHeadRoom, data(), length_);
  buffer_.reset(grown);
  buffer_size_ = new_size;
  capacity_ = new_capacity;
  front_offset_ = kHeadRoom;
  return true;
}

// Grows when the capacity is too small, and also when the payload front has
// moved inside a buffer without head room so far that the end would leave
// the buffer (an adopted buffer after replace_fragment).
bool StreamMemory::EnsureRoom(size_t extra, size_t minimum) {
  if (length_ + extra > capacity_ ||
      front_offset_ + length_ + extra + padding_size_ > buffer_size_) {
    return Grow(std::max(minimum, length_ + extra));
  }
  return true;
}

bool StreamMemory::reset() {
  if (!CheckBuffer())
    return false;
  fragments_.clear();
  length_ = 0;
  return true;
}

bool StreamMemory::append(const uint8_t* src, size_t n) {
  if (!CheckBuffer())
    return false;
  if (n == 0)
    return true;
  if (!EnsureRoom(n, length_ + n))
    return false;
  memcpy(data() + length_, src, n);
  length_ += n;
  return true;
}

bool StreamMemory::push_back(uint8_t octet) {
  if (!CheckBuffer())
    return false;
  if (front_offset_ + length_ + 1 > capacity_) {
    if (!Grow(length_ + 10))
      return false;
  }
  if (!EnsureRoom(1, length_ + 10))
    return false;
  data()[length_++] = octet;
  return true;
}

bool StreamMemory::zero_padding() {
  if (!CheckBuffer())
    return false;
  memset(data() + length_, 0, padding_size_);
  return true;
}

bool StreamMemory::add_fragment(size_t offset, size_t length) {
  fragments_.push_back({offset, length});
  return true;
}

bool StreamMemory::replace_fragment(size_t offset,
                                    const uint8_t* src,
                                    size_t n) {
  auto it = std::find_if(
      fragments_.begin(), fragments_.end(),
      [offset](const StreamFragment& f) { return f.offset == offset; });
  if (it == fragments_.end() || !TakeOwnCopy() || !buffer_)
    return false;
  const size_t f = it->offset;
  const size_t old = it->length;
  if (f + old > length_)
    return false;
  const size_t tail = length_ - (f + old);
  const int32_t d = static_cast<int32_t>(n - old);
  if (d == 0) {
    memcpy(data() + f, src, n);
    return true;
  }
  const bool head =
      f < tail &&
      (d < 0 ? front_offset_ + static_cast<size_t>(-d) <= kMaxFrontOffset
             : static_cast<size_t>(d) <= front_offset_);
  // Growing beyond the capacity, or (a buffer without head room whose front
  // moved) beyond the buffer's end: three-piece copy into a grown buffer.
  const bool grow =
      d > 0 &&
      (length_ + d > capacity_ ||
       (!head && front_offset_ + length_ + d + padding_size_ > buffer_size_));
  if (grow) {
    const size_t new_capacity =
        std::max(capacity_ * 3 / 2, length_ + static_cast<size_t>(d));
    const size_t new_size = new_capacity + padding_size_ + 2 * kHeadRoom;
    uint8_t* grown = NewOctets(new_size);
    if (grown == nullptr)
      return false;
    memcpy(grown + kHeadRoom, data(), f);
    memcpy(grown + kHeadRoom + f, src, n);
    memcpy(grown + kHeadRoom + f + n, data() + f + old, tail);
    buffer_.reset(grown);
    buffer_size_ = new_size;
    capacity_ = new_capacity;
    front_offset_ = kHeadRoom;
  } else if (head) {
    uint8_t* front = data();
    memmove(front - d, front, f);
    front_offset_ -= d;
    memcpy(data() + f, src, n);
  } else {
    memmove(data() + f + n, data() + f + old, tail);
    memcpy(data() + f, src, n);
  }
  length_ += d;
  it->length = n;
  for (StreamFragment& fragment : fragments_) {
    if (fragment.offset > offset)
      fragment.offset += d;
  }
  return true;
}

bool StreamMemory::append_nal(const uint8_t* src, size_t n) {
  static const uint8_t kStartCode[4] = {0, 0, 0, 1};
  if (!CheckBuffer())
    return false;
  if (!EnsureRoom(4, length_ + 4))
    return false;
  memcpy(data() + length_, kStartCode, 4);
  length_ += 4;
  fragments_.push_back({length_, n});
  return append(src, n);
}

bool StreamMemory::append_nal_with_start_code(const uint8_t* src, size_t n) {
  fragments_.push_back({length_ + 4, n >= 4 ? n - 4 : 0});
  return append(src, n);
}

int32_t StreamMemory::append_length_prefixed_nal(const uint8_t* src,
                                                 size_t src_size) {
  if (!CheckBuffer())
    return -1;
  if (src == nullptr || src_size < 4)
    return -1;
  const uint64_t nal_length = (static_cast<uint64_t>(src[0]) << 24) |
                              (static_cast<uint64_t>(src[1]) << 16) |
                              (static_cast<uint64_t>(src[2]) << 8) | src[3];
  if (nal_length + 4 > src_size || nal_length > INT32_MAX)
    return -1;
  if (!append_nal(src + 4, static_cast<size_t>(nal_length)))
    return -1;
  return static_cast<int32_t>(nal_length);
}

bool StreamMemory::copy_out(size_t offset, size_t n, uint8_t* dst) const {
  if (!has_buffer() || n > capacity_ || offset > capacity_ - n)
    return false;
  memcpy(dst, data() + offset, n);
  return true;
}

StreamMemoryPool::StreamMemoryPool(size_t initial_count,
                                   size_t max_count,
                                   size_t memory_capacity)
    : max_count_(max_count), memory_capacity_(memory_capacity) {
  factory_ = [this] { return CreateMemory(); };
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < initial_count; ++i) {
    StreamMemory* memory = factory_();
    if (memory != nullptr) {
      memories_.emplace_back(memory);
      ++created_count_;
    }
  }
}

StreamMemoryPool::~StreamMemoryPool() = default;

StreamMemory* StreamMemoryPool::CreateMemory() const {
  auto* memory = new (std::nothrow) StreamMemory(memory_capacity_, 8);
  if (memory != nullptr && !memory->has_buffer()) {
    delete memory;
    return nullptr;
  }
  return memory;
}

size_t StreamMemoryPool::created_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return created_count_;
}

std::shared_ptr<StreamMemory> StreamMemoryPool::acquire() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::shared_ptr<StreamMemory>& memory : memories_) {
    if (memory.use_count() == 1)
      return memory;
  }
  if (created_count_ < max_count_) {
    StreamMemory* memory = factory_();
    if (memory == nullptr)
      return nullptr;
    memories_.emplace_back(memory);
    ++created_count_;
    return memories_.back();
  }
  return nullptr;
}

std::shared_ptr<StreamMemory> StreamMemoryPool::acquire_cleared() {
  std::shared_ptr<StreamMemory> memory = acquire();
  if (memory)
    memory->reset();
  return memory;
}

}  // namespace nbr
