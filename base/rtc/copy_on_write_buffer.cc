#include "base/rtc/copy_on_write_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace rtc {

SharedDataBlock::SharedDataBlock(size_t size, size_t capacity)
    : size_(size),
      capacity_(std::max(size, capacity)),
      data_(capacity_ ? new uint8_t[capacity_] : nullptr) {}

SharedDataBlock::SharedDataBlock(const uint8_t* data,
                                 size_t size,
                                 size_t capacity)
    : SharedDataBlock(size, capacity) {
  if (size)
    std::memcpy(data_, data, size);
}

SharedDataBlock::~SharedDataBlock() {
  delete[] data_;
}

void SharedDataBlock::Reserve(size_t capacity) {
  if (capacity <= capacity_)
    return;
  uint8_t* new_data = new uint8_t[capacity];
  if (size_)
    std::memcpy(new_data, data_, size_);
  delete[] data_;
  data_ = new_data;
  capacity_ = capacity;
}

void SharedDataBlock::Resize(size_t size) {
  if (size > capacity_)
    Reserve(std::max(size, capacity_ + capacity_ / 2));
  size_ = size;
}

CopyOnWriteBuffer::CopyOnWriteBuffer() = default;

CopyOnWriteBuffer::CopyOnWriteBuffer(const CopyOnWriteBuffer& buf) = default;

CopyOnWriteBuffer::CopyOnWriteBuffer(CopyOnWriteBuffer&& buf) noexcept
    : block_(std::move(buf.block_)) {}

CopyOnWriteBuffer::CopyOnWriteBuffer(const std::string& text)
    : CopyOnWriteBuffer(text.data(), text.size()) {}

CopyOnWriteBuffer::CopyOnWriteBuffer(size_t size)
    : CopyOnWriteBuffer(size, size) {}

CopyOnWriteBuffer::CopyOnWriteBuffer(size_t size, size_t capacity)
    : block_(size || capacity ? new SharedDataBlock(size, capacity) : nullptr) {
}

SharedDataBlock* CopyOnWriteBuffer::MakeBlock(const void* data,
                                              size_t size,
                                              size_t capacity) {
  if (!size && !capacity)
    return nullptr;
  return new SharedDataBlock(static_cast<const uint8_t*>(data), size, capacity);
}

CopyOnWriteBuffer::~CopyOnWriteBuffer() = default;

CopyOnWriteBuffer& CopyOnWriteBuffer::operator=(const CopyOnWriteBuffer& buf) {
  block_ = buf.block_;
  return *this;
}

CopyOnWriteBuffer& CopyOnWriteBuffer::operator=(
    CopyOnWriteBuffer&& buf) noexcept {
  block_ = std::move(buf.block_);
  return *this;
}

bool CopyOnWriteBuffer::operator==(const CopyOnWriteBuffer& buf) const {
  if (block_.get() == buf.block_.get())
    return true;
  if (!block_ || !buf.block_)
    return false;
  return block_->size() == buf.block_->size() &&
         (block_->size() == 0 ||
          std::memcmp(block_->data(), buf.block_->data(), block_->size()) == 0);
}

void CopyOnWriteBuffer::SetData(const void* data, size_t size) {
  if (!block_ || !block_->HasOneReference()) {
    // A fresh block; a shared one is left to its other holders.
    const size_t capacity = block_ ? std::max(size, block_->capacity()) : size;
    block_ = size || capacity
                 ? new SharedDataBlock(static_cast<const uint8_t*>(data), size,
                                       capacity)
                 : nullptr;
    return;
  }
  if (size > block_->capacity())
    block_->Reserve(size);
  if (size)
    std::memmove(block_->data(), data, size);
  block_->Resize(size);
}

void CopyOnWriteBuffer::AppendData(const void* data, size_t size) {
  if (!size)
    return;
  const size_t old_size = this->size();
  // `data` may point into this buffer's block, which growing may free or
  // replace: then keep it alive while copying. Otherwise a private block is
  // grown in place, without a copy.
  scoped_refptr<SharedDataBlock> keep;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  if (block_ && block_->data() && src >= block_->data() &&
      src < block_->data() + block_->capacity()) {
    keep = block_;
  }
  SetSize(old_size + size);
  std::memmove(block_->data() + old_size, data, size);
}

void CopyOnWriteBuffer::SetSize(size_t size) {
  if (!block_) {
    if (size > 0)
      block_ = new SharedDataBlock(size, size);
    return;
  }
  if (!block_->HasOneReference()) {
    const size_t keep = std::min(size, block_->size());
    block_ = new SharedDataBlock(block_->data(), keep,
                                 std::max(block_->capacity(), size));
  }
  block_->Resize(size);
}

void CopyOnWriteBuffer::EnsureCapacity(size_t capacity) {
  if (!block_) {
    if (capacity > 0)
      block_ = new SharedDataBlock(0, capacity);
    return;
  }
  if (capacity <= block_->capacity())
    return;
  UnshareAndEnsureCapacity(capacity);
  block_->Reserve(capacity);
}

void CopyOnWriteBuffer::UnshareAndEnsureCapacity(size_t capacity) {
  if (!block_) {
    if (capacity > 0)
      block_ = new SharedDataBlock(0, capacity);
    return;
  }
  if (block_->HasOneReference()) {
    // Private already; a caller that asks for more room gets it, so that
    // writing up to `capacity` octets afterwards is safe.
    block_->Reserve(capacity);
    return;
  }
  block_ = new SharedDataBlock(block_->data(), block_->size(),
                               std::max(block_->size(), capacity));
}

void CopyOnWriteBuffer::Clear() {
  if (!block_)
    return;
  if (block_->HasOneReference())
    block_->Resize(0);
  else
    block_ = new SharedDataBlock(0, block_->capacity());
}

}  // namespace rtc
