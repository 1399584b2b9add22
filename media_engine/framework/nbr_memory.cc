#include "media_engine/framework/nbr_memory.h"

#include <string.h>

#include <new>
#include <utility>

namespace nbr {

NBRCpuMemory::NBRCpuMemory(uint64_t capacity) : NBRMemory(true, nullptr) {
  data_ = new (std::nothrow) uint8_t[capacity];
  capacity_ = data_ ? capacity : 0;
}

NBRCpuMemory::NBRCpuMemory(uint8_t* data, uint64_t length, bool owns_data)
    : NBRMemory(owns_data, nullptr),
      capacity_(length),
      size_(length),
      data_(data) {}

NBRCpuMemory::NBRCpuMemory(uint8_t* data,
                           uint64_t length,
                           bool owns_data,
                           void* user_data)
    : NBRMemory(owns_data, user_data),
      capacity_(length),
      size_(length),
      data_(data) {}

NBRCpuMemory::NBRCpuMemory(NBRCpuMemory&& other) noexcept
    : NBRMemory(other.owns_data_, other.user_data_) {
  release_callback_ = other.release_callback_;
  capacity_ = other.capacity_;
  size_ = other.size_;
  data_ = other.data_;
  other.owns_data_ = false;
  other.user_data_ = nullptr;
  other.release_callback_ = nullptr;
  other.capacity_ = 0;
  other.size_ = 0;
  other.data_ = nullptr;
}

NBRCpuMemory::~NBRCpuMemory() {
  FreeData();
}

void NBRCpuMemory::FreeData() {
  if (!owns_data_)
    return;
  if (release_callback_)
    release_callback_(data_, static_cast<size_t>(size_), user_data_);
  else
    delete[] data_;
  data_ = nullptr;
  owns_data_ = false;
}

void NBRCpuMemory::swap(NBRCpuMemory& other) noexcept {
  std::swap(capacity_, other.capacity_);
  std::swap(size_, other.size_);
  std::swap(data_, other.data_);
  std::swap(owns_data_, other.owns_data_);
  std::swap(user_data_, other.user_data_);
  std::swap(release_callback_, other.release_callback_);
}

std::unique_ptr<NBRCpuMemory> NBRCpuMemory::Clone() const {
  auto copy = std::make_unique<NBRCpuMemory>(capacity_);
  if (capacity_ != 0 && !copy->data_)
    return nullptr;
  if (size_ != 0)
    memcpy(copy->data_, data_, static_cast<size_t>(size_));
  copy->size_ = size_;
  return copy;
}

bool NBRCpuMemory::append(const uint8_t* octets, uint64_t length) {
  if (length == 0)
    return true;
  if (!octets || length > capacity_ - size_)
    return false;
  memmove(data_ + size_, octets, static_cast<size_t>(length));
  size_ += length;
  return true;
}

bool NBRCpuMemory::append(const NBRCpuMemory& other) {
  return append(other.data_, other.size_);
}

void NBRCpuMemory::set_size(uint64_t n) {
  size_ = n < capacity_ ? n : capacity_;
}

uint8_t* NBRCpuMemory::release_data() {
  if (!owns_data_ || size_ == 0)
    return nullptr;
  owns_data_ = false;
  return data_;
}

NBRHandleMemory::~NBRHandleMemory() {
  if (owns_data_ && release_callback_)
    release_callback_(nullptr, 0, this);
  release_function_ = nullptr;
}

void NBRHandleMemory::set_release_function(
    std::function<void(NBRHandleMemory*)> fn) {
  if (!fn)
    return;
  owns_data_ = true;
  release_function_ = std::move(fn);
  release_callback_ = &NBRHandleMemory::Trampoline;
}

void NBRHandleMemory::Trampoline(void*, size_t, void* user) {
  auto* self = static_cast<NBRHandleMemory*>(user);
  if (self->release_function_) {
    auto fn = std::move(self->release_function_);
    self->release_function_ = nullptr;
    fn(self);
  }
}

std::shared_ptr<NBRHwDeviceContext> CreateNBRHwDeviceContext() {
  return nullptr;
}

}  // namespace nbr
